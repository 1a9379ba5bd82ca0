// One iteration of the multi-channel demons registration, 128³ voxels and four single-channel
// image pairs (a descriptor set), against a hand-written OpenMP loop that does the same work:
// trilinear warping, symmetric forces with the same gradient rule, separable Gaussian smoothing
// of the update and of the field, zero border. "anchorRatio" is the library's time over the
// hand-written loop's, "largestDifference" (mm) how far their fields lie apart after one
// iteration. Besides, the host's work for one structure of the descriptor-based refinement: the
// descriptors of two 64³ crops, and a demons registration of five descriptor channels.
#include "bench/SmokeRun.h"
#include "platform/algorithms/DemonsImageRegistration.h"
#include "platform/algorithms/DemonsLevel.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ml/DISAFeaturesAlgorithm.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/LU>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

namespace Revududu
{
namespace
{
// Sizes the arrays in Images and HandWritten and the pair list in makeLevel(), so both contestants
// work on the same number of pairs when it changes.
constexpr int pairCount = 4;

int imageEdge()
{
    // The full run has 128³ = 2,097,152 voxels, the smoke run only 16³ = 4,096.
    return Bench::smokeRun() ? 16 : 128;
}

/// Smooth random images: the first ones, and the second ones moved by a smooth field.
struct Images
{
    explicit Images(int n)
    {
        ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(n), 1);
        d.setSpacing(Eigen::Vector3d::Ones(), true);
        grid.dims = d.dimensions();
        grid.pixelToWorld = ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()).pixelToWorldMatrix();
        // A fixed seed gives the same phases, and so the same images, in every run.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> phase(0.0, 6.3);
        for (int k = 0; k < pairCount; ++k)
        {
            // The pairs differ only in these phases; 6.3 covers about one full period (2π ≈
            // 6.283).
            const Eigen::Vector3d a(phase(random), phase(random), phase(random));
            auto value = [&](const Eigen::Vector3d& p) {
                // The shortest wavelength is 2π / 0.21 ≈ 30 mm, long against the 1 mm voxels, so
                // linear interpolation and finite differences describe the images well.
                return 50.0 * std::sin(0.21 * p.x() + a.x()) * std::cos(0.17 * p.y() + a.y()) + 30.0 * std::sin(0.13 * p.z() + a.z());
            };
            auto first = std::make_shared<TypedImage<float>>(d);
            auto second = std::make_shared<TypedImage<float>>(d);
            std::size_t i = 0;
            for (int z = 0; z < n; ++z)
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x, ++i)
                    {
                        const Eigen::Vector3d p = (grid.pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                        first->pointer()[i] = float(value(p));
                        // Reading `value` at p − s moves the content by +s. As s depends on z
                        // alone, the displacement u with second(p + u) = first(p) is (1.5 ·
                        // sin(0.05 · (z − 0.5)), 1.0, −0.5) mm.
                        second->pointer()[i] = float(value(p - Eigen::Vector3d(1.5 * std::sin(0.05 * p.z()), 1.0, -0.5)));
                    }
            firstImages[std::size_t(k)] = std::make_shared<SharedImage>(first, grid.pixelToWorld.inverse());
            seconds[std::size_t(k)] = *SampledVolume::fromImage(SharedImage(second, Eigen::Matrix4d(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()).matrixToWorld.inverse())));
            firstValues[std::size_t(k)] = SampledVolume::fromImage(*firstImages[std::size_t(k)])->channel(0);
        }
    }

    FieldGrid grid;
    std::array<std::shared_ptr<SharedImage>, pairCount> firstImages;
    std::array<std::vector<float>, pairCount> firstValues;
    std::array<SampledVolume, pairCount> seconds;
};

// The pairs point into `images.seconds`, so `images` has to stay alive while the level uses them.
// HandWritten hard-codes its kernel and border rule, so a change to the settings here needs the
// same change there, or the ratio compares different work.
DemonsLevel makeLevel(const Images& images)
{
    std::vector<DemonsLevel::Pair> pairs;
    for (int k = 0; k < pairCount; ++k)
        pairs.push_back({{images.firstValues[std::size_t(k)]}, &images.seconds[std::size_t(k)], 1.0});
    return DemonsLevel(images.grid, std::move(pairs), {}, DisplacementField(images.grid), DisplacementField(images.grid),
                       DemonsLevel::Settings());
}

