// The displacement field's weight and moments on the CPU engine (see FieldMomentsScene.h), on
// all threads, against hand-written OpenMP loops over the same data in double precision:
// "vs_hand" is the engine's time over the hand loop's.
//
// - fieldGridWeight: the 128³ crop weight carried onto the 256³ field grid (a new float image,
//   nearest crop voxel, clamped), against a loop that allocates its output the same way and
//   fills it with the nearest clamped crop voxel.
// - affineFieldMoments: the six sums (22 values), against a hand loop making the same six
//   passes ("vs_hand"), and against one that makes a single pass for all 22 values
//   ("vs_single_pass", recorded, no target).
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/FieldMomentsScene.h"
#include "imagemath/AffineFieldMoments.h"
#include "imagemath/FieldGridWeight.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// The nearest index along an axis of n voxels, halves away from zero, clamped.
inline int nearestClamped(double u, int n)
{
    // Both branches round the magnitude, so a tie goes outward on either side: 2.5 gives
    // floor(3.0) = 3, and -0.5 gives -floor(1.0) = -1.
    const double r = u < 0.0 ? -std::floor(0.5 - u) : std::floor(u + 0.5);
    // The clamp compares in double before the conversion, since converting a double outside int's
    // range is undefined. With n = 128, a rounded 200 becomes 127 and -1 becomes 0.
    return r <= 0.0 ? 0 : r >= double(n - 1) ? n - 1 : int(r);
}

// Pulls the crop weight onto the field's grid: every field voxel is mapped into crop pixel
// coordinates and takes the nearest crop value, so no output voxel is left unset.
std::vector<float> handFieldGridWeight(const SharedImage& crop, const SharedImage& field)
{
    const ImageDescriptor c = crop.descriptor();
    const ImageDescriptor f = field.descriptor();
    // Read from right to left: field pixel to world, then world to crop pixel. Composing once
    // leaves a single matrix product per voxel.
    const Eigen::Matrix4d m = crop.descriptorWorld().worldToPixelMatrix() * field.descriptorWorld().pixelToWorldMatrix();
    const float* source = static_cast<const TypedImage<float>*>(crop.mem())->pointer();
    // One float per field voxel; the descriptor's element count would also include the field's
    // three channels.
    std::vector<float> out(std::size_t(f.width) * std::size_t(f.height) * std::size_t(f.slices));
#pragma omp parallel for schedule(static)
    // Each slice writes only its own rows of the output, so the threads need no synchronisation.
    for (int z = 0; z < f.slices; ++z)
        for (int y = 0; y < f.height; ++y)
        {
            float* row = out.data() + (std::size_t(z) * std::size_t(f.height) + std::size_t(y)) * std::size_t(f.width);
            for (int x = 0; x < f.width; ++x)
            {
                const Eigen::Vector4d p = m * Eigen::Vector4d(x, y, z, 1.0);
                // The crop index runs x fastest, then y, then z. On a 128³ crop, p = (-0.7, 3.5,
                // 200) clamps to x 0, y 4, z 127, so i = (127 * 128 + 4) * 128 + 0 = 2081280.
                const std::size_t i = (std::size_t(nearestClamped(p[2], c.slices)) * std::size_t(c.height) +
                                       std::size_t(nearestClamped(p[1], c.height))) *
                                          std::size_t(c.width) +
                                      std::size_t(nearestClamped(p[0], c.width));
                row[x] = source[i];
            }
        }
    return out;
}

