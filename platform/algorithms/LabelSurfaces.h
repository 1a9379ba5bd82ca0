#pragma once

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Revududu
{
class Mesh;

/// A label map as its surfaces see it: a byte code per voxel, and the class of each code, 1 to
/// `classCount` for the labels whose surfaces are wanted and 0 for every other value. Voxels of
/// one code are of one class; voxels of one class may have different codes (a byte map's own
/// values serve as codes, so reading it is a copy). The map is taken to be surrounded by voxels
/// of the code `outside`, of class 0, so that a label touching its border closes there.
struct LabelCodes
{
    Eigen::Vector3i dimensions = Eigen::Vector3i::Zero();
    int classCount = 0;
    std::array<std::uint8_t, 256> classOfCode{};
    std::uint8_t outside = 0;
    /// Writes the codes of slice z, row y at `out + y · stride`. Called from several threads at
    /// once, each slice possibly more than once.
    std::function<void(int z, std::uint8_t* out, std::size_t stride)> codesOfSlice;
};

/// The surface of every class of a label map at once: mesh k − 1 is that of class k (the 0.5
/// level of its indicator by marching cubes, MarchingCubesTable), or null when no voxel holds it.
/// Every vertex lies half way between the centres of a voxel of the class and one of another
/// class, and is shared by all triangles around it, so a surface is closed; triangles are wound
/// counter-clockwise seen from outside in world, whatever the handedness of `indexToWorld` (voxel
/// index to world millimetres; an affine map). Meshes have the identity matrix.
///
/// The map is read a few slices at a time, twice, and each walk serves all classes: a map most of
/// whose voxels belong to some label costs about as much as one of a single label. Slices of large
/// maps are shared among threads; the order and numbering of vertices and faces depend on the map
/// alone, never on the number of threads.
std::vector<std::unique_ptr<Mesh>> classSurfaces(const LabelCodes& map, const Eigen::Matrix4d& indexToWorld);
}    // namespace Revududu