/// The hand-written iteration, on planar arrays.
class HandWritten
{
public:
    // Keeps a reference to `images`, which must outlive this object. The field starts at zero, so
    // the first iterate() warps with no displacement.
    explicit HandWritten(const Images& images)
        : m_images(images)
        , m_n(images.grid.dims)
        , m_voxels(std::size_t(m_n.prod()))
    {
        for (auto& c : m_field)
            c.assign(m_voxels, 0.0f);
        for (auto& c : m_update)
            c.assign(m_voxels, 0.0f);
        for (auto& w : m_warped)
            w.assign(m_voxels, 0.0f);
        m_kernel = {};
        double sum = 0.0;
        // Gaussian weights with a sigma of one voxel, cut off at three. Before normalization they
        // sum to about 2.506, so the centre weight becomes 0.399 and its neighbours 0.242, 0.054
        // and 0.004.
        for (int t = -3; t <= 3; ++t)
            sum += m_kernel[std::size_t(t + 3)] = std::exp(-0.5 * t * t);
        // With weights that sum to 1, smoothing leaves a constant field unchanged.
        for (double& w : m_kernel)
            w /= sum;
    }

    // The order matters: warp() reads the current field, force() reads the warped images and
    // overwrites the update, and the update is smoothed before it is added. The sum is then
    // smoothed in turn.
    void iterate()
    {
        warp();
        force();
        for (auto& c : m_update)
            smooth(c);
        for (int a = 0; a < 3; ++a)
#pragma omp parallel for schedule(static)
            for (std::size_t i = 0; i < m_voxels; ++i)
                m_field[std::size_t(a)][i] += m_update[std::size_t(a)][i];
        for (auto& c : m_field)
            smooth(c);
        // Has to come last, because smoothing the field carries displacements from the interior
        // back into the border voxels.
        zeroBorder();
    }

    // World displacement in mm, one array per component. The reference shows the live state, which
    // the next iterate() changes.
    const std::array<std::vector<float>, 3>& field() const { return m_field; }

private:
    // x runs fastest. On a 128³ grid, (1, 2, 3) gives (3 · 128 + 2) · 128 + 1 = 49,409. The casts
    // come before the products, so the arithmetic is done in std::size_t rather than int.
    std::size_t index(int x, int y, int z) const { return (std::size_t(z) * m_n.y() + std::size_t(y)) * m_n.x() + std::size_t(x); }

    // Samples each second image at p + field(p) with trilinear interpolation. Each voxel writes
    // only its own entries, so the slices can run in parallel without locking.
    void warp()
    {
        const Eigen::Matrix4d& toWorld = m_images.grid.pixelToWorld;
#pragma omp parallel for schedule(static)
        for (int z = 0; z < m_n.z(); ++z)
            for (int y = 0; y < m_n.y(); ++y)
                for (int x = 0; x < m_n.x(); ++x)
                {
                    const std::size_t i = index(x, y, z);
                    // The displacement has 0 as its fourth component because it is an offset: the
                    // homogeneous 1 of the point must stay 1.
                    const Eigen::Vector4d world = toWorld * Eigen::Vector4d(x, y, z, 1) +
                                                  Eigen::Vector4d(m_field[0][i], m_field[1][i], m_field[2][i], 0.0);
                    for (int k = 0; k < pairCount; ++k)
                    {
                        const SampledVolume& s = m_images.seconds[std::size_t(k)];
                        const Eigen::Vector3d v = (s.worldToPixel() * world).head<3>();
                        const Eigen::Array3d last = (s.dimensions().array() - 1).cast<double>();
                        // Voxel centres lie at whole coordinates, so the image reaches half a
                        // voxel past the outer ones: from −0.5 to 127.5 for 128 voxels.
                        if ((v.array() < -0.5).any() || (v.array() > last + 0.5).any())
                        {
                            // NaN marks a sample outside the image. force() skips the pair at this
                            // voxel, and derivative() treats it as a missing neighbour.
                            m_warped[std::size_t(k)][i] = NAN;
                            continue;
                        }
                        // Samples in the outer half voxel take the edge value instead of
                        // extrapolating.
                        const Eigen::Array3d c = v.array().max(0.0).min(last);
                        // Capping the upper neighbour keeps reads inside the array. For 128
                        // voxels, a coordinate of 127.3 is clamped to 127, both indices become 127
                        // and the fraction is 0.
                        const Eigen::Array3i i0 = c.floor().cast<int>(), i1 = (i0 + 1).min(s.dimensions().array() - 1);
                        const Eigen::Array3f f = (c - i0.cast<double>()).cast<float>();
                        const float* p = s.channel(0).data();
                        // index() uses the field grid's dimensions, so the second images must have
                        // the same size as that grid, as Images builds them.
                        auto at = [&](int xx, int yy, int zz) { return p[index(xx, yy, zz)]; };
                        // Four interpolations along x, then two along y and one along z.
                        const float c00 = at(i0.x(), i0.y(), i0.z()) + f.x() * (at(i1.x(), i0.y(), i0.z()) - at(i0.x(), i0.y(), i0.z()));
                        const float c10 = at(i0.x(), i1.y(), i0.z()) + f.x() * (at(i1.x(), i1.y(), i0.z()) - at(i0.x(), i1.y(), i0.z()));
                        const float c01 = at(i0.x(), i0.y(), i1.z()) + f.x() * (at(i1.x(), i0.y(), i1.z()) - at(i0.x(), i0.y(), i1.z()));
                        const float c11 = at(i0.x(), i1.y(), i1.z()) + f.x() * (at(i1.x(), i1.y(), i1.z()) - at(i0.x(), i1.y(), i1.z()));
                        const float c0 = c00 + f.y() * (c10 - c00), c1 = c01 + f.y() * (c11 - c01);
                        m_warped[std::size_t(k)][i] = c0 + f.z() * (c1 - c0);
                    }
                }
    }

