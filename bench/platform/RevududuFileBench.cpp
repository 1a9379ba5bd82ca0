#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
            auto mesh = std::make_unique<Mesh>("mesh" + std::to_string(i));
            mesh->beginUpdate();
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    mesh->addVertex(Eigen::Vector3d(x, y, 0.01 * x * y));
            for (std::uint32_t y = 0; y + 1 < 100; ++y)
                for (std::uint32_t x = 0; x + 1 < 100; ++x)
                {
                    const std::uint32_t v = y * 100 + x;
                    mesh->addFace({v, v + 1, v + 100});
                    mesh->addFace({v + 1, v + 101, v + 100});
                }
            mesh->endUpdate();
            auto image = std::make_shared<TypedImage<float>>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(64, 64, 64)));
            for (std::size_t k = 0; k < image->size(); ++k)
                image->pointer()[k] = float(k % 1000) * 0.5f;
            auto set = std::make_unique<SharedImageSet>();
            set->add(std::make_shared<SharedImage>(image));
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

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(2);
    if (!std::getenv("RIVIZED_BENCH_SMOKE"))
        b->Arg(100);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PlainFileStreams)->Apply(sizes);
BENCHMARK(BM_ContainerFileSaveAndLoad)->Apply(sizes);
}    // namespace
