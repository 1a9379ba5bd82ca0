#include "platform/algorithms/MeshRayParity.h"

#include <Eigen/LU>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace Revududu
{
namespace
{
// A face projected onto the (y, z) plane of voxel space, with the depth x of its corners.
struct ProjectedFace
{
    std::array<Eigen::Vector2d, 3> corners;
    std::array<double, 3> depth;
    double area;    // twice the signed projected area
};

bool lexicographicLess(const Eigen::Vector2d& a, const Eigen::Vector2d& b)
{
    return std::tie(a.x(), a.y()) < std::tie(b.x(), b.y());
}

// Orientation of q against the edge from `from` to `to`, computed with the endpoints in a fixed
// order so that the two faces sharing an edge get bit-identical values of opposite sign.
double edgeFunction(const Eigen::Vector2d& from, const Eigen::Vector2d& to, const Eigen::Vector2d& q)
{
    const bool swapped = lexicographicLess(to, from);
    const Eigen::Vector2d& p0 = swapped ? to : from;
    const Eigen::Vector2d& p1 = swapped ? from : to;
    const double value = (p1.x() - p0.x()) * (q.y() - p0.y()) - (p1.y() - p0.y()) * (q.x() - p0.x());
    return swapped ? -value : value;
}

// Of the two faces on either side of an edge, the one to whose counter-clockwise boundary the
// edge runs in this direction owns the points on it.
bool ownsEdge(const Eigen::Vector2d& direction)
{
    return direction.y() < 0.0 || (direction.y() == 0.0 && direction.x() > 0.0);
}

// The depth at which the row through q crosses the face, when it does.
bool crossing(const ProjectedFace& face, const Eigen::Vector2d& q, double& depth)
{
    const double orientation = face.area > 0.0 ? 1.0 : -1.0;
    std::array<double, 3> weights{};
    for (int k = 0; k < 3; ++k)
    {
        const Eigen::Vector2d& from = face.corners[std::size_t(k)];
        const Eigen::Vector2d& to = face.corners[std::size_t((k + 1) % 3)];
        const double w = orientation * edgeFunction(from, to, q);
        if (w < 0.0 || (w == 0.0 && !ownsEdge(orientation * (to - from))))
            return false;
        // The weight of an edge's function belongs to the corner opposite to it.
        weights[std::size_t((k + 2) % 3)] = w;
    }
    const double total = weights[0] + weights[1] + weights[2];
    if (!(total > 0.0))
        return false;
    depth = (weights[0] * face.depth[0] + weights[1] * face.depth[1] + weights[2] * face.depth[2]) / total;
    return true;
}
}    // namespace

std::vector<std::uint8_t> insideVoxels(const TriangleSurface& surface, const Eigen::Vector3i& dims,
                                       const Eigen::Matrix4d& pixelToWorld)
{
    const int width = std::max(dims.x(), 0);
    const int height = std::max(dims.y(), 0);
    const int slices = std::max(dims.z(), 0);
    std::vector<std::uint8_t> inside(std::size_t(width) * std::size_t(height) * std::size_t(slices), 0);
    if (inside.empty())
        return inside;

    const std::vector<Eigen::Vector3d> voxel = TriangleSurface::transformed(surface.vertices, pixelToWorld.inverse());
    std::vector<ProjectedFace> faces;
    std::vector<std::vector<int>> facesOfSlice(std::size_t(slices), std::vector<int>{});
    for (const Mesh::Face& f : surface.faces)
    {
        ProjectedFace face;
        for (int k = 0; k < 3; ++k)
        {
            const Eigen::Vector3d& p = voxel[f[std::size_t(k)]];
            face.corners[std::size_t(k)] = {p.y(), p.z()};
            face.depth[std::size_t(k)] = p.x();
        }
        face.area = edgeFunction(face.corners[0], face.corners[1], face.corners[2]);
        // A face seen edge-on is crossed by no row; its neighbours account for the surface.
        if (!(face.area != 0.0) || !std::isfinite(face.area))
            continue;
        const double zMin = std::min({face.corners[0].y(), face.corners[1].y(), face.corners[2].y()});
        const double zMax = std::max({face.corners[0].y(), face.corners[1].y(), face.corners[2].y()});
        const int first = std::max(0, int(std::ceil(std::max(zMin, -1.0))));
        const int last = std::min(slices - 1, int(std::floor(std::min(zMax, double(slices)))));
        const int index = int(faces.size());
        faces.push_back(face);
        for (int z = first; z <= last; ++z)
            facesOfSlice[std::size_t(z)].push_back(index);
    }

#pragma omp parallel for schedule(dynamic)
    for (int z = 0; z < slices; ++z)
    {
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(height));
        for (int index : facesOfSlice[std::size_t(z)])
        {
            const ProjectedFace& face = faces[std::size_t(index)];
            const double yMin = std::min({face.corners[0].x(), face.corners[1].x(), face.corners[2].x()});
            const double yMax = std::max({face.corners[0].x(), face.corners[1].x(), face.corners[2].x()});
            const int first = std::max(0, int(std::ceil(std::max(yMin, -1.0))));
            const int last = std::min(height - 1, int(std::floor(std::min(yMax, double(height)))));
            for (int y = first; y <= last; ++y)
            {
                double depth = 0.0;
                if (crossing(face, Eigen::Vector2d(y, z), depth))
                    rows[std::size_t(y)].push_back(depth);
            }
        }
        for (int y = 0; y < height; ++y)
        {
            std::vector<double>& depths = rows[std::size_t(y)];
            std::sort(depths.begin(), depths.end());
            std::uint8_t* row = inside.data() + (std::size_t(z) * std::size_t(height) + std::size_t(y)) * std::size_t(width);
            std::size_t passed = 0;
            for (int x = 0; x < width; ++x)
            {
                while (passed < depths.size() && depths[passed] < double(x))
                    ++passed;
                row[x] = std::uint8_t(passed % 2);
            }
        }
    }
    return inside;
}
}    // namespace Revududu
