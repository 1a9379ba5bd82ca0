// rivized-shape-training: writes the training set of the shape-model main job (see README): the
// synthetic spine as mean shape, twenty training spines with three planted modes of shape per
// vertebra, the planted singular values, and the model that the planted modes make.
//   rivized-shape-training <folder>
// writes <folder>/mean.brx, <folder>/training/spine-NN.brx, <folder>/truth.json and
// <folder>/planted-model.brx.
#include "model/StandardKeys.h"
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"
#include "shapemodel/ShapeModelComponents.h"
#include "tools/sampledata/ShapeTrainingSet.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
/// The mean shape whose vertebrae hold the planted modes and singular values as components.
std::unique_ptr<Revududu::GenericASC> plantedModel(const Revududu::SampleData::ShapeTrainingSet& set)
{
    using namespace Revududu;
    auto model = std::unique_ptr<GenericASC>(static_cast<GenericASC*>(set.mean->cloneCollection().release()));
    model->setName("Planted shape model");
    for (std::size_t level = 0; level < set.plantedModes.size(); ++level)
    {
        const std::vector<double>& sigmas = set.plantedSingularValues[level].second;
        writeShapeModelComponents(*model->anatomicalStructure(int(level)), Keys::Spine::Vertebra::key,
                                  set.plantedModes[level],
                                  Eigen::Map<const Eigen::VectorXd>(sigmas.data(), Eigen::Index(sigmas.size())));
    }
    return model;
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: rivized-shape-training <folder>\n");
        return 2;
    }
    using namespace Revududu;
    SampleData::registerCollectionFiles();
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder / "training");
    const SampleData::ShapeTrainingSet set = SampleData::shapeTrainingSet();
    if (!RevududuFile((folder / "mean.brx").string()).save(DataList{set.mean.get()}) ||
        !RevududuFile((folder / "planted-model.brx").string()).save(DataList{plantedModel(set).get()}))
        return 1;
    for (std::size_t i = 0; i < set.samples.size(); ++i)
        if (!RevududuFile((folder / "training" / fmt::format("spine-{:02}.brx", i + 1)).string())
                 .save(DataList{set.samples[i].get()}))
            return 1;
    std::ofstream truth(folder / "truth.json");
    truth << SampleData::shapeTrainingTruthJson(set);
    return truth.good() ? 0 : 1;
}
