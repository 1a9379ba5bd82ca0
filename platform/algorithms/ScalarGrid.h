#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <vector>

namespace Revududu
{
/// Float values at the voxel centres of a grid placed in world: an image level, a distance
/// volume. x runs fastest, then y, then z. Unlike SampledVolume, which reaches half a voxel
/// beyond the outermost centres, it has values only within the box of voxel centres: a
/// registration counts as overlap only what both images really cover.
struct ScalarGrid
{
    Eigen::Vector3i dims = Eigen::Vector3i::Zero();
    /// Voxel indices (x, y, z, 1) to world mm.
    Eigen::Matrix4d pixelToWorld = Eigen::Matrix4d::Identity();
    std::vector<float> values;

    std::size_t voxelCount() const { return values.size(); }
    /// The mean voxel size in mm.
    double spacing() const;
    /// The trilinear value at a voxel position; false when the position lies outside the
    /// box of voxel centres (or is not a number). Along an axis of one voxel the grid is a
    /// slab one voxel thick.
    bool sample(const Eigen::Vector3d& voxel, float& value) const;
    /// This grid sampled at every voxel centre of `grid`, each mapped into this grid's voxel
    /// positions by `gridToThis`: `values` gets the samples and `inside` 1 where the sample
    /// lies inside this grid (0 and value 0 elsewhere). Returns the inside count.
    std::size_t resample(const ScalarGrid& grid, const Eigen::Matrix4d& gridToThis, std::vector<float>& values,
                         std::vector<float>& inside) const;
};
}    // namespace Revududu
