/*
 * Keeps one scene per process, on which the engine and the hand loops run the same three phases.
 * The weight sum has to come first, because the normalised weights and the background step both
 * divide by it. All phases write into the scene's own images: the sum is rebuilt from zero, the
 * share image is reused for one weight after another, and the field is added to in place, so its
 * values carry over from run to run while the amount of work stays the same.
 */
#pragma once

// The workload of the blended-warp benchmarks: a 256³ three-channel float displacement field F,
// its background copy G, the weight sum W on F's grid and 20 weight grids of 48³ inside F (32³,
// 6³ and 4 weights in the brief run), with the library's three phases and hand-written OpenMP
// loops doing the same passes and arithmetic (nearest voxel, 0 outside a weight's grid, one
// division per voxel) as anchors.
#include "bench/SmokeRun.h"
#include "bench/imagemath/FloatsOf.h"
#include "imagemath/BlendedWarping.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <Eigen/LU>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Revududu::Bench
{
struct BlendScene
{
    std::shared_ptr<SharedImage> field, background, weightSum, share;
    std::vector<std::shared_ptr<SharedImage>> weights;
    // The background's weight. It enters both the sum and the background step, and being positive
    // it keeps the finished sum above zero even where no weight grid reaches.
    double c = 1.0 / 8000.0;

    // Counts on the sum image because it has one channel, so elements equal voxels; the field
    // would give three times as many.
    std::int64_t voxels() const { return std::int64_t(weightSum->descriptor().numberOfElements()); }
};

inline std::shared_ptr<SharedImage> floatGrid(const Eigen::Vector3i& dims, int channels, const Eigen::Matrix4d& toWorld)
{
    auto image = std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, dims, channels), toWorld));
    float* e = floatsOf(*image);
    const std::size_t n = image->descriptor().numberOfElements();
    // A fixed sine pattern between -4 and 4, so every process starts from the same values.
    for (std::size_t i = 0; i < n; ++i)
        e[i] = float(std::sin(0.0007 * double(i))) * 4.0f;
    return image;
}

inline BlendScene& blendScene()
{
    // Built on the first call and kept until the process ends; callers get a reference to this one
    // scene and change it.
    static BlendScene made = [] {
        const bool smoke = smokeRun();
        const int edge = smoke ? 32 : 256, weightEdge = smoke ? 6 : 48, count = smoke ? 4 : 20;
        BlendScene s;
        s.field = floatGrid(Eigen::Vector3i::Constant(edge), 3, Eigen::Matrix4d::Identity());
        s.background = floatGrid(Eigen::Vector3i::Constant(edge), 3, Eigen::Matrix4d::Identity());
        s.weightSum = floatGrid(Eigen::Vector3i::Constant(edge), 1, Eigen::Matrix4d::Identity());
        s.share = floatGrid(Eigen::Vector3i::Constant(edge), 3, Eigen::Matrix4d::Identity());
        for (int i = 0; i < count; ++i)
        {
            // Spread over the field, each a little turned off the field's axes.
            Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
            // Sets the translation only. With an edge of 256 no offset exceeds 89.6 along an axis;
            // weight 0 gets (0, 89.6, 0).
            toWorld.block<3, 1>(0, 3) = 0.35 * edge * Eigen::Vector3d(std::sin(i * 1.3), std::cos(i * 0.7), std::sin(i * 2.1));
            auto w = floatGrid(Eigen::Vector3i::Constant(weightEdge), 1, toWorld);
            float* e = floatsOf(*w);
            // Makes each weight at least about 0.01, so contributions to the sum cannot cancel
            // out.
            for (std::size_t k = 0; k < w->descriptor().numberOfElements(); ++k)
                e[k] = std::abs(e[k]) + 0.01f;
            s.weights.push_back(w);
        }
        return s;
    }();
    return made;
}

// ---- the library's phases -------------------------------------------------------------------

inline void engineWeightSum(BlendScene& s)
{
    // The sum still holds the previous run's result, so it is cleared before the weights are
    // added.
    ImageMath::clearWeightSum(*s.weightSum);
    for (const auto& w : s.weights)
        ImageMath::addWeight(*s.weightSum, *w);
    ImageMath::addBackgroundWeight(*s.weightSum, s.c);
}

inline void engineNormalisedWeights(BlendScene& s)
{
    for (const auto& w : s.weights)
    {
        // All weights share one target image, which avoids holding 20 three-channel grids; after
        // the loop it holds the last weight's result.
        ImageMath::Array<SharedImage> target(*s.share);
        ImageMath::normalisedWeight(*w, *s.weightSum)->eval(target);
    }
}

inline void engineBackgroundStep(BlendScene& s)
{
    ImageMath::addBackgroundDisplacement(*s.field, *s.background, *s.weightSum, s.c);
}

inline void engineBlend(BlendScene& s)
{
    engineWeightSum(s);
    engineNormalisedWeights(s);
    engineBackgroundStep(s);
}

// ---- the hand-written anchors ---------------------------------------------------------------

