#pragma once

#include <Eigen/Core>

#include <cstddef>

namespace Revududu
{
/// A box of voxels of a grid: `size` voxels along each axis from voxel `first` on. An
/// assignment restricted to a region evaluates and writes only its voxels.
struct VoxelRegion
{
    Eigen::Vector3i first = Eigen::Vector3i::Zero();
    Eigen::Vector3i size = Eigen::Vector3i::Zero();

    /// Every voxel of a grid of `dimensions`.
    static VoxelRegion whole(const Eigen::Vector3i& dimensions) { return {Eigen::Vector3i::Zero(), dimensions}; }

    bool isEmpty() const { return (size.array() <= 0).any(); }
    std::size_t voxels() const
    {
        return isEmpty() ? 0 : std::size_t(size.x()) * std::size_t(size.y()) * std::size_t(size.z());
    }
    /// Whether the region lies within a grid of `dimensions`.
    bool fitsIn(const Eigen::Vector3i& dimensions) const
    {
        return (first.array() >= 0).all() && (size.array() >= 0).all() &&
               ((first + size).array() <= dimensions.array()).all();
    }
    /// Whether the region is the whole of a grid of `dimensions`.
    bool isWhole(const Eigen::Vector3i& dimensions) const { return first.isZero() && size == dimensions; }
};
}    // namespace Revududu
