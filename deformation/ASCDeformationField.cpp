#include "deformation/ASCDeformationField.h"

#include "platform/algorithms/ParallelForReporting.h"
#include "platform/core/AlignedBox.h"
#include "platform/core/Progress.h"
#include "platform/gl/Context.h"
#include "platform/gl/Cuboid.h"
#include "platform/gl/ImageProgram.h"
#include "platform/gl/Limits.h"
#include "platform/gl/ProgramCache.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "platform/gl/Texture3D.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/PixelBufferCompatibility.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Revududu::ASCDeformationField
{
using DeformationData = ApplyASCDeformation::DeformationData;

namespace
{
// At most this many steps report a fill's progress: often enough to show a long fill advance,
// few enough for a log to hold.
constexpr long maxFillSteps = 256;

// Voxels along one axis for a box extent, or 0 when the count is not a usable int.
int voxelCount(double extent, double resolution)
{
    const double count = std::floor(extent / resolution) + 1.0;
    return std::isfinite(count) && count >= 1.0 && count < double(INT_MAX) ? int(count) : 0;
}

// The records in the form both the CPU loop reads fast: grouped by matrix, structure of arrays,
// with each record's displacement and its matrix's translation folded into q = A d + t, so that
// its prediction at w is A w + q.
struct Groups
{
    std::vector<float> px, py, pz, qx, qy, qz;
    std::vector<std::size_t> begin;           ///< first record of each group; one more entry at the end
    std::vector<Eigen::Matrix3f> linear;       ///< the group's A
};

Groups groupRecords(const DeformationData& data)
{
    const std::size_t m = data.matrices.size();
    std::vector<std::vector<std::size_t>> members(m);
    for (std::size_t k = 0; k < data.size(); ++k)
    {
        const int s = static_cast<int>(data.keypoints[k].w());
        if (s >= 0 && std::size_t(s) < m)
            members[std::size_t(s)].push_back(k);
    }
    Groups groups;
    groups.begin.push_back(0);
    for (std::size_t s = 0; s < m; ++s)
    {
        if (members[s].empty())
            continue;
        const Eigen::Matrix3f a = data.matrices[s].topLeftCorner<3, 3>();
        const Eigen::Vector3f t = data.matrices[s].topRightCorner<3, 1>();
        for (std::size_t k : members[s])
        {
            const Eigen::Vector3f q = a * data.displacements[k].head<3>() + t;
            groups.px.push_back(data.keypoints[k].x());
            groups.py.push_back(data.keypoints[k].y());
            groups.pz.push_back(data.keypoints[k].z());
            groups.qx.push_back(q.x());
            groups.qy.push_back(q.y());
            groups.qz.push_back(q.z());
        }
        groups.linear.push_back(a);
        groups.begin.push_back(groups.px.size());
    }
    return groups;
}

// Phi(w) - w from the grouped records.
Eigen::Vector3f displacementAt(const Groups& g, const Eigen::Vector3f& w)
{
    Eigen::Vector3f blended = Eigen::Vector3f::Zero();
    float total = 0.0f;
    const float wx = w.x(), wy = w.y(), wz = w.z();
    for (std::size_t group = 0; group + 1 < g.begin.size(); ++group)
    {
        float weights = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
        const std::size_t end = g.begin[group + 1];
#pragma omp simd reduction(+ : weights, sx, sy, sz)
        for (std::size_t k = g.begin[group]; k < end; ++k)
        {
            const float dx = g.px[k] - wx, dy = g.py[k] - wy, dz = g.pz[k] - wz;
            const float e = std::min(std::max(dx * dx + dy * dy + dz * dz, 1e-8f), 1e6f);
            const float weight = 1.0f / (e * e);
            weights += weight;
            sx += weight * g.qx[k];
            sy += weight * g.qy[k];
            sz += weight * g.qz[k];
        }
        blended += weights * (g.linear[group] * w) + Eigen::Vector3f(sx, sy, sz);
        total += weights;
    }
    return blended / total - w;
}
}    // namespace

VoxelMatrices voxelMatrices(const ImageDescriptorWorld& grid)
{
    const Eigen::Matrix4d pixelToWorld = grid.pixelToWorldMatrix();
    Eigen::Matrix4d texelsPerUnit = Eigen::Matrix4d::Identity();
    texelsPerUnit.diagonal().head<3>() = grid.dimensions().cast<double>();
    const Eigen::Matrix4d halfTexel = Eigen::Affine3d(Eigen::Translation3d(Eigen::Vector3d::Constant(-0.5))).matrix();
    return {pixelToWorld, pixelToWorld * halfTexel * texelsPerUnit};
}

ImageDescriptorWorld createBoundingDesc(const SharedImage& image, double resolution, const DeformationData& data)
{
    ImageDescriptorWorld grid(image.descriptor(), Eigen::Matrix4d::Identity());
    const Eigen::Matrix4d worldToImage = image.matrix();
    const Eigen::Matrix4d imageToWorld = worldToImage.inverse();
    const Eigen::Vector3d half = 0.5 * grid.extent();
    Geometry::AlignedBox box;
    for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0})
            for (double sz : {-1.0, 1.0})
            {
                const Eigen::Vector3d corner(sx * half.x(), sy * half.y(), sz * half.z());
                const Eigen::Vector3d world = (imageToWorld * corner.homogeneous()).head<3>();
                const Eigen::Vector3d mapped = ApplyASCDeformation::mapBackward(world, data);
                box.addPoint((worldToImage * mapped.homogeneous()).head<3>());
            }
    grid.setSpacing(Eigen::Vector3d::Constant(resolution), true);
    const Eigen::Vector3d extent = box.extent();
    const Eigen::Vector3i dims(voxelCount(extent.x(), resolution), voxelCount(extent.y(), resolution),
                               voxelCount(extent.z(), resolution));
    grid.setDimensions(dims.minCoeff() > 0 ? dims : Eigen::Vector3i::Zero(), grid.channels);
    const Eigen::Vector3d center = dims.minCoeff() > 0 ? box.center() : Eigen::Vector3d::Zero();
    grid.matrixToWorld = imageToWorld * Eigen::Affine3d(Eigen::Translation3d(center)).matrix();
    return grid;
}

