#pragma once

#include "platform/algorithms/TriangleSurface.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace Revududu
{
/// Which voxel centres of a grid lie inside a closed surface, by ray parity: along each grid
/// row a ray meets the surface an odd number of times before an inside voxel.
///
/// Rows run along the grid's x axis, so the test works in voxel coordinates, where any affine
/// grid (rotated, anisotropic) becomes a plain lattice. A ray through an edge or a corner is
/// counted once where two faces meet and twice (or not at all) where it only grazes the
/// surface: each edge belongs to exactly one side, decided by the same exactly-computed
/// orientation from both faces that share it. For a surface that is not closed the answer is
/// whatever the parity gives.
///
/// `dims` is the grid size and `pixelToWorld` maps voxel indices (x, y, z, 1) to world; the
/// result has one entry per voxel (1 inside, 0 outside), x running fastest.
std::vector<std::uint8_t> insideVoxels(const TriangleSurface& surface, const Eigen::Vector3i& dims,
                                       const Eigen::Matrix4d& pixelToWorld);
}    // namespace Revududu
