// Filling the dense displacement field of sampled deformation data: a 200³ grid of 1 mm with
// 2,000 records of 20 objects (32³ with 200 records of 20 objects in the brief run).
// - BM_DisplacementFieldCpu against a hand-written OpenMP loop doing the same float arithmetic
//   record by record ("vs_hand": the CPU path's time over the hand loop's);
// - BM_DisplacementFieldGpu against the CPU path ("vs_cpu": the GPU path's time over the CPU
//   path's; llvmpipe runs on the same cores). Skipped without OpenGL 4.4.
// The full size runs with: deformation_benchmarks --benchmark_filter=DisplacementField
#include "bench/imagemath/BenchTiming.h"
#include "deformation/ASCDeformationField.h"
#include "deformation/ApplyASCDeformation.h"
#include "platform/core/Resource.h"
#include "platform/gl/ImageProgram.h"
#include "platform/gl/ProgramCache.h"
#include "platform/gl/VersionInfo.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/TypedImage.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <random>

using namespace Revududu;

namespace
{
using Records = ApplyASCDeformation::DeformationData;

struct FieldScene
{
    Records data;
    std::unique_ptr<GlDenseDeformation> field;
    std::vector<float> hand;
};

FieldScene& fieldScene()
{
    static FieldScene s = [] {
        const bool brief = Bench::smokeRun();
        const int n = brief ? 32 : 200;
        const int recordsPerObject = brief ? 10 : 100;
        FieldScene made;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        for (int object = 0; object < 20; ++object)
        {
            Eigen::Affine3f motion(Eigen::AngleAxisf(0.2f * uniform(random), Eigen::Vector3f::UnitZ()));
            motion.translation() = 3.0f * Eigen::Vector3f(uniform(random), uniform(random), uniform(random));
            const Eigen::Vector3f centre = 0.4f * float(n) * Eigen::Vector3f(uniform(random), uniform(random), uniform(random));
            for (int r = 0; r < recordsPerObject; ++r)
            {
                const Eigen::Vector3f p = centre + 10.0f * Eigen::Vector3f(uniform(random), uniform(random), uniform(random));
                made.data.keypoints.emplace_back(p.x(), p.y(), p.z(), float(object));
                made.data.displacements.emplace_back(uniform(random), uniform(random), uniform(random), 1.0f);
            }
            made.data.matrices.push_back(motion.matrix());
            made.data.inverseMatrices.push_back(motion.inverse().matrix());
        }
        ImageDescriptor layout(PixelType::Float, Eigen::Vector3i::Constant(n), 3);
        layout.setSpacing(Eigen::Vector3d::Ones(), true);
        made.field = std::make_unique<GlDenseDeformation>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity()));
        made.hand.resize(layout.numberOfElements());
        return made;
    }();
    return s;
}

// The field's arithmetic as written: for every voxel and every record its weight into its
// matrix's accumulators, then the matrices' linear parts once per voxel.
void handLoop(const Records& data, const ImageDescriptorWorld& grid, float* out)
{
    const std::size_t m = data.matrices.size();
    std::vector<Eigen::Matrix3f> linear(m);
    std::vector<Eigen::Vector3f> offsets(data.size());
    std::vector<int> matrix(data.size());
    for (std::size_t s = 0; s < m; ++s)
        linear[s] = data.matrices[s].topLeftCorner<3, 3>();
    for (std::size_t k = 0; k < data.size(); ++k)
    {
        matrix[k] = int(data.keypoints[k].w());
        offsets[k] = linear[std::size_t(matrix[k])] * data.displacements[k].head<3>() +
                     data.matrices[std::size_t(matrix[k])].topRightCorner<3, 1>();
    }
    const Eigen::Matrix4f pixelToWorld = grid.pixelToWorldMatrix().cast<float>();
    const long nx = grid.width, ny = grid.height, nz = grid.slices;
#pragma omp parallel
    {
        std::vector<float> weights(m);
        std::vector<Eigen::Vector3f> sums(m);
#pragma omp for schedule(static)
        for (long row = 0; row < ny * nz; ++row)
            for (long x = 0; x < nx; ++x)
            {
                const Eigen::Vector3f w = (pixelToWorld * Eigen::Vector4f(float(x), float(row % ny), float(row / ny), 1.0f)).head<3>();
                std::fill(weights.begin(), weights.end(), 0.0f);
                std::fill(sums.begin(), sums.end(), Eigen::Vector3f::Zero());
                float total = 0.0f;
                for (std::size_t k = 0; k < data.size(); ++k)
                {
                    const float e = std::clamp((data.keypoints[k].head<3>() - w).squaredNorm(), 1e-8f, 1e6f);
                    const float weight = 1.0f / (e * e);
                    weights[std::size_t(matrix[k])] += weight;
                    sums[std::size_t(matrix[k])] += weight * offsets[k];
                    total += weight;
                }
                Eigen::Vector3f blended = Eigen::Vector3f::Zero();
                for (std::size_t s = 0; s < m; ++s)
                    blended += weights[s] * (linear[s] * w) + sums[s];
                const Eigen::Vector3f u = blended / total - w;
                float* voxel = out + 3 * std::size_t(row * nx + x);
                voxel[0] = u.x();
                voxel[1] = u.y();
                voxel[2] = u.z();
            }
    }
}

void BM_DisplacementFieldCpu(benchmark::State& state)
{
    FieldScene& s = fieldScene();
    const ImageDescriptorWorld grid = s.field->displacementField().descriptorWorld();
    const std::int64_t voxels = std::int64_t(grid.numberOfElements() / 3);
    Bench::measure(
        state, "vs_hand", [&] { ASCDeformationField::runASCDeformationCPU(s.data, *s.field); },
        [&] { handLoop(s.data, grid, s.hand.data()); }, voxels * 12, voxels);
}

void BM_DisplacementFieldGpu(benchmark::State& state)
{
    if (GL::versionInfo() < Utils::Version(4, 4, 0))
    {
        state.SkipWithError("no OpenGL 4.4");
        return;
    }
    RivizedPlugin::Repository_RevududuRivizedPluginShadersRepository repository;
    Resource::addRepository(&repository);
    GL::ProgramCache cache(std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10);
    FieldScene& s = fieldScene();
    const ImageDescriptorWorld grid = s.field->displacementField().descriptorWorld();
    GlDenseDeformation gpuField(grid);
    // The program compiles once per instance; its users keep it.
    ASCDeformationField::runASCDeformationShader(s.data, cache, gpuField);
    const std::int64_t voxels = std::int64_t(grid.numberOfElements() / 3);
    Bench::measure(
        state, "vs_cpu",
        [&] {
            ASCDeformationField::runASCDeformationShader(s.data, cache, gpuField);
            // The field is read where it is used: bring it back to memory as the CPU path has it.
            gpuField.displacementField().syncMem();
        },
        [&] { ASCDeformationField::runASCDeformationCPU(s.data, *s.field); }, voxels * 12, voxels);
}
}    // namespace

BENCHMARK(BM_DisplacementFieldCpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplacementFieldGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
