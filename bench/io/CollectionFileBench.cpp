// Saving and loading a collection of structures as a container file, against plain file
// streams moving the same number of bytes.
#include "bench/io/BenchCollections.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/Properties.h"
#include "platform/core/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>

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

// The curves over the number of structures: a save and an open each cost the same time per
// structure, however many the collection holds.
void BM_CollectionFileSaveOfStructures(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = Bench::smallMeshesCollectionOf(int(state.range(0)));
    Bench::timePerStructure(state, "the save failed",
                            [&] { return RevududuFile(fileIn(folder)).save(DataList{collection.get()}); });
}

// With the sub-trees of the file's properties that finding each structure's looked at, per
// structure: as many in a file of 50 000 as in one of 1 000.
void BM_CollectionFileOpenOfStructures(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    if (!RevududuFile(fileIn(folder)).save(DataList{Bench::smallMeshesCollectionOf(int(state.range(0))).get()}))
        return state.SkipWithError("the save failed");
    std::uint64_t visited = 0;
    Bench::timePerStructure(state, "the collection did not load", [&] {
        const std::uint64_t before = Properties::subTreesVisited();
        std::optional<OwningDataList> loaded = RevududuFile(fileIn(folder)).load();
        visited = Properties::subTreesVisited() - before;
        return loaded && loaded->size() == 1;
    });
    state.counters["subtrees_visited"] = double(visited) / double(state.range(0));
}

BENCHMARK(BM_PlainFileStreamsOfACollectionsSize)->Apply(Bench::elementCounts);
BENCHMARK(BM_CollectionSaveAndLoad)->Apply(Bench::elementCounts);
BENCHMARK(BM_CollectionFileSaveOfStructures)->Apply(Bench::structureCounts);
BENCHMARK(BM_CollectionFileOpenOfStructures)->Apply(Bench::structureCounts);
}    // namespace
