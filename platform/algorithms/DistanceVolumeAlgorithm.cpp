/*
 * Samples the signed distance of a mesh on a voxel grid and wraps the values as a set of one
 * image. compute() validates the mesh, asks grid() for a layout, either taken from the reference
 * or built around the mesh bounds, and passes its dimensions and matrix to meshSignedDistance().
 * The status starts as Error and turns to Success only once the image is in m_output, so every
 * early return reports failure. takeOutput() moves the result out, once per compute().
 */
#include "platform/algorithms/DistanceVolumeAlgorithm.h"

#include "platform/algorithms/MeshSignedDistance.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>

namespace Revududu
{
namespace
{
constexpr std::string_view distanceVolumeLogCategory = "Algorithms.DistanceVolume";
// Four gigabytes of float voxels; a grid beyond that is a wrong resolution, not a wish.
constexpr double largestGrid = double(1u << 30);

}    // namespace

DistanceVolumeAlgorithm::DistanceVolumeAlgorithm(const Mesh* mesh, const SharedImageSet* reference)
    : m_mesh(mesh)
    , m_reference(reference)
{
}

DistanceVolumeAlgorithm::~DistanceVolumeAlgorithm() = default;

Eigen::Vector3d DistanceVolumeAlgorithm::ownGridVoxels(const Mesh& mesh, double resolution)
{
    // The margin is counted in voxels, so it grows with the resolution: 10 mm of mesh give 16
    // voxels at 1 mm, and (10 + 24) / 4 = 8.5, hence 9 voxels, at 4 mm. A flat mesh still gets 6
    // voxels across its thickness.
    const Eigen::Vector3d extent = mesh.bounds().extent() + Eigen::Vector3d::Constant(2.0 * ownGridMargin * resolution);
    return (extent / resolution).array().ceil().max(1.0);
}

std::optional<ImageDescriptorWorld> DistanceVolumeAlgorithm::grid() const
{
    if (m_reference && !useResolution.value())
    {
        const SharedImage* image = m_reference->get(-1);
        if (!image || image->descriptor().numberOfElements() == 0)
        {
            Log::error(distanceVolumeLogCategory, "The reference image set holds no image to sample on");
            return std::nullopt;
        }
        // Dimensions and pose come from the reference, but the value format is replaced: one float
        // channel with shift 0 and scale 1, whatever the reference stores.
        ImageDescriptorWorld grid = image->descriptorWorld();
        grid.pixelType = PixelType::Float;
        grid.channels = 1;
        grid.shift = 0.0;
        grid.scale = 1.0;
        return grid;
    }

    const double spacing = resolution.value();
    if (!(spacing > 0.0) || !std::isfinite(spacing))
    {
        Log::error(distanceVolumeLogCategory, "The resolution must be a positive number of millimetres");
        return std::nullopt;
    }
    const Geometry::AlignedBox box = m_mesh->bounds();
    const Eigen::Vector3d voxels = ownGridVoxels(*m_mesh, spacing);
    // Tested in double before the cast to int. Each count is at least 1, so a product within the
    // limit also keeps each single count within int. 1024 voxels per axis just pass.
    if (!voxels.allFinite() || voxels.prod() > largestGrid)
    {
        Log::error(distanceVolumeLogCategory, "The grid at this resolution would be too large");
        return std::nullopt;
    }
    ImageDescriptor descriptor(PixelType::Float, voxels.cast<int>(), 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    // A pure translation keeps the grid's axes parallel to the world axes, however the mesh is
    // posed.
    const Eigen::Matrix4d toWorld = Eigen::Affine3d(Eigen::Translation3d(box.center())).matrix();
    return ImageDescriptorWorld(descriptor, toWorld);
}

void DistanceVolumeAlgorithm::compute()
{
    m_output = OwningDataList();
    setStatus(Error);
    if (!m_mesh)
    {
        Log::error(distanceVolumeLogCategory, "There is no mesh to compute the distance of");
        return;
    }
    if (m_mesh->numberOfFaces() == 0)
    {
        Log::error(distanceVolumeLogCategory, "The mesh has no faces");
        return;
    }
    // Checked before grid(), which sizes the own grid from the mesh bounds. The loop ends at the
    // first vertex that is not finite.
    bool finite = m_mesh->matrixToWorld().allFinite();
    for (int i = 0; finite && i < m_mesh->numberOfVertices(); ++i)
        finite = m_mesh->vertex(i).allFinite();
    if (!finite)
    {
        Log::error(distanceVolumeLogCategory, "The mesh has vertices that are not finite numbers");
        return;
    }
    const std::optional<ImageDescriptorWorld> layout = grid();
    if (!layout)
        return;

    // The distance array and the image exist side by side, so the peak is twice the grid's float
    // size. The size limit in grid() covers only the own grid; for a reference grid this handler
    // is what reports a lack of memory.
    try
    {
        const std::vector<float> distance = meshSignedDistance(
            *m_mesh, layout->dimensions(), layout->pixelToWorldMatrix(), std::numeric_limits<double>::infinity(),
            progress());
        // Nothing for a grid of voxels: the user stopped it.
        if (distance.size() != std::size_t(layout->dimensions().cast<std::int64_t>().prod()))
            return;
        auto image = std::make_shared<SharedImage>(*layout);
        // The cast holds because both branches of grid() set the pixel type to Float.
        auto* voxels = static_cast<TypedImage<float>*>(image->mem());
        std::copy(distance.begin(), distance.end(), voxels->pointer());
        image->setDirtyMem();
        auto set = std::make_unique<SharedImageSet>();
        set->add(std::move(image));
        m_output.add(std::move(set));
    }
    catch (const std::bad_alloc&)
    {
        Log::error(distanceVolumeLogCategory, "Not enough memory for the distance volume");
        return;
    }
    setStatus(Success);
}

OwningDataList DistanceVolumeAlgorithm::takeOutput()
{
    return std::move(m_output);
}
}    // namespace Revududu
