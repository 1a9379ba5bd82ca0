#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"

#include "platform/algorithms/MeshRowCrossings.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace Revududu::CT
{
namespace
{
constexpr std::string_view category = "CT.SyntheticCTFromMesh";

// The sub-row offsets within a voxel, in voxels: a 2 × 2 pattern in (y, z).
constexpr double subRowOffset = 0.25;

/// Adds `weight` times the overlap of [from, to] (index x coordinates) with each voxel
/// [i - 0.5, i + 0.5] of a row.
void addInterval(double from, double to, float weight, float* row, int width)
{
    from = std::max(from, -0.5);
    to = std::min(to, width - 0.5);
    if (!(to > from))
        return;
    const int first = int(std::floor(from + 0.5));
    const int last = std::min(int(std::floor(to + 0.5)), width - 1);
    for (int i = first; i <= last; ++i)
    {
        const double overlap = std::min(to, i + 0.5) - std::max(from, i - 0.5);
        if (overlap > 0.0)
            row[i] += weight * float(overlap);
    }
}
}    // namespace

SyntheticCTFromMeshAlgorithm::SyntheticCTFromMeshAlgorithm() = default;
SyntheticCTFromMeshAlgorithm::~SyntheticCTFromMeshAlgorithm() = default;

void SyntheticCTFromMeshAlgorithm::setMesh(Mesh& mesh)
{
    m_mesh = &mesh;
}

void SyntheticCTFromMeshAlgorithm::clearMesh()
{
    m_mesh = nullptr;
    m_volume = ScalarGrid();
}

void SyntheticCTFromMeshAlgorithm::update()
{
    m_volume = ScalarGrid();
    setStatus(Error);
    const auto fail = [](const char* text) { Log::error(category, text); };
    if (!m_mesh)
        return fail("No mesh to make a synthetic CT of");
    const double h = spacing.value();
    if (!(h > 0.0) || !std::isfinite(h) || !(margin.value() >= 0.0))
        return fail("The spacing must be positive and the margin not negative");
    bool finite = m_mesh->matrix().allFinite();
    for (int i = 0; i < m_mesh->numberOfVertices() && finite; ++i)
        finite = m_mesh->vertex(i).allFinite();
    const Geometry::AlignedBox bounds = m_mesh->bounds();
    if (m_mesh->numberOfFaces() == 0 || !finite || !bounds.isValid())
        return fail("The mesh has no faces or vertices that are not finite numbers");

    // Voxel centres on the multiples of the spacing, so that the grid does not shift under a
    // mesh that moves.
    const Eigen::Vector3d low = ((bounds.min().array() - margin.value()) / h).floor() * h;
    const Eigen::Vector3d high = ((bounds.max().array() + margin.value()) / h).ceil() * h;
    const Eigen::Vector3i dims = ((high - low) / h).array().round().cast<int>() + 1;
    Eigen::Matrix4d indexToWorld = Eigen::Matrix4d::Identity();
    indexToWorld.topLeftCorner<3, 3>() *= h;
    indexToWorld.topRightCorner<3, 1>() = low;

    const MeshRowCrossings rows(*m_mesh, indexToWorld.inverse() * m_mesh->matrix());
    ScalarGrid volume;
    volume.dims = dims;
    volume.pixelToWorld = indexToWorld;
    volume.values.assign(std::size_t(dims.prod()), 0.0f);
    const float weight = float(attenuation.value() / 4.0);

#pragma omp parallel for schedule(dynamic, 1)
    for (int k = 0; k < dims.z(); ++k)
    {
        std::vector<double> xs;
        for (int j = 0; j < dims.y(); ++j)
        {
            const std::size_t rowIndex = std::size_t(k) * std::size_t(dims.y()) + std::size_t(j);
            float* row = volume.values.data() + rowIndex * std::size_t(dims.x());
            for (const double dz : {-subRowOffset, subRowOffset})
                for (const double dy : {-subRowOffset, subRowOffset})
                {
                    rows.crossings(j + dy, k + dz, xs);
                    // Crossings pair up into the intervals inside; an odd last one (a surface
                    // that does not close) is left out.
                    for (std::size_t c = 0; c + 1 < xs.size(); c += 2)
                        addInterval(xs[c], xs[c + 1], weight, row, dims.x());
                }
        }
    }
    m_volume = std::move(volume);
    setStatus(Success);
}

std::unique_ptr<SharedImageSet> SyntheticCTFromMeshAlgorithm::volumeImage() const
{
    auto set = std::make_unique<SharedImageSet>();
    if (m_volume.values.empty())
        return set;
    const double h = m_volume.pixelToWorld(0, 0);
    ImageDescriptor descriptor(PixelType::Float, m_volume.dims);
    descriptor.setSpacing(Eigen::Vector3d::Constant(h), true);
    // Image coordinates are centred on the grid: the grid's centre goes to its world position.
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    const Eigen::Vector3d centreIndex = 0.5 * (m_volume.dims.cast<double>() - Eigen::Vector3d::Ones());
    toWorld.topRightCorner<3, 1>() = (m_volume.pixelToWorld * centreIndex.homogeneous()).head<3>();
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, toWorld));
    std::copy(m_volume.values.begin(), m_volume.values.end(), static_cast<float*>(image->mem()->data()));
    set->add(image);
    return set;
}
}    // namespace Revududu::CT
