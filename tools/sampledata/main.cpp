// rivized-sample-data: writes the sample collections as container files into a folder, and,
// given a second folder, small hand-made container files there (seeds for fuzzing).
//   rivized-sample-data <folder> [<seed folder>]
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: rivized-sample-data <folder> [<seed folder>]\n");
        return 2;
    }
    using namespace Revududu;
    SampleData::registerCollectionFiles();
    std::filesystem::create_directories(argv[1]);
    for (auto& [name, collection] : SampleData::sampleCollections())
        if (!RevududuFile((std::filesystem::path(argv[1]) / name).string()).save(DataList{collection.get()}))
            return 1;
    if (argc == 3)
    {
        std::filesystem::create_directories(argv[2]);
        for (const auto& [name, bytes] : SampleData::handMadeBlocks())
            std::ofstream(std::filesystem::path(argv[2]) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(argv[2]) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    return 0;
}
