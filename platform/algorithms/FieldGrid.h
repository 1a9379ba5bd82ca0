#pragma once

#include <Eigen/Core>

#include <cstddef>

namespace Revududu
{
/// A grid placed in world: voxel count per axis and the map from voxel index to world mm.
struct FieldGrid
{
    Eigen::Vector3i dims = Eigen::Vector3i::Zero();
    Eigen::Matrix4d pixelToWorld = Eigen::Matrix4d::Identity();

    std::size_t voxels() const { return std::size_t(dims.cast<std::ptrdiff_t>().prod()); }
    /// Voxel size along each axis in mm.
    Eigen::Vector3d spacing() const { return pixelToWorld.topLeftCorner<3, 3>().colwise().norm(); }
    /// The same extent and pose with the voxel count along each axis divided by `factor`
    /// (rounded up, at least one voxel).
    FieldGrid coarsened(int factor) const;
};
}    // namespace Revududu
