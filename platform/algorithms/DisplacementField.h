#pragma once

#include "platform/algorithms/FieldGrid.h"
#include "platform/algorithms/GaussianFilter.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <vector>

namespace Revududu
{
/// A displacement field: a world vector (mm) at every voxel centre of a grid, as three arrays
/// (x, y, z), interpolated trilinearly between voxel centres and taken from the nearest border
/// voxels beyond them, so the field never jumps. The demons registration and the volume-based
/// mesh registration deform through it.
class DisplacementField
{
public:
    explicit DisplacementField(const FieldGrid& grid);

    const FieldGrid& grid() const { return m_grid; }
    std::vector<float>& component(int axis) { return m_components[std::size_t(axis)]; }
    const std::vector<float>& component(int axis) const { return m_components[std::size_t(axis)]; }
    Eigen::Vector3f at(std::size_t voxel) const
    {
        return {m_components[0][voxel], m_components[1][voxel], m_components[2][voxel]};
    }
    /// The field at a fractional voxel index; zero at an index that is not a number.
    Eigen::Vector3f atVoxel(const Eigen::Vector3d& voxel) const;
    /// The field at a world point.
    Eigen::Vector3f atWorld(const Eigen::Vector3d& world) const;
    /// Spreads weight · vector over the voxels around a world point and the weight itself over
    /// `weights` (one value per voxel): what normalised convolution divides by.
    void splat(const Eigen::Vector3d& world, const Eigen::Vector3d& vector, double weight, std::vector<float>& weights);

    /// This field sampled at the voxel centres of another grid.
    DisplacementField resampledTo(const FieldGrid& grid) const;
    /// Becomes x ↦ step(x) + this(x + step(x)): this field applied after `step`.
    void composeAfter(const DisplacementField& step);
    /// Becomes exp(this field), the end point of flowing along it for unit time, by scaling and
    /// squaring until a step moves less than half a voxel.
    void exponentiate();
    /// Adds factor · other, voxel by voxel (the grids must be the same).
    void add(const DisplacementField& other, float factor = 1.0f);
    /// Gaussian of `sigma` voxels along each axis.
    void smooth(double sigma, GaussianBorder border = GaussianBorder::Repeat);
    /// Gaussian of `sigma` voxels in which each voxel counts by its weight: every vector becomes
    /// G∗(w·u) / G∗w, so that voxels of little weight follow their weighty neighbours instead of
    /// pulling them along. `smoothedWeights` is G∗w (see smoothedWeights); where it is not
    /// positive the plain Gaussian holds.
    void smoothWeighted(double sigma, const std::vector<float>& weights, const std::vector<float>& smoothedWeights);
    /// G∗w over `grid` with a Gaussian of `sigma` voxels, as smoothWeighted divides by it.
    static std::vector<float> smoothedWeights(const FieldGrid& grid, std::vector<float> weights, double sigma);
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