    // Derivative per voxel along one axis, where `c` is the coordinate on it, `n` the size and `s`
    // the stride. It takes the central difference if both neighbours exist and are finite, a
    // one-sided one if only one does, and otherwise 0. For the values 2, 5, 9 the middle gives
    // 3.5, or 4 if the 2 were NaN. The value at `i` itself must be finite, which force() checks
    // for the warped image.
    float derivative(const float* v, std::size_t i, int c, int n, std::ptrdiff_t s) const
    {
        const bool low = c > 0 && std::isfinite(v[std::ptrdiff_t(i) - s]);
        const bool high = c < n - 1 && std::isfinite(v[std::ptrdiff_t(i) + s]);
        if (low && high)
            return 0.5f * (v[std::ptrdiff_t(i) + s] - v[std::ptrdiff_t(i) - s]);
        if (high)
            return v[std::ptrdiff_t(i) + s] - v[i];
        if (low)
            return v[i] - v[std::ptrdiff_t(i) - s];
        return 0.0f;
    }

    void force()
    {
        // Gradients transform with the inverse transpose of the voxel-to-world matrix: at a
        // spacing of 2 mm, a change of 6 per voxel is 3 per mm.
        const Eigen::Matrix3f toWorld = m_images.grid.pixelToWorld.topLeftCorner<3, 3>().inverse().transpose().cast<float>();
        const std::ptrdiff_t sy = m_n.x(), sz = std::ptrdiff_t(m_n.x()) * m_n.y();
#pragma omp parallel for schedule(static)
        for (int z = 0; z < m_n.z(); ++z)
            for (int y = 0; y < m_n.y(); ++y)
                for (int x = 0; x < m_n.x(); ++x)
                {
                    const std::size_t i = index(x, y, z);
                    Eigen::Vector3f numerator = Eigen::Vector3f::Zero();
                    float gradients = 0.0f, differences = 0.0f;
                    for (int k = 0; k < pairCount; ++k)
                    {
                        const float* f = m_images.firstValues[std::size_t(k)].data();
                        const float* m = m_warped[std::size_t(k)].data();
                        // Only this pair drops out; the others still drive the voxel.
                        if (!std::isfinite(m[i]))
                            continue;
                        const float d = f[i] - m[i];
                        // The mean of the fixed and the warped image's gradients, which makes the
                        // force symmetric.
                        const Eigen::Vector3f g =
                            toWorld * (0.5f * Eigen::Vector3f(derivative(f, i, x, m_n.x(), 1) + derivative(m, i, x, m_n.x(), 1),
                                                              derivative(f, i, y, m_n.y(), sy) + derivative(m, i, y, m_n.y(), sy),
                                                              derivative(f, i, z, m_n.z(), sz) + derivative(m, i, z, m_n.z(), sz)));
                        numerator += d * g;
                        gradients += g.squaredNorm();
                        differences += d * d;
                    }
                    // The sums run over all pairs before the one division. As |d · g| ≤ (d² +
                    // |g|²) / 2 for each pair, the update is at most 0.5 long: d = 10 and |g| = 5
                    // give 50 / 125 = 0.4. A zero denominator, where the images are flat and equal
                    // or all samples lie outside, yields no update instead of a NaN that smoothing
                    // would spread.
                    const float denominator = gradients + differences;
                    for (int a = 0; a < 3; ++a)
                        m_update[std::size_t(a)][i] = denominator > 0.0f ? numerator[a] / denominator : 0.0f;
                }
    }