std::shared_ptr<GlDenseDeformation> getOrReplaceDeformation(std::shared_ptr<GlDenseDeformation> current,
                                                            const ImageDescriptorWorld& grid)
{
    if (grid.numberOfElements() == 0)
        return nullptr;
    // A displacement is three floats whatever the grid came from (often the deformed image).
    ImageDescriptorWorld layout = grid;
    layout.pixelType = PixelType::Float;
    layout.channels = 3;
    layout.shift = 0.0;
    layout.scale = 1.0;
    if (current && isPixelBufferCompatible(current->displacementField().descriptor(), layout))
    {
        // The host's images keep their voxel size with their elements: a new voxel size takes a
        // displacement image of its own, while the field, and so its attachment, stays.
        const ImageDescriptor kept = current->displacementField().descriptor();
        if (kept.spacing != layout.spacing || kept.isMetric != layout.isMetric)
            current->setDisplacement(std::make_shared<SharedImage>(layout));
    }
    else
        current = std::make_shared<GlDenseDeformation>(layout);
    current->displacementField().setMatrix(layout.matrixToWorld.inverse());
    return current;
}

bool runASCDeformationCPU(const DeformationData& data, GlDenseDeformation& field, Progress* progress)
{
    SharedImage& image = field.displacementField();
    auto* values = dynamic_cast<TypedImage<float>*>(image.mem());
    if (!values || values->descriptor().channels != 3 || !values->data())
        return true;
    const ImageDescriptorWorld grid = image.descriptorWorld();
    const Eigen::Matrix4f pixelToWorld = voxelMatrices(grid).pixelToWorld.cast<float>();
    const Groups groups = groupRecords(data);
    const long nx = grid.width, ny = grid.height, nz = grid.slices;
    float* out = values->pointer();

    // A fine grid takes minutes: its rows are reported as they are done, each a chance to stop.
    const long rows = ny * nz;
    Progress::Task task(progress, int(std::min(rows, maxFillSteps)), "Filling the displacement field");
    const bool filled = parallelForReporting(rows, task, [&](long row) {
        const long z = row / ny, y = row % ny;
        float* voxel = out + std::size_t(row * nx) * 3;
        for (long x = 0; x < nx; ++x, voxel += 3)
        {
            const Eigen::Vector3f w = (pixelToWorld * Eigen::Vector4f(float(x), float(y), float(z), 1.0f)).head<3>();
            const Eigen::Vector3f u = displacementAt(groups, w);
            voxel[0] = u.x();
            voxel[1] = u.y();
            voxel[2] = u.z();
        }
    });
    if (!filled)
        return false;
    image.setDirtyMem();
    return true;
}

