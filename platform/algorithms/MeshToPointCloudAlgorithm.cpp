/*
 * Scatters random points over a mesh in two passes. The first moves each face's corners to world
 * space and keeps a running sum of the face areas. The second draws a position along that sum,
 * finds its face by binary search and picks a point inside that face. compute() leaves the cloud
 * in m_output, and takeOutput() moves it out.
 */
#include "platform/algorithms/MeshToPointCloudAlgorithm.h"

#include "platform/core/Log.h"
#include "platform/core/Pcg64Engine.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
constexpr const char* meshToPointCloudLogCategory = "MeshToPointCloudAlgorithm";
constexpr std::uint64_t seed = 0;

// A uniform double in [0, 1) from the top 53 bits of a draw.
double uniform(Random::Pcg64Engine& engine)
{
    return double(engine() >> 11) * 0x1.0p-53;
}
}    // namespace

MeshToPointCloudAlgorithm::MeshToPointCloudAlgorithm(Mesh& mesh)
    : m_mesh(mesh)
{
}

MeshToPointCloudAlgorithm::~MeshToPointCloudAlgorithm() = default;

void MeshToPointCloudAlgorithm::compute()
{
    // Dropped before the checks, so a rejected run cannot hand out the cloud of an earlier one.
    m_output.reset();
    if (mode.value() != 1)
    {
        Log::error(meshToPointCloudLogCategory, "Unsupported sampling mode " + std::to_string(mode.value()));
        setStatus(Error);
        return;
    }
    if (!std::isfinite(density.value()) || density.value() < 0.0)
    {
        Log::error(meshToPointCloudLogCategory, "The sampling density must be a finite number of at least 0");
        setStatus(Error);
        return;
    }

    const Eigen::Matrix4d toWorld = m_mesh.matrixToWorld();
    std::vector<Eigen::Vector3d> corners;
    corners.reserve(std::size_t(m_mesh.numberOfFaces()) * 3);
    std::vector<double> cumulativeArea;
    cumulativeArea.reserve(std::size_t(m_mesh.numberOfFaces()));
    double total = 0.0;
    for (int f = 0; f < m_mesh.numberOfFaces(); ++f)
    {
        for (std::uint32_t v : m_mesh.faceVertices(f))
            corners.push_back((toWorld * m_mesh.vertex(int(v)).homogeneous()).head<3>());
        // The face just added; corners must hold exactly three entries per face, since the
        // sampling below finds face f at 3 * f.
        const Eigen::Vector3d* c = &corners[corners.size() - 3];
        total += 0.5 * (c[1] - c[0]).cross(c[2] - c[0]).norm();
        cumulativeArea.push_back(total);
    }

    const double wanted = std::round(total * density.value());
    std::vector<Eigen::Vector3d> points;
    // A NaN area fails the first test just as zero does; the cloud then stays empty.
    if (total > 0.0 && std::isfinite(wanted))
    {
        points.reserve(std::size_t(wanted));
        Random::Pcg64Engine engine(seed);
        for (double n = 0; n < wanted; ++n)
        {
            // With areas 1 and 3 the sums are 1 and 4: 0.8 picks face 0, 1.0 picks face 1. The
            // clamp covers a product rounded up to total.
            const double at = uniform(engine) * total;
            // A face of no area has the same cumulative value as the one before: never chosen.
            const std::size_t f = std::min(std::size_t(std::upper_bound(cumulativeArea.begin(), cumulativeArea.end(), at) -
                                                       cumulativeArea.begin()),
                                           cumulativeArea.size() - 1);
            // The area within fraction s of the way from c[0] grows as s², so the root keeps
            // points from crowding there: a draw of 0.25 gives s = 0.5.
            const double s = std::sqrt(uniform(engine));
            const double r = uniform(engine);
            const Eigen::Vector3d* c = &corners[3 * f];
            points.push_back((1.0 - s) * c[0] + s * (1.0 - r) * c[1] + s * r * c[2]);
        }
    }
    m_output = std::make_unique<PointCloud>(std::move(points), 0, 0, m_mesh.name());
    setStatus(Success);
}

OwningDataList MeshToPointCloudAlgorithm::takeOutput()
{
    OwningDataList list;
    if (m_output)
        list.add(std::move(m_output));
    return list;
}
}    // namespace Revududu
