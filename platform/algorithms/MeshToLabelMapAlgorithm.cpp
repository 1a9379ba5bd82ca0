#include "platform/algorithms/MeshToLabelMapAlgorithm.h"

#include "platform/algorithms/MeshRowCrossings.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
constexpr const char* meshToLabelMapLogCategory = "MeshToLabelMapAlgorithm";

/// A box of voxels of a lattice: indices `first` to `last`, both included.
struct VoxelRange
{
    Eigen::Array3i first;
    Eigen::Array3i last;
    Eigen::Vector3i dimensions() const { return (last - first + 1).matrix(); }
};

/// The lattice voxels of `frame` around `box` (index coordinates), one more on every side
/// where the frame goes on; a single voxel when the box misses the frame or is invalid.
VoxelRange cropAround(const Geometry::AlignedBox& box, const ImageDescriptor& frame)
{
    const Eigen::Array3i top = frame.dimensions().array().max(1) - 1;
    if (!box.isValid())
        return {Eigen::Array3i::Zero(), Eigen::Array3i::Zero()};
    const Eigen::Array3d low = box.min().array().floor() - 1.0;
    const Eigen::Array3d high = box.max().array().ceil() + 1.0;
    VoxelRange range;
    range.first = low.max(0.0).min(top.cast<double>()).cast<int>();
    range.last = high.max(range.first.cast<double>()).min(top.cast<double>()).cast<int>();
    return range;
}

/// The grid of `range` within the lattice of `frame`: same spacing and axes, placed so that its
/// voxel i is the frame's voxel first + i.
ImageDescriptorWorld subGrid(const ImageDescriptorWorld& frame, const VoxelRange& range)
{
    ImageDescriptor descriptor(PixelType::UnsignedByte, range.dimensions(), 1);
    descriptor.setSpacing(frame.spacing, frame.isMetric);
    ImageDescriptorWorld grid(descriptor, Eigen::Matrix4d::Identity());
    // pixelToWorld(grid) = pixelToWorld(frame) · T(first); solve for the grid's matrix to world.
    const Eigen::Matrix4d subToFrame = Eigen::Affine3d(Eigen::Translation3d(range.first.cast<double>().matrix())).matrix();
    grid.matrixToWorld = frame.pixelToWorldMatrix() * subToFrame * grid.pixelToWorldMatrix().inverse();
    return grid;
}

/// World axes, 1 mm, centred on the box and covering it with a voxel to spare on every side.
ImageDescriptorWorld worldGrid(const Geometry::AlignedBox& worldBox)
{
    const Eigen::Vector3i dims = (worldBox.extent().array().ceil() + 3.0).cast<int>().matrix();
    ImageDescriptor descriptor(PixelType::UnsignedByte, dims, 1);
    descriptor.setSpacing(Eigen::Vector3d::Ones(), true);
    return {descriptor, Eigen::Affine3d(Eigen::Translation3d(worldBox.center())).matrix()};
}

/// Whether every vertex, and the mesh's placement in the world, are finite numbers: the row
/// crossings and the grid sizes are computed from them.
bool isFinite(const Mesh& mesh)
{
    if (!mesh.matrixToWorld().allFinite())
        return false;
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        if (!mesh.vertex(i).allFinite())
            return false;
    return true;
}

/// 1 at every voxel of `image` (voxel i lying at index first + i of the lattice the crossings
/// were computed in) inside the surface.
void fillByParity(const MeshRowCrossings& surface, const Eigen::Array3i& first, TypedImage<unsigned char>& image)
{
    const ImageDescriptor& d = image.descriptor();
    unsigned char* voxels = image.pointer();
#pragma omp parallel
    {
        std::vector<double> xs;
#pragma omp for schedule(dynamic, 4)
        for (int row = 0; row < d.height * d.slices; ++row)
        {
            const int y = row % d.height, z = row / d.height;
            surface.crossings(first.y() + y, first.z() + z, xs);
            unsigned char* line = voxels + std::ptrdiff_t(row) * d.width;
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
            {
                // Voxel centres from the entering crossing (included) to the leaving one.
                const double from = std::ceil(xs[k]) - first.x();
                const double to = std::ceil(xs[k + 1]) - first.x();
                const int begin = int(std::clamp(from, 0.0, double(d.width)));
                const int end = int(std::clamp(to, 0.0, double(d.width)));
                std::fill(line + begin, line + std::max(begin, end), (unsigned char)1);
            }
        }
    }
}
}    // namespace

MeshToLabelMapAlgorithm::MeshToLabelMapAlgorithm(Mesh* mesh, SharedImageSet* reference)
    : m_mesh(mesh)
    , m_reference(reference)
{
}

MeshToLabelMapAlgorithm::~MeshToLabelMapAlgorithm() = default;

void MeshToLabelMapAlgorithm::compute()
{
    m_output.reset();
    setStatus(Error);
    if (!m_mesh)
    {
        Log::log(Log::Error, meshToLabelMapLogCategory, "No mesh to convert");
        return;
    }
    if (!isFinite(*m_mesh))
    {
        Log::log(Log::Error, meshToLabelMapLogCategory, "The mesh has vertices that are not finite numbers");
        return;
    }
    ImageDescriptorWorld grid;
    Eigen::Array3i first = Eigen::Array3i::Zero();
    Eigen::Matrix4d meshToIndex;
    std::unique_ptr<MeshRowCrossings> surface;
    if (m_reference)
    {
        const SharedImage* frame = m_reference->get(-1);
        if (!frame)
        {
            Log::log(Log::Error, meshToLabelMapLogCategory, "The reference image set holds no image");
            return;
        }
        const ImageDescriptorWorld lattice = frame->descriptorWorld();
        meshToIndex = lattice.worldToPixelMatrix() * m_mesh->matrixToWorld();
        surface = std::make_unique<MeshRowCrossings>(*m_mesh, meshToIndex);
        const VoxelRange range = cropAround(surface->bounds(), lattice);
        grid = subGrid(lattice, range);
        first = range.first;
    }
    else
    {
        if (m_mesh->numberOfFaces() == 0)
        {
            Log::log(Log::Error, meshToLabelMapLogCategory, "The mesh has no faces");
            return;
        }
        grid = worldGrid(m_mesh->bounds());
        meshToIndex = grid.worldToPixelMatrix() * m_mesh->matrixToWorld();
        surface = std::make_unique<MeshRowCrossings>(*m_mesh, meshToIndex);
    }

    auto labels = std::make_shared<TypedImage<unsigned char>>(grid);
    fillByParity(*surface, first, *labels);
    m_output = std::make_unique<SharedImageSet>();
    m_output->setModality(Modality::Label);
    m_output->add(std::make_shared<SharedImage>(std::move(labels), grid.matrixToWorld.inverse()));
    setStatus(Success);
}

OwningDataList MeshToLabelMapAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
