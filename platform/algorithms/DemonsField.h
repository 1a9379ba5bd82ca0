#pragma once

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <vector>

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

/// A displacement field of the demons registration: a world vector (mm) at every voxel centre
/// of a grid, as three arrays (x, y, z), interpolated trilinearly between voxel centres and
/// taken from the nearest border voxels beyond them.
class DemonsField
{
public:
    explicit DemonsField(const FieldGrid& grid);

    const FieldGrid& grid() const { return m_grid; }
    std::vector<float>& component(int axis) { return m_components[std::size_t(axis)]; }
    const std::vector<float>& component(int axis) const { return m_components[std::size_t(axis)]; }
    Eigen::Vector3f at(std::size_t voxel) const
    {
        return {m_components[0][voxel], m_components[1][voxel], m_components[2][voxel]};
    }
    /// The field at a fractional voxel index.
    Eigen::Vector3f atVoxel(const Eigen::Vector3d& voxel) const;

    /// This field sampled at the voxel centres of another grid.
    DemonsField resampledTo(const FieldGrid& grid) const;
    /// Becomes x ↦ step(x) + this(x + step(x)): this field applied after `step`.
    void composeAfter(const DemonsField& step);
    /// Becomes exp(this field), the end point of flowing along it for unit time, by scaling and
    /// squaring until a step moves less than half a voxel.
    void exponentiate();
    /// Adds factor · other, voxel by voxel (the grids must be the same).
    void add(const DemonsField& other, float factor = 1.0f);
    /// Gaussian of `sigma` voxels along each axis, the border values repeating beyond it.
    void smooth(double sigma);
    /// Zero on the outermost voxels of the grid.
    void zeroBorder();
    /// The largest vector length.
    double maxNorm() const;
    bool allFinite() const;

private:
    FieldGrid m_grid;
    Eigen::Matrix4d m_worldToPixel;
    std::array<std::vector<float>, 3> m_components;
};
}    // namespace Revududu
