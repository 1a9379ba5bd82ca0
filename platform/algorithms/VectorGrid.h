#pragma once

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <vector>

namespace Revududu
{
/// A 3-vector (mm, world axes) at every voxel centre of a grid placed in world, interpolated
/// trilinearly between them; a displacement field. Positions beyond the grid take the value
/// at the nearest border, so the field never jumps.
class VectorGrid
{
public:
    VectorGrid(const Eigen::Vector3i& dims, const Eigen::Matrix4d& pixelToWorld);

    const Eigen::Vector3i& dims() const { return m_dims; }
    const Eigen::Matrix4d& pixelToWorld() const { return m_pixelToWorld; }
    std::size_t voxelCount() const { return std::size_t(m_dims.prod()); }
    /// Three values per voxel, x fastest.
    std::vector<float>& values() { return m_values; }
    const std::vector<float>& values() const { return m_values; }

    /// The eight voxels around a world point and their trilinear weights.
    struct Stencil
    {
        std::array<std::size_t, 8> voxel;
        std::array<double, 8> weight;
    };
    Stencil stencil(const Eigen::Vector3d& world) const;

    Eigen::Vector3d at(const Eigen::Vector3d& world) const;
    /// Spreads weight · vector over the voxels around a world point and the weight itself over
    /// `weights` (one value per voxel): what normalised convolution divides by.
    void splat(const Eigen::Vector3d& world, const Eigen::Vector3d& vector, double weight, std::vector<float>& weights);

private:
    Eigen::Vector3i m_dims;
    Eigen::Matrix4d m_pixelToWorld;
    Eigen::Matrix4d m_worldToPixel;
    std::vector<float> m_values;
};
}    // namespace Revududu
