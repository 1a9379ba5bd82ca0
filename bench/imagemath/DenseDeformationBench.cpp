// Applying a dense deformation to an image grid: a 128³ displacement field onto a 256³ target
// (16³ and 24³ in the brief run), with one thread and with all, against a hand-written OpenMP
// loop that samples the same field at the same nearest voxels. "vs_hand" is the engine's time
// over the hand loop's; "voxels_per_s" and "anchor_voxels_per_s" are the target voxels per
// second of each.
//
// - Displacement: the expression D evaluated into the target (through its wrapper, whose
//   evaluation is the plain assignment compiled into the library).
// - Accumulation: target := D + target through the polymorphic sum, and target := D·w + target
//   with a weight image w, both evaluated voxel by voxel into the target (as the hand loop).
#include "bench/imagemath/BenchTiming.h"
#include "imagemath/DenseDeformationDisplacement.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
struct Scene
{
    std::shared_ptr<SharedImage> field;
    std::shared_ptr<SharedImage> target;
    std::shared_ptr<SharedImage> weight;
    ScaledIso3 a, b, s;
};

std::shared_ptr<SharedImage> grid(int edge, double spacing, const Eigen::Matrix4d& toWorld)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(edge), 3);
    d.spacing = Eigen::Vector3d::Constant(spacing);
    return std::make_shared<SharedImage>(ImageDescriptorWorld(d, toWorld));
}

Scene& scene()
{
    static Scene made = [] {
        const bool smoke = Bench::smokeRun();
        Scene s;
        s.field = grid(smoke ? 16 : 128, 2.0, Eigen::Matrix4d::Identity());
        float* f = static_cast<TypedImage<float>*>(s.field->mem())->pointer();
        const std::size_t fieldElements = s.field->descriptor().numberOfElements();
        for (std::size_t i = 0; i < fieldElements; ++i)
            f[i] = float(std::sin(0.001 * double(i))) * 3.0f;
        Eigen::Matrix4d targetToWorld = Eigen::Matrix4d::Identity();
        targetToWorld.block<3, 1>(0, 3) = Eigen::Vector3d(5, -3, 2);
        s.target = grid(smoke ? 24 : 256, 1.0, targetToWorld);
        ImageDescriptor weightLayout = s.target->descriptor();
        weightLayout.channels = 1;
        s.weight = std::make_shared<SharedImage>(ImageDescriptorWorld(weightLayout, targetToWorld));
        float* w = static_cast<TypedImage<float>*>(s.weight->mem())->pointer();
        for (std::size_t i = 0; i < weightLayout.numberOfElements(); ++i)
            w[i] = float(i % 7) / 6.0f;
        s.s = ScaledIso3(Eigen::Vector3d(1, 2, 3), Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitZ()).toRotationMatrix(),
                         Eigen::Vector3d(0.5, 0, -1), 1.1);
        s.a.translation = Eigen::Vector3d(2, 0, 0);
        return s;
    }();
    return made;
}

// The same displacement written out: world position, its image under T, the nearest field
// voxel, and D = T·p + L·f − p, added to or stored in the target.
void handLoop(Scene& s, bool accumulate, bool weighted = false)
{
    const Eigen::Matrix4d G = (s.a * s.s).toMatrix();
    const Eigen::Matrix4d BM = s.b.toMatrix();
    const Eigen::Matrix4d T = BM * G.inverse();
    const Eigen::Matrix3d L = BM.topLeftCorner<3, 3>();
    ImageDescriptorWorld fieldGrid = s.field->descriptorWorld();
    fieldGrid.matrixToWorld = G * fieldGrid.matrixToWorld;
    const ImageDescriptorWorld target = s.target->descriptorWorld();
    const Eigen::Matrix4d toWorld = target.pixelToWorldMatrix();
    const Eigen::Matrix4d toField = fieldGrid.worldToPixelMatrix() * toWorld;
    const Eigen::Vector3i n = fieldGrid.dimensions();
    const float* field = static_cast<const TypedImage<float>*>(s.field->mem())->pointer();
    float* out = static_cast<TypedImage<float>*>(s.target->mem())->pointer();
    const float* weight = static_cast<const TypedImage<float>*>(s.weight->mem())->pointer();
    auto nearest = [](double u, int size) {
        return std::size_t(std::clamp(std::round(u), 0.0, double(size - 1)));
    };
#pragma omp parallel for schedule(static)
    for (int z = 0; z < target.slices; ++z)
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
            {
                const Eigen::Vector4d voxel(x, y, z, 1);
                const Eigen::Vector4d p = toWorld * voxel;
                const Eigen::Vector4d u = toField * voxel;
                const std::size_t source =
                    ((nearest(u[2], n[2]) * std::size_t(n[1]) + nearest(u[1], n[1])) * std::size_t(n[0]) +
                     nearest(u[0], n[0])) * 3;
                const Eigen::Vector3d f(field[source], field[source + 1], field[source + 2]);
                const std::size_t v =
                    (std::size_t(z) * std::size_t(target.height) + std::size_t(y)) * std::size_t(target.width) +
                    std::size_t(x);
                const Eigen::Vector3d d =
                    ((T * p).head<3>() + L * f - p.head<3>()) * (weighted ? double(weight[v]) : 1.0);
                float* o = out + v * 3;
                for (int c = 0; c < 3; ++c)
                    o[c] = float(accumulate ? double(o[c]) + d[c] : d[c]);
            }
    benchmark::DoNotOptimize(out);
}

void BM_DenseDeformationDisplacement(benchmark::State& state)
{
    Scene& s = scene();
    const std::int64_t voxels = std::int64_t(s.target->descriptor().numberOfElements() / 3);
    Bench::measure(
        state, "vs_hand",
        [&] {
            Array<SharedImage> target(*s.target);
            internal::PolyWrapper(denseDeformationDisplacement(*s.target, s.a, s.b, s.s, *s.field)).eval(target);
        },
        [&] { handLoop(s, false); }, voxels * 3 * std::int64_t(sizeof(float)), voxels);
}

void BM_DenseDeformationAccumulation(benchmark::State& state)
{
    Scene& s = scene();
    const std::int64_t voxels = std::int64_t(s.target->descriptor().numberOfElements() / 3);
    Bench::measure(
        state, "vs_hand", [&] { accumulateDenseDeformation(*s.target, s.a, s.b, s.s, *s.field); },
        [&] { handLoop(s, true); }, voxels * 3 * std::int64_t(sizeof(float)), voxels);
}
void BM_DenseDeformationWeightedAccumulation(benchmark::State& state)
{
    Scene& s = scene();
    const std::int64_t voxels = std::int64_t(s.target->descriptor().numberOfElements() / 3);
    const internal::PolyWrapper<Array<SharedImage>> weight{Array<SharedImage>(*s.weight)};
    Bench::measure(
        state, "vs_hand", [&] { accumulateDenseDeformation(*s.target, s.a, s.b, s.s, *s.field, &weight); },
        [&] { handLoop(s, true, true); }, voxels * 3 * std::int64_t(sizeof(float)), voxels);
}
}    // namespace

BENCHMARK(BM_DenseDeformationDisplacement)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseDeformationAccumulation)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseDeformationWeightedAccumulation)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
