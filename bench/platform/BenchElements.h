#pragma once

#include "bench/SmokeRun.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Revududu::Bench
{
/// A side×side-vertex grid of triangles over a gently curved surface, lifted by `lift` in z.
inline std::unique_ptr<Mesh> gridMesh(const std::string& name, double lift = 0, std::uint32_t side = 100)
{
    auto mesh = std::make_unique<Mesh>(name);
    mesh->beginUpdate();
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            mesh->addVertex(Eigen::Vector3d(x, y, 0.01 * x * y + lift));
    for (std::uint32_t y = 0; y + 1 < side; ++y)
        for (std::uint32_t x = 0; x + 1 < side; ++x)
        {
            const std::uint32_t v = y * side + x;
            mesh->addFace({v, v + 1, v + side});
            mesh->addFace({v + 1, v + side + 1, v + side});
        }
    mesh->endUpdate();
    return mesh;
}

/// An image set of one 64³ float image whose values repeat every thousand voxels.
inline std::unique_ptr<SharedImageSet> rampImageSet()
{
    auto image = std::make_shared<TypedImage<float>>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(64, 64, 64)));
    for (std::size_t k = 0; k < image->size(); ++k)
        image->pointer()[k] = float(k % 1000) * 0.5f;
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(image));
    return set;
}

/// The anchor of the file benchmarks: `size` bytes written with a plain file stream and read back
/// into memory, once per iteration.
inline void writeAndReadPlainFile(benchmark::State& state, const std::string& path, std::size_t size)
{
    const std::vector<char> bytes(size, 'x');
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

/// 2 and 100 pairs of a grid mesh and an image set; only 2 in the brief run of the test suite.
inline void elementCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(2);
    if (!smokeRun())
        b->Arg(100);
    b->Unit(benchmark::kMillisecond);
}
}    // namespace Revududu::Bench
