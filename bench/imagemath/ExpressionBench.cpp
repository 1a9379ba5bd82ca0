// Arithmetic trees through the expression engine against a hand-fused OpenMP loop over the same
// data that computes the same values: "vs_hand" is the engine's time over the hand loop's
// (1.0: as fast as hand-written code).
//
// - a + b * c over three float images into a fourth;
// - a 3x3 matrix applied in place to every vector of a three-channel float field (the in-place
//   pull-back: three channel sums of the field times a matrix row, combined, built and assigned
//   by pullBackVectorField).
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/FloatsOf.h"
#include "imagemath/Array.h"
#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/Operators.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
int expressionImageEdge()
{
    return Bench::smokeRun() ? 16 : 256;
}

std::shared_ptr<SharedImage> floatImage(int channels, float seed)
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(expressionImageEdge()), channels);
    auto image = std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d)));
    float* e = static_cast<TypedImage<float>*>(image->mem())->pointer();
    for (std::size_t i = 0; i < d.numberOfElements(); ++i)
        e[i] = seed + float(i % 97) * 0.25f;
    return image;
}

void BM_SumOfProduct(benchmark::State& state)
{
    static const auto a = floatImage(1, 1.0f), b = floatImage(1, 2.0f), c = floatImage(1, 3.0f),
                      out = floatImage(1, 0.0f);
    const ImageDescriptor d = out->descriptor();
    const std::size_t slice = d.sliceElements();
    const float *pa = Bench::floatsOf(*a), *pb = Bench::floatsOf(*b), *pc = Bench::floatsOf(*c);
    float* po = Bench::floatsOf(*out);
    Bench::measure(
        state, "vs_hand",
        [&] { Array<SharedImage>{*out} = Array<SharedImage>(*a) + Array<SharedImage>(*b) * Array<SharedImage>(*c); },
        [&] {
#pragma omp parallel for schedule(static)
            for (int z = 0; z < d.slices; ++z)
                for (std::size_t i = std::size_t(z) * slice; i < std::size_t(z + 1) * slice; ++i)
                    po[i] = float(double(pa[i]) + double(pb[i]) * double(pc[i]));
            benchmark::DoNotOptimize(po);
        },
        std::int64_t(4 * d.numberOfElements() * sizeof(float)), std::int64_t(d.numberOfElements()));
}

void BM_FieldProduct(benchmark::State& state)
{
    static const auto field = floatImage(3, -10.0f);
    const ImageDescriptor d = field->descriptor();
    const std::size_t sliceVoxels = std::size_t(d.width) * std::size_t(d.height);
    float* pf = Bench::floatsOf(*field);
    // A rotation by 90 degrees about z: repeated runs keep the vectors bounded.
    const Eigen::Matrix3d L = (Eigen::Matrix3d() << 0, 1, 0, -1, 0, 0, 0, 0, 1).finished();
    Bench::measure(
        state, "vs_hand", [&] { pullBackVectorField(*field, L); },
        [&] {
#pragma omp parallel for schedule(static)
            for (int z = 0; z < d.slices; ++z)
                for (std::size_t v = std::size_t(z) * sliceVoxels; v < std::size_t(z + 1) * sliceVoxels; ++v)
                {
                    float* f = pf + 3 * v;
                    const double f0 = f[0], f1 = f[1], f2 = f[2];
                    for (int r = 0; r < 3; ++r)
                        f[r] = float(f0 * L(r, 0) + f1 * L(r, 1) + f2 * L(r, 2));
                }
            benchmark::DoNotOptimize(pf);
        },
        std::int64_t(2 * d.numberOfElements() * sizeof(float)), std::int64_t(d.numberOfElements() / 3));
}
}    // namespace

BENCHMARK(BM_SumOfProduct)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldProduct)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
