// Saving and loading a collection of structures as a container file, against plain file
// streams moving the same number of bytes.
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "plugin/RivizedPlugin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Revududu;

namespace
{
void initialisePlugin()
{
    static const std::unique_ptr<RivizedPlugin::RivizedPlugin> plugin = [] {
        auto p = std::make_unique<RivizedPlugin::RivizedPlugin>();
        p->init();
        return p;
    }();
}

/// n structures, each with a 100×100-vertex mesh, a 64³ float image and a keypoint.
std::unique_ptr<GenericASC> collectionOf(int n)
{
    initialisePlugin();
    auto collection = std::make_unique<GenericASC>();
    for (int i = 0; i < n; ++i)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("S" + std::to_string(i));
        auto mesh = std::make_unique<Mesh>("mesh");
        mesh->beginUpdate();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                mesh->addVertex(Eigen::Vector3d(x, y, 0.01 * x * y + i));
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
        structure->meshes().set("mesh", std::move(mesh));
        structure->images().set("image", std::move(set));
        structure->keypoints()["centre"] = Eigen::Vector3d(1, 2, i);
        const std::string identifier = structure->identifier();
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}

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
