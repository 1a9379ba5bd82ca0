#include "bench/platform/BenchElements.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace Revududu;

namespace
{
/// n pairs of a 100×100-vertex mesh and a 64³ float image, as a collection of n structures
/// holds them.
struct Elements
{
    explicit Elements(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            auto mesh = Bench::gridMesh("mesh" + std::to_string(i));
            auto set = Bench::rampImageSet();
            list.add(mesh.get());
            list.add(set.get());
            meshes.push_back(std::move(mesh));
            sets.push_back(std::move(set));
        }
    }
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<SharedImageSet>> sets;
    DataList list;
};

std::string fileIn(const Filesystem::TemporaryDirectory& folder)
{
    return (folder.path() / "elements.brx").string();
}

// Anchor: the same number of bytes written with a plain file stream and read back into memory.
// The container file's figures read as a ratio to this one.
void BM_PlainFileStreams(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    Elements elements(int(state.range(0)));
    RevududuFile(fileIn(folder)).save(elements.list);
    const std::size_t size = std::filesystem::file_size(fileIn(folder));
    Bench::writeAndReadPlainFile(state, (folder.path() / "plain.bin").string(), size);
}

// Saving the elements and loading them again.
void BM_ContainerFileSaveAndLoad(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    Elements elements(int(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state)
    {
        RevududuFile(fileIn(folder)).save(elements.list);
        std::optional<OwningDataList> loaded = RevududuFile(fileIn(folder)).load();
        benchmark::DoNotOptimize(loaded);
        size = std::filesystem::file_size(fileIn(folder));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}

BENCHMARK(BM_PlainFileStreams)->Apply(Bench::elementCounts);
BENCHMARK(BM_ContainerFileSaveAndLoad)->Apply(Bench::elementCounts);
}    // namespace