bool runASCDeformationShader(const DeformationData& data, GL::ProgramCache& cache, GlDenseDeformation& field,
                             Progress* progress, bool* canceled)
{
    const std::size_t m = data.matrices.size();
    // The matrices, the double texture-to-world matrix (two components per double) and the
    // record count are the fragment stage's uniforms.
    const std::size_t components = 16 * m + 32 + 1;
    if (m == 0 || components > std::size_t(std::max(GL::maxFragmentUniformComponents(), 0)))
        return false;
    const std::shared_ptr<GL::Program> program = cache.get({}, "#define NUM_STRUCTURES " + std::to_string(m));
    if (!program)
        return false;
    SharedImage& image = field.displacementField();
    const std::shared_ptr<GlImage> texture = image.gl();
    if (!texture || !texture->texture())
        return false;
    const auto& imageProgram = dynamic_cast<const GL::ImageProgram&>(*program);

    GL::ShaderStorageBuffer points(GL::BufferUsage::StaticDraw);
    GL::ShaderStorageBuffer displacements(GL::BufferUsage::StaticDraw);
    const std::size_t bytes = data.size() * sizeof(Eigen::Vector4f);
    for (auto [buffer, source] : {std::pair(&points, data.keypoints.data()), std::pair(&displacements, data.displacements.data())})
    {
        buffer->bind();
        buffer->allocate(bytes);
        if (bytes > 0)
            buffer->upload(source, bytes);
    }

    program->enable();
    program->setArgument("u_bufferSize", int(data.size()));
    program->setArgument("u_textureToWorldMatrix", voxelMatrices(image.descriptorWorld()).textureToWorld);
    program->setArgument("u_matrices", data.matrices);
    points.bindToBlock(*program, "Input0");
    displacements.bindToBlock(*program, "Input1");
    // A fine grid takes minutes where the GL is drawn in software: for a sink its slices go in
    // slabs, each reported once drawn and a chance to stop.
    GL::Texture3D& target = *texture->texture();
    const int slices = target.size().z();
    Progress::Task task(progress, progress ? std::min(slices, int(maxFillSteps)) : 1, "Filling the displacement field");
    bool computed = true;
    for (int step = 0; computed && step < task.steps(); ++step)
    {
        if (task.wasCanceled())
        {
            if (canceled)
                *canceled = true;
            computed = false;
            break;
        }
        const int first = int(std::int64_t(slices) * step / task.steps());
        const int last = int(std::int64_t(slices) * (step + 1) / task.steps());
        const Eigen::Vector3i size(target.size().x(), target.size().y(), last - first);
        computed = imageProgram.compute(target, {Eigen::Vector3i(0, 0, first), size});
        if (progress)
            GL::Context::current()->finish();
        task.setCurrentStep(step + 1);
    }
    program->disable();
    points.unbindFromBlock();
    displacements.unbindFromBlock();
    if (computed)
        image.setDirtyGl();
    points.unbind();
    points.release();
    displacements.release();
    return computed;
}
}    // namespace Revududu::ASCDeformationField