    void smooth(std::vector<float>& values)
    {
        // A separate buffer, because neighbouring voxels still need the unsmoothed values.
        std::vector<float> out(values.size());
        const std::array<std::ptrdiff_t, 3> strides = {1, m_n.x(), std::ptrdiff_t(m_n.x()) * m_n.y()};
        for (int axis = 0; axis < 3; ++axis)
        {
#pragma omp parallel for schedule(static)
            for (int z = 0; z < m_n.z(); ++z)
                for (int y = 0; y < m_n.y(); ++y)
                    for (int x = 0; x < m_n.x(); ++x)
                    {
                        const int at[3] = {x, y, z};
                        const std::size_t i = index(x, y, z);
                        double sum = 0.0;
                        for (int t = -3; t <= 3; ++t)
                        {
                            // Past the edge the outermost value repeats, so the weights still sum
                            // to 1. At coordinate 0, the offsets −3 to 0 all read voxel 0, which
                            // gets about 0.70 of the weight.
                            const int c = std::clamp(at[axis] + t, 0, m_n[axis] - 1);
                            sum += m_kernel[std::size_t(t + 3)] * values[std::size_t(std::ptrdiff_t(i) + (c - at[axis]) * strides[std::size_t(axis)])];
                        }
                        out[i] = float(sum);
                    }
            // Makes this axis's result the input of the next; after the third swap `values` holds
            // the final result.
            values.swap(out);
        }
    }

    void zeroBorder()
    {
#pragma omp parallel for schedule(static)
        for (int z = 0; z < m_n.z(); ++z)
            for (int y = 0; y < m_n.y(); ++y)
                for (int x = 0; x < m_n.x(); ++x)
                    if (x == 0 || y == 0 || z == 0 || x == m_n.x() - 1 || y == m_n.y() - 1 || z == m_n.z() - 1)
                        for (auto& c : m_field)
                            c[index(x, y, z)] = 0.0f;
    }

    const Images& m_images;
    // Must stay declared before m_voxels, whose initializer reads it.
    Eigen::Vector3i m_n;
    std::size_t m_voxels;
    std::array<std::vector<float>, 3> m_field, m_update;
    // The second images resampled under the current field, NaN where a sample falls outside.
    std::array<std::vector<float>, pairCount> m_warped;
    std::array<double, 7> m_kernel;
};

// Uses the steady clock, which adjustments of the system time do not affect.
double secondsOf(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DemonsIteration(benchmark::State& state)
{
    const Images images(imageEdge());
    DemonsLevel level = makeLevel(images);
    HandWritten reference(images);
    // Both sides take one step before the timing loop, and their fields are compared right after
    // it. The timed iterations then continue from these fields, so the comparison cannot move
    // below the loop.
    level.iterate();
    reference.iterate();
    double largest = 0.0;
    for (int a = 0; a < 3; ++a)
        for (std::size_t i = 0; i < reference.field()[std::size_t(a)].size(); ++i)
            largest = std::max(largest, double(std::abs(level.correction().component(a)[i] - reference.field()[std::size_t(a)][i])));
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        // The two sides alternate within each iteration, so a change in machine load affects both
        // alike. The benchmark's own time therefore covers both; "secondsPerIteration" gives the
        // library's alone.
        ours += secondsOf([&] { level.iterate(); });
        theirs += secondsOf([&] { reference.iterate(); });
    }
    state.counters["anchorRatio"] = ours / theirs;
    state.counters["largestDifference"] = largest;
    state.counters["threads"] = omp_get_max_threads();
    state.counters["secondsPerIteration"] = ours / double(state.iterations());
}
// Wall-clock time, as the work is spread over OpenMP threads.
BENCHMARK(BM_DemonsIteration)->Unit(benchmark::kMillisecond)->UseRealTime();

int cropEdge()
{
    return Bench::smokeRun() ? 16 : 64;
}

/// A crop of `n`³ voxels of 1 mm: smooth texture around a bright body, moved by `shift`.
std::unique_ptr<SharedImageSet> crop(int n, const Eigen::Vector3d& shift)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(n), 1);
    d.setSpacing(Eigen::Vector3d::Ones(), true);
    const ImageDescriptorWorld grid(d, Eigen::Matrix4d::Identity());
    auto image = std::make_shared<SharedImage>(grid);
    float* v = dynamic_cast<TypedImage<float>*>(image->mem())->pointer();
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    std::size_t i = 0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++i)
            {
                // Subtracting the shift moves the content by +shift, so the body's centre lies at
                // world position `shift`.
                const Eigen::Vector3d p = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>() - shift;
                // The body is a Gaussian with a sigma of 0.2 · n voxels, 12.8 mm for n = 64, so it
                // scales with the crop while the texture keeps its wavelength.
                v[i] = float(100.0 * std::exp(-p.squaredNorm() / (2.0 * 0.04 * n * n)) + 20.0 * std::sin(0.4 * p.x()) * std::sin(0.3 * p.y() + 0.2 * p.z()));
            }
    auto set = std::make_unique<SharedImageSet>();
    set->add(image);
    return set;
}

