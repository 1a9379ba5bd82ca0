#pragma once

#include "platform/core/AlignedBox.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace Revududu
{
class Mesh;

/// Where lines parallel to the x axis of a grid cross the surface of a triangle mesh: the core
/// of scan conversion (filling between crossings by parity gives the inside of a closed mesh).
///
/// The mesh's triangles are mapped into the grid's voxel-index space once; a line is named by
/// its (y, z) index coordinates, which need not be integers. A line that passes exactly through
/// an edge or a vertex counts each crossing once: a triangle claims a point on its projected
/// boundary only by a fixed rule on the edge direction (the top-left rule of rasterisation,
/// in the y-z plane), and the edge tests of two triangles sharing an edge use the endpoints in
/// one canonical order, so the two see the same number. A line touching a fold of the surface
/// crosses it twice or not at all. Triangles whose projection has no area are skipped, as are
/// triangles with a non-finite corner.
class MeshRowCrossings
{
public:
    /// `meshToIndex` maps the mesh's local coordinates to the grid's voxel indices.
    MeshRowCrossings(const Mesh& mesh, const Eigen::Matrix4d& meshToIndex);

    /// The x index coordinates of every crossing of the line through (·, y, z), ascending.
    void crossings(double y, double z, std::vector<double>& xs) const;

    /// The box of the mapped triangles' corners, in index coordinates; invalid without a
    /// triangle.
    const Geometry::AlignedBox& bounds() const { return m_bounds; }
    /// The number of triangles taking part (those of non-zero projected area).
    int triangleCount() const { return int(m_triangles.size()); }

private:
    struct Triangle
    {
        Eigen::Vector3d corners[3];
        Eigen::Vector2d lowYZ;
        Eigen::Vector2d highYZ;
        double orientation;    ///< +1 or −1: the sign of the projected area
    };

    bool claims(const Triangle& triangle, const Eigen::Vector2d& point, double& x) const;
    void buildCells();

    std::vector<Triangle> m_triangles;
    Geometry::AlignedBox m_bounds;
    // A uniform grid of cells over the y-z box; each cell lists the triangles whose projected
    // box meets it (compressed rows: cell c owns m_cellTriangles[m_cellStart[c] .. [c + 1]).
    Eigen::Vector2d m_cellOrigin = Eigen::Vector2d::Zero();
    double m_cellSize = 1.0;
    Eigen::Vector2i m_cellCounts = Eigen::Vector2i::Zero();
    std::vector<std::uint32_t> m_cellStart;
    std::vector<std::uint32_t> m_cellTriangles;
};
}    // namespace Revududu
