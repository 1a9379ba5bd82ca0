// Saving and loading a collection of structures as a container file, against plain file
// streams moving the same number of bytes.
#include "bench/io/BenchCollections.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
    std::vector<char> bytes(size, 'x');
    const std::string path = (folder.path() / "plain.bin").string();
    for (auto _ : state)
    {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(size));
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<char> read(size);
        in.read(read.data(), std::streamsize(size));
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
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

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(2);
    if (!std::getenv("RIVIZED_BENCH_SMOKE"))
        b->Arg(100);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PlainFileStreamsOfACollectionsSize)->Apply(sizes);
BENCHMARK(BM_CollectionSaveAndLoad)->Apply(sizes);
}    // namespace
