// Saving and loading a collection of structures as a container file, against plain file
// streams moving the same number of bytes.
#include "bench/io/BenchCollections.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace Revududu;
using Revududu::Bench::collectionOf;

namespace
{
std::string fileIn(const Filesystem::TemporaryDirectory& folder)
{
    return (folder.path() / "collection.brx").string();
}

// Anchor: the file's number of bytes written with a plain file stream and read back.
void BM_PlainFileStreamsOfACollectionsSize(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = collectionOf(int(state.range(0)));
    RevududuFile(fileIn(folder)).save(DataList{collection.get()});
    const std::size_t size = std::filesystem::file_size(fileIn(folder));
    Bench::writeAndReadPlainFile(state, (folder.path() / "plain.bin").string(), size);
}

void BM_CollectionSaveAndLoad(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = collectionOf(int(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state)
    {
        RevududuFile(fileIn(folder)).save(DataList{collection.get()});
        std::optional<OwningDataList> loaded = RevududuFile(fileIn(folder)).load();
        if (!loaded || loaded->size() != 1)
            state.SkipWithError("the collection did not load");
        benchmark::DoNotOptimize(loaded);
        size = std::filesystem::file_size(fileIn(folder));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}

BENCHMARK(BM_PlainFileStreamsOfACollectionsSize)->Apply(Bench::elementCounts);
BENCHMARK(BM_CollectionSaveAndLoad)->Apply(Bench::elementCounts);
}    // namespace
