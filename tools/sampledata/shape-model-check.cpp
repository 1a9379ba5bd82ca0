// rivized-shape-model-check: compares a linear shape model with the modes planted in its
// training set (the shape-model main job, see README). For every structure of the model with
// "pca_" components it prints each component's singular value, its share of the variance and
// the cumulative share, and checks that the first three components explain at least 90% of
// the variance and that their singular values lie within 10% of the planted ones.
//   rivized-shape-model-check <model.brx> <truth.json>
// Exit status 0 when every structure of the truth passes, 1 otherwise.
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/RevududuFile.h"
#include "tools/sampledata/SampleCollections.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
/// The "singular_value" of "pca_0", "pca_1", ... up to the first missing index.
std::vector<double> singularValues(const Revududu::AnatomicalStructure& structure)
{
    std::vector<double> values;
    for (int i = 0;; ++i)
    {
        const std::string key = "pca_" + std::to_string(i);
        double value = 0;
        if (!structure.deformations().has(key) || !structure.deformations()[key].attributes().param("singular_value", value))
            return values;
        values.push_back(value);
    }
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: rivized-shape-model-check <model.brx> <truth.json>\n");
        return 2;
    }
    using namespace Revududu;
    SampleData::registerCollectionFiles();
    std::optional<OwningDataList> loaded = RevududuFile(std::string(argv[1])).load();
    auto* model = loaded && !loaded->empty() ? dynamic_cast<AnatomicalStructureCollection*>((*loaded)[0]) : nullptr;
    if (!model)
    {
        std::fprintf(stderr, "cannot read a collection from %s\n", argv[1]);
        return 2;
    }
    const nlohmann::json truth = nlohmann::json::parse(std::ifstream(argv[2]));

    bool passed = true;
    for (const auto& [identifier, planted] : truth.at("structures").items())
    {
        const AnatomicalStructure* structure = model->anatomicalStructureByIdentifier(identifier);
        const std::vector<double> sigma = structure ? singularValues(*structure) : std::vector<double>{};
        if (sigma.size() < 3)
        {
            std::printf("%s: %zu components, not the 3 planted\n", identifier.c_str(), sigma.size());
            passed = false;
            continue;
        }
        double total = 0;
        for (double s : sigma)
            total += s * s;
        std::printf("%s\n  component  singular value  planted  variance  cumulative\n", identifier.c_str());
        double cumulative = 0;
        for (std::size_t i = 0; i < sigma.size(); ++i)
        {
            cumulative += sigma[i] * sigma[i];
            const auto& plantedValues = planted.at("plantedSingularValues");
            const std::string plantedText = i < plantedValues.size() ? std::to_string(plantedValues[i].get<double>()) : "";
            std::printf("  %9zu  %14.4f  %7s  %7.2f%%  %9.2f%%\n", i, sigma[i], plantedText.substr(0, 7).c_str(),
                        100 * sigma[i] * sigma[i] / total, 100 * cumulative / total);
        }
        double firstThree = 0;
        for (std::size_t i = 0; i < 3; ++i)
        {
            firstThree += sigma[i] * sigma[i];
            const double expected = planted.at("plantedSingularValues")[i].get<double>();
            if (std::abs(sigma[i] - expected) > 0.1 * expected)
            {
                std::printf("  component %zu: singular value %.4f is not within 10%% of the planted %.4f\n", i,
                            sigma[i], expected);
                passed = false;
            }
        }
        if (firstThree < 0.9 * total)
        {
            std::printf("  the first three components explain %.2f%% of the variance, less than 90%%\n",
                        100 * firstThree / total);
            passed = false;
        }
    }
    std::printf(passed ? "The model recovers the planted modes\n" : "The model misses the planted modes\n");
    return passed ? 0 : 1;
}