/// One image per descriptor channel, and a fifth standing in for the distance channel.
std::unique_ptr<SharedImageSet> descriptorSet(SharedImageSet& image)
{
    DISAFeaturesAlgorithm features(image);
    features.compute();
    auto out = features.takeOutput().extractFirst(DataKind::Image);
    const SharedImage& channels = *dynamic_cast<SharedImageSet*>(out.get())->get(0);
    auto set = std::make_unique<SharedImageSet>();
    ImageDescriptor d = channels.descriptor();
    d.channels = 1;
    // The bound is inclusive on purpose: the extra pass builds the additional image from the
    // input's own intensities.
    for (int c = 0; c <= DISAFeaturesAlgorithm::channelCount; ++c)
    {
        auto single = std::make_shared<TypedImage<float>>(d);
        // Descriptor channels are interleaved four to a voxel, so channel 2 of voxel 10 is at 42;
        // the stride assumes that channelCount is 4. The last image reads the input at the same
        // index, so the descriptors must lie on the input's grid. Dividing by 50 brings its peak
        // of about 100 down to about 2.
        for (std::size_t v = 0; v < single->size(); ++v)
            single->pointer()[v] = c < DISAFeaturesAlgorithm::channelCount
                                       ? dynamic_cast<const TypedImage<float>*>(channels.mem())->pointer()[v * 4 + std::size_t(c)]
                                       : dynamic_cast<const TypedImage<float>*>(image.mem(0))->pointer()[v] / 50.0f;
        set->add(std::make_shared<SharedImage>(std::move(single), channels.matrix()));
    }
    return set;
}

void BM_DescriptorsOfTwoCrops(benchmark::State& state)
{
    auto fixed = crop(cropEdge(), Eigen::Vector3d::Zero());
    auto moving = crop(cropEdge(), Eigen::Vector3d(2.5, -1.5, 1.0));
    for (auto _ : state)
    {
        // The measured time includes splitting the channels into separate images.
        benchmark::DoNotOptimize(descriptorSet(*fixed));
        benchmark::DoNotOptimize(descriptorSet(*moving));
    }
    state.counters["threads"] = omp_get_max_threads();
}
BENCHMARK(BM_DescriptorsOfTwoCrops)->Unit(benchmark::kMillisecond)->UseRealTime();

/// As the dense refinement runs it: the fixed descriptors first, the moving ones second, three
/// levels of ten iterations, the field on the fixed crop's grid.
void BM_DemonsRegistrationOfFiveDescriptorChannels(benchmark::State& state)
{
    auto fixedCrop = crop(cropEdge(), Eigen::Vector3d::Zero());
    auto movingCrop = crop(cropEdge(), Eigen::Vector3d(2.5, -1.5, 1.0));
    // The descriptors are computed before the loop, so only the registration is timed.
    auto fixed = descriptorSet(*fixedCrop);
    auto moving = descriptorSet(*movingCrop);
    double shiftError = 0.0;
    for (auto _ : state)
    {
        // Clears the moving image's deformation so that every repetition starts from the same
        // state.
        moving->get(-1)->setDeformation(nullptr);
        DemonsImageRegistration demons(fixed.get(), moving.get(), true);
        Properties levels;
        levels.setParam("numLevels", 3);
        demons.configure(&levels);
        demons.compute();
        // The moving crop is the fixed one moved by this shift, so the ideal displacement at the
        // origin is the shift itself. The error is its distance in mm from the displacement found.
        if (demons.deformation())
            shiftError = (demons.deformation()->transformPoint(Eigen::Vector3d::Zero()) - Eigen::Vector3d(2.5, -1.5, 1.0)).norm();
    }
    state.counters["shiftError"] = shiftError;
    state.counters["threads"] = omp_get_max_threads();
}
BENCHMARK(BM_DemonsRegistrationOfFiveDescriptorChannels)->Unit(benchmark::kMillisecond)->UseRealTime();
}    // namespace
}    // namespace Revududu