// The weight voxel a field voxel reads, or −1 outside the weight's grid.
struct WeightLookup
{
    Eigen::Matrix4d m;
    Eigen::Vector3i n;
    const float* values;

    // Chains grid voxel to world to weight voxel into one matrix, so a lookup costs one affine
    // transform. The values pointer is borrowed: the weight image must outlive the lookup.
    WeightLookup(const SharedImage& weight, const SharedImage& grid)
        : m(weight.descriptorWorld().worldToPixelMatrix() * grid.descriptorWorld().pixelToWorldMatrix())
        , n(weight.descriptor().dimensions())
        , values(floatsOf(weight))
    {
    }

    // Rounded halves away from zero: u + 0.5 truncated, for the u that round into the grid.
    static long index(double u, int size)
    {
        // The range is tested before the cast, since truncation would turn -0.9 + 0.5 into 0, a
        // valid index. For size 48, 47.4 gives 47 and 47.5 gives -1.
        return u > -0.5 && u < double(size) - 0.5 ? long(u + 0.5) : -1;
    }

    double at(int x, int y, int z) const
    {
        const long i = index(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3), n[0]);
        const long j = index(m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3), n[1]);
        const long k = index(m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3), n[2]);
        if (i < 0 || j < 0 || k < 0)
            return 0.0;
        // x runs fastest, then y, then z: in a 48³ grid voxel (1, 2, 3) is element (3 * 48 + 2) *
        // 48 + 1 = 7009.
        return values[std::size_t((k * n[1] + j) * n[0] + i)];
    }
};

inline void handWeightSum(BlendScene& s)
{
    const Eigen::Vector3i n = s.weightSum->descriptor().dimensions();
    float* sum = floatsOf(*s.weightSum);
    std::memset(sum, 0, std::size_t(n.prod()) * sizeof(float));
    for (const auto& w : s.weights)
    {
        const WeightLookup lookup(*w, *s.weightSum);
#pragma omp parallel for schedule(static)
        // Threads divide the slices, so no two write the same voxel, and each weight's loop
        // finishes before the next one adds to the same sum.
        for (int z = 0; z < n[2]; ++z)
            for (int y = 0; y < n[1]; ++y)
                for (int x = 0; x < n[0]; ++x)
                {
                    float& e = sum[(std::size_t(z) * n[1] + y) * n[0] + x];
                    e = float(double(e) + lookup.at(x, y, z));
                }
    }
    const std::ptrdiff_t total = n.prod();
#pragma omp parallel for schedule(static)
    // A pass of its own, as in the engine's phase, rather than folded into the weight loop.
    for (std::ptrdiff_t i = 0; i < total; ++i)
        sum[i] = float(double(sum[i]) + s.c);
    benchmark::DoNotOptimize(sum);
}

inline void handNormalisedWeights(BlendScene& s)
{
    const Eigen::Vector3i n = s.weightSum->descriptor().dimensions();
    const float* sum = floatsOf(*s.weightSum);
    float* out = floatsOf(*s.share);
    for (const auto& w : s.weights)
    {
        const WeightLookup lookup(*w, *s.weightSum);
#pragma omp parallel for schedule(static)
        for (int z = 0; z < n[2]; ++z)
            for (int y = 0; y < n[1]; ++y)
                for (int x = 0; x < n[0]; ++x)
                {
                    const std::size_t voxel = (std::size_t(z) * n[1] + y) * n[0] + x;
                    // Outside the weight's grid this is 0 divided by the sum, so the division is
                    // done for every voxel. A lone weight of 0.5 gives 0.5 / 0.500125, about
                    // 0.99975.
                    const float q = float(lookup.at(x, y, z) / double(sum[voxel]));
                    // Repeats the share for the three displacement channels; voxel 5 fills
                    // elements 15 to 17.
                    out[voxel * 3] = out[voxel * 3 + 1] = out[voxel * 3 + 2] = q;
                }
    }
    benchmark::DoNotOptimize(out);
}

inline void handBackgroundStep(BlendScene& s)
{
    const std::ptrdiff_t voxels = s.voxels();
    const float* sum = floatsOf(*s.weightSum);
    const float* g = floatsOf(*s.background);
    float* f = floatsOf(*s.field);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t v = 0; v < voxels; ++v)
    {
        // The background's share of the sum: about 1 where no weight reaches, so the whole of G is
        // added there, and close to 0 under a large weight. Computed once per voxel for all three
        // channels.
        const double q = s.c / double(sum[v]);
        for (std::ptrdiff_t c = 0; c < 3; ++c)
            f[v * 3 + c] = float(double(f[v * 3 + c]) + double(g[v * 3 + c]) * q);
    }
    benchmark::DoNotOptimize(f);
}

// Same phase order as engineBlend, so that the two totals cover the same passes.
inline void handBlend(BlendScene& s)
{
    handWeightSum(s);
    handNormalisedWeights(s);
    handBackgroundStep(s);
}
}    // namespace Revududu::Bench