void BM_FieldGridWeight(benchmark::State& state)
{
    // The scene is built once, on the first call in the process, and shared by both benchmarks.
    // Fetching it before the measurement keeps that cost out of the timed steps.
    const Bench::FieldMomentsScene& scene = Bench::fieldMomentsScene();
    // The field's element count includes its three channels, hence the division.
    const std::int64_t voxels = std::int64_t(scene.field->descriptor().numberOfElements() / 3);
    std::unique_ptr<SharedImage> engine;
    std::vector<float> hand;
    Bench::measure(
        state, "vs_hand",
        [&] {
            engine = fieldGridWeight(*scene.crop, *scene.field);
            benchmark::DoNotOptimize(engine.get());
        },
        [&] {
            hand = handFieldGridWeight(*scene.crop, *scene.field);
            benchmark::DoNotOptimize(hand.data());
        },
        voxels * std::int64_t(sizeof(float)), voxels);
    const float* e = static_cast<const TypedImage<float>*>(engine->mem())->pointer();
    // Exact equality is right here: both sides copy a crop value without arithmetic on it, so a
    // difference means that another source voxel was chosen.
    if (!std::equal(hand.begin(), hand.end(), e))
        state.SkipWithError("the engine's weight differs from the hand loop's");
}

// The moments by hand: sums[k] of every voxel's values(p, w, u), p the world position,
// accumulated per thread over static blocks of slices and added in thread order.
template <int K, class F>
Eigen::Matrix<double, K, 1> handPass(const SharedImage& field, const SharedImage& weight, F values)
{
    const ImageDescriptor d = field.descriptor();
    const Eigen::Matrix4d m = field.descriptorWorld().pixelToWorldMatrix();
    const float* u = static_cast<const TypedImage<float>*>(field.mem())->pointer();
    const float* w = static_cast<const TypedImage<float>*>(weight.mem())->pointer();
    // One slot per thread that the parallel region may have. Starting at zero matters when the
    // team is smaller, because unused slots are still added at the end.
    std::vector<Eigen::Matrix<double, K, 1>> partial(std::size_t(omp_get_max_threads()),
                                                     Eigen::Matrix<double, K, 1>::Zero());
#pragma omp parallel
    {
        // Each thread sums into its own local and stores it once after its slices, so threads
        // don't contend for neighbouring slots in the inner loop.
        Eigen::Matrix<double, K, 1> s = Eigen::Matrix<double, K, 1>::Zero();
#pragma omp for schedule(static) nowait
        // With nowait a thread stores its partial sum as soon as its slices are done; the barrier
        // that ends the parallel region still guarantees that all slots are filled before they are
        // added.
        for (int z = 0; z < d.slices; ++z)
            for (int y = 0; y < d.height; ++y)
                for (int x = 0; x < d.width; ++x)
                {
                    const std::size_t voxel =
                        (std::size_t(z) * std::size_t(d.height) + std::size_t(y)) * std::size_t(d.width) + std::size_t(x);
                    const Eigen::Vector3d p = (m * Eigen::Vector4d(x, y, z, 1.0)).head<3>();
                    // The channels are interleaved, so voxel 5 has its displacement at elements 15
                    // to 17.
                    s += values(p, double(w[voxel]), u + 3 * voxel);
                }
        partial[std::size_t(omp_get_thread_num())] = s;
    }
    Eigen::Matrix<double, K, 1> sum = Eigen::Matrix<double, K, 1>::Zero();
    // Floating-point addition depends on order. Static blocks added by thread number repeat the
    // same order for a given thread count, while another count may change the last bits.
    for (const auto& s : partial)
        sum += s;
    return sum;
}

using Values22 = Eigen::Matrix<double, 22, 1>;

