#include "platform/algorithms/MarchingCubes.h"

#include "platform/algorithms/MarchingCubesTable.h"
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Revududu
{
namespace
{
/// The vertex of each crossed grid edge in the two planes of grid points that bound the layer
/// of cells being marched, and of the edges between them; -1 for an edge without a vertex yet.
class EdgeVertices
{
public:
    EdgeVertices(int width, int height)
        : m_width(width)
        , m_planeSize(std::size_t(width) * std::size_t(height))
        , m_inPlane{std::vector<int>(2 * m_planeSize, -1), std::vector<int>(2 * m_planeSize, -1)}
        , m_across(m_planeSize, -1)
    {
    }

    /// Moves on to the layer of cells above plane z: plane z + 1 starts empty.
    void startLayer(int z)
    {
        std::fill(m_inPlane[std::size_t((z + 1) & 1)].begin(), m_inPlane[std::size_t((z + 1) & 1)].end(), -1);
        std::fill(m_across.begin(), m_across.end(), -1);
    }

    /// The slot of the edge along `axis` starting at grid point (x, y, z).
    int& slot(int x, int y, int z, int axis)
    {
        const std::size_t point = std::size_t(y) * std::size_t(m_width) + std::size_t(x);
        if (axis == 2)
            return m_across[point];
        return m_inPlane[std::size_t(z & 1)][2 * point + std::size_t(axis)];
    }

private:
    int m_width;
    std::size_t m_planeSize;
    std::vector<int> m_inPlane[2];
    std::vector<int> m_across;
};
}    // namespace

std::unique_ptr<Mesh> extractIsosurface(const std::vector<double>& values, const Eigen::Vector3i& dimensions,
                                        double isoValue, bool objectAbove, const Eigen::Matrix4d& indexToWorld)
{
    const int w = dimensions.x(), h = dimensions.y(), d = dimensions.z();
    if (w < 2 || h < 2 || d < 2 || values.size() != std::size_t(w) * std::size_t(h) * std::size_t(d))
        return nullptr;
    const std::size_t strideY = std::size_t(w), strideZ = std::size_t(w) * std::size_t(h);
    std::vector<unsigned char> inside(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        inside[i] = objectAbove ? values[i] > isoValue : values[i] < isoValue;
    const std::size_t cornerOffset[8] = {0, 1, strideY, strideY + 1, strideZ, strideZ + 1, strideZ + strideY,
                                         strideZ + strideY + 1};

    // The table winds triangles counter-clockwise seen from outside in index space; a grid whose
    // voxel-to-world mapping mirrors (a negative determinant, as in images stored in radiological
    // order) turns that winding inside out in world, so its triangles are wound the other way.
    const bool mirrored = indexToWorld.topLeftCorner<3, 3>().determinant() < 0.0;
    const std::size_t second = mirrored ? 2 : 1, third = mirrored ? 1 : 2;

    auto mesh = std::make_unique<Mesh>();
    EdgeVertices edgeVertices(w, h);
    auto vertexOn = [&](int x, int y, int z, int edge) {
        const int c0 = MarchingCubesTable::edgeCorners[std::size_t(edge)][0];
        const int c1 = MarchingCubesTable::edgeCorners[std::size_t(edge)][1];
        const int px = x + (c0 & 1), py = y + ((c0 >> 1) & 1), pz = z + ((c0 >> 2) & 1);
        const int axis = edge / 4;
        int& slot = edgeVertices.slot(px, py, pz, axis);
        if (slot < 0)
        {
            const std::size_t base = std::size_t(pz) * strideZ + std::size_t(py) * strideY + std::size_t(px);
            const double v0 = values[base];
            const double v1 = values[base + cornerOffset[c1] - cornerOffset[c0]];
            double t = (isoValue - v0) / (v1 - v0);
            t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.5;
            Eigen::Vector4d p(px, py, pz, 1.0);
            p[axis] += t;
            slot = mesh->addVertex((indexToWorld * p).hnormalized());
        }
        return std::uint32_t(slot);
    };

    mesh->beginUpdate();
    for (int z = 0; z + 1 < d; ++z)
    {
        edgeVertices.startLayer(z);
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
            {
                const std::size_t base = std::size_t(z) * strideZ + std::size_t(y) * strideY + std::size_t(x);
                int cubeCase = 0;
                for (int k = 0; k < 8; ++k)
                    cubeCase |= inside[base + cornerOffset[k]] << k;
                if (cubeCase == 0 || cubeCase == 255)
                    continue;
                for (const auto& triangle : MarchingCubesTable::triangles(cubeCase))
                    mesh->addFace({vertexOn(x, y, z, triangle[0]), vertexOn(x, y, z, triangle[second]),
                                   vertexOn(x, y, z, triangle[third])});
            }
    }
    mesh->endUpdate();
    if (mesh->numberOfFaces() == 0)
        return nullptr;
    return mesh;
}
}    // namespace Revududu
