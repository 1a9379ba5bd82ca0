#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace Revududu
{
class Mesh;

/// A label map reduced to what its surfaces depend on: per voxel the class of its label, 1 to
/// `classCount` for the labels whose surfaces are wanted and 0 for every other value, on the
/// map's grid grown by one voxel on every side. Those border voxels must be of class 0, so that
/// a label touching the map's border closes there.
struct LabelClassGrid
{
    /// Of the grown grid.
    Eigen::Vector3i dimensions = Eigen::Vector3i::Zero();
    /// One per voxel of the grown grid, x fastest, then y, then z.
    std::vector<std::uint8_t> classes;
    int classCount = 0;
};

/// The surface of every class of `grid` at once: mesh k − 1 is that of class k (the 0.5 level of
/// its indicator by marching cubes, MarchingCubesTable), or null when no voxel holds it. Every
/// vertex lies half way between the centres of a voxel of the class and one of another class,
/// and is shared by all triangles around it, so a surface is closed; triangles are wound
/// counter-clockwise seen from outside in world, whatever the handedness of `indexToWorld`
/// (grown grid index to world millimetres; an affine map). Meshes have the identity matrix.
///
/// One pass serves all classes: a grid most of whose voxels belong to some label costs about as
/// much as one of a single label. Slices of large grids are shared among threads; the order and
/// numbering of vertices and faces depend on the grid alone, never on the number of threads.
std::vector<std::unique_ptr<Mesh>> classSurfaces(const LabelClassGrid& grid, const Eigen::Matrix4d& indexToWorld);
}    // namespace Revududu