// Sets the layout of the 22 values that handSinglePass and flattened must also follow: 0 to 3
// weighted position and total weight, 4 to 6 squares, 7 to 9 cross products, 10 to 21 displacement
// terms.
Values22 handSixPasses(const SharedImage& field, const SharedImage& weight)
{
    Values22 all;
    all.segment<4>(0) = handPass<4>(field, weight, [](const Eigen::Vector3d& p, double w, const float*) {
        return Eigen::Vector4d(p[0] * w, p[1] * w, p[2] * w, w);
    });
    all.segment<3>(4) = handPass<3>(field, weight, [](const Eigen::Vector3d& p, double w, const float*) {
        return Eigen::Vector3d(p[0] * p[0] * w, p[1] * p[1] * w, p[2] * p[2] * w);
    });
    // The products go in the order xy, yz, zx.
    all.segment<3>(7) = handPass<3>(field, weight, [](const Eigen::Vector3d& p, double w, const float*) {
        return Eigen::Vector3d(p[0] * p[1] * w, p[1] * p[2] * w, p[2] * p[0] * w);
    });
    // One pass per displacement channel, writing at offsets 10, 14 and 18; the last ends at index
    // 21.
    for (int j = 0; j < 3; ++j)
        all.segment<4>(10 + 4 * j) = handPass<4>(field, weight, [j](const Eigen::Vector3d& p, double w, const float* u) {
            const double uj = u[j];
            return Eigen::Vector4d(uj * p[0] * w, uj * p[1] * w, uj * p[2] * w, uj * w);
        });
    return all;
}

// Computes all 22 values at each voxel, so both images are traversed once instead of six times, at
// the price of a wider running sum.
Values22 handSinglePass(const SharedImage& field, const SharedImage& weight)
{
    return handPass<22>(field, weight, [](const Eigen::Vector3d& p, double w, const float* u) {
        Values22 v;
        const Eigen::Vector4d h(p[0], p[1], p[2], 1.0);
        v.segment<4>(0) = h * w;
        v.segment<3>(4) = p.cwiseProduct(p) * w;
        v.segment<3>(7) = Eigen::Vector3d(p[0] * p[1], p[1] * p[2], p[2] * p[0]) * w;
        for (int j = 0; j < 3; ++j)
            v.segment<4>(10 + 4 * j) = (double(u[j]) * h) * w;
        return v;
    });
}

// The comma initialiser stacks its blocks from the top, 4 + 3 + 3 + 3 * 4 = 22 values, so their
// order here is the layout. Rows are transposed because the target is a column.
Values22 flattened(const AffineFieldMoments& m)
{
    Values22 all;
    all << m.coordinateSums, m.squaredCoordinateSums, m.crossProductSums, m.displacementCoordinateSums.row(0).transpose(),
        m.displacementCoordinateSums.row(1).transpose(), m.displacementCoordinateSums.row(2).transpose();
    return all;
}

void BM_AffineFieldMoments(benchmark::State& state)
{
    const Bench::FieldMomentsScene& scene = Bench::fieldMomentsScene();
    const std::int64_t voxels = std::int64_t(scene.weight->descriptor().numberOfElements());
    // Optional because the moments may be absent; an empty result is reported as an error below.
    std::optional<AffineFieldMoments> engine;
    Values22 six, single;
    Bench::measure(
        state,
        [&] {
            engine = affineFieldMoments(*scene.field, *scene.weight);
            benchmark::DoNotOptimize(&engine);
        },
        {Bench::Anchor{"vs_hand",
                       [&] {
                           six = handSixPasses(*scene.field, *scene.weight);
                           benchmark::DoNotOptimize(six.data());
                       }},
         Bench::Anchor{"vs_single_pass",
                       [&] {
                           single = handSinglePass(*scene.field, *scene.weight);
                           benchmark::DoNotOptimize(single.data());
                       }}},
        voxels * std::int64_t(4 * sizeof(float)), voxels);
    // The engine is tested for a value before it is dereferenced. isApprox bounds the norm of the
    // difference relative to the norms of the whole vectors, which allows for the rounding of
    // different summation orders.
    if (!engine || !flattened(*engine).isApprox(six, 1e-9) || !single.isApprox(six, 1e-9))
        state.SkipWithError("the engine's moments differ from the hand loops'");
}
}    // namespace

// With manual time the library reports the durations given to SetIterationTime instead of its own
// clock's.
BENCHMARK(BM_FieldGridWeight)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineFieldMoments)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
