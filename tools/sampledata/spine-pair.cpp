// rivized-spine-pair: writes a synthetic lumbar spine, a moved copy of it and the motion that
// moved it, the test case of the registration main job (see README).
//   rivized-spine-pair <fixed.brx> <moving.brx> <truth.json>
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"
#include "tools/sampledata/SyntheticSpine.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: rivized-spine-pair <fixed.brx> <moving.brx> <truth.json>\n");
        return 2;
    }
    using namespace Revududu;
    SampleData::registerCollectionFiles();
    const SampleData::SyntheticSpinePair pair = SampleData::syntheticSpinePair();
    if (!RevududuFile(std::string(argv[1])).save(DataList{pair.fixed.get()}) ||
        !RevududuFile(std::string(argv[2])).save(DataList{pair.moving.get()}))
        return 1;
    std::ofstream truth(argv[3]);
    truth << SampleData::syntheticSpineTruthJson(pair);
    if (!truth.good())
    {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
