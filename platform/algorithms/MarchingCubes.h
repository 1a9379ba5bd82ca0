#pragma once

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace Revududu
{
class Mesh;

/// The iso-surface of a scalar field on a grid by marching cubes (MarchingCubesTable): one
/// vertex per crossed grid edge, placed by linear interpolation and shared by every triangle
/// of that edge, so the mesh is closed wherever the level set is closed within the grid.
///
/// `values` holds one value per grid point, x fastest, then y, then z. The object is where the
/// values lie above `isoValue` (or below it when `objectAbove` is false); a value equal to the
/// iso-value, and NaN, count as outside. Vertices are mapped by `indexToWorld` (grid index to
/// world millimetres); the mesh's matrix is the identity. Triangles are wound counter-clockwise
/// seen from outside the object in world, whatever the handedness of `indexToWorld`: normals
/// point outward and a closed mesh encloses a positive volume. Every surface made from voxels
/// comes from here or, for label maps, from classSurfaces (LabelSurfaces.h) on the same table,
/// so that this holds for all of them. Null when nothing crosses the iso-value or the values do
/// not match the dimensions.
std::unique_ptr<Mesh> extractIsosurface(const std::vector<double>& values, const Eigen::Vector3i& dimensions,
                                        double isoValue, bool objectAbove, const Eigen::Matrix4d& indexToWorld);
}    // namespace Revududu
