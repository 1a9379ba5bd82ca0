// rivized-shape-training: writes the training set of the shape-model main job (see README): the
// synthetic spine as mean shape, twenty training spines with three planted modes of shape per
// vertebra, the planted singular values, and the model that the planted modes make.
//   rivized-shape-training <folder>
// writes <folder>/mean.brx, <folder>/training/spine-NN.brx, <folder>/truth.json and
// <folder>/planted-model.brx.
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"
#include "tools/sampledata/ShapeTrainingSet.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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
        !RevududuFile((folder / "planted-model.brx").string()).save(DataList{set.plantedModel.get()}))
        return 1;
    for (std::size_t i = 0; i < set.samples.size(); ++i)
        if (!RevududuFile((folder / "training" / fmt::format("spine-{:02}.brx", i + 1)).string())
                 .save(DataList{set.samples[i].get()}))
            return 1;
    std::ofstream truth(folder / "truth.json");
    truth << SampleData::shapeTrainingTruthJson(set);
    return truth.good() ? 0 : 1;
}
