#pragma once

#include "platform/algorithms/DisplacementField.h"
#include "platform/algorithms/DemonsForce.h"
#include "platform/algorithms/SampledVolume.h"

#include <cstddef>
#include <vector>

namespace Revududu
{
/// One resolution level of the multi-channel demons registration: the images of every pair
/// seen on the level's grid, and the displacement field u = start + correction there, such
/// that second(x + u(x)) approaches first(x).
///
/// An iteration warps every second image by u (trilinear), then computes the update at each
/// voxel x of the grid over all channels k that have a value in both images there:
///
///     δ(x) = w(x) · Σ w_k d_k g_k / (Σ w_k |g_k|² + (α/h)² Σ w_k d_k²),   d_k = first_k − warped_k,
///
/// with w_k the weight of the channel's pair, w(x) the voxel weight, h the level's mean voxel
/// size (mm) and g_k the gradient (per mm, world axes) of first_k, of warped_k, or their mean,
/// by the force mode. By the Cauchy–Schwarz inequality |δ| ≤ w(x) · h/(2α): α is per voxel of
/// the level. Gradients are central differences, one-sided where a neighbour has no value or
/// lies beyond the grid. A voxel whose denominator vanishes does not move.
///
/// The update is then optionally smoothed (fluid regularisation), added to the field or, for a
/// diffeomorphic update, composed with it through its exponential; the correction is then
/// optionally smoothed (diffusive regularisation) and held at zero on the grid's border. With
/// voxel weights the diffusive smoothing weighs each voxel by its weight: the field where the
/// weight is small barely moves by its own forces, and would otherwise drag the field of the
/// weighty region, the structure the weight stands for, back towards the start. The
/// start field itself is never smoothed, so a registration without forces leaves it as it is.
class DemonsLevel
{
public:
    struct Settings
    {
        DemonsForce force = DemonsForce::Symmetric;
        double alpha = 1.0;
        bool smoothUpdate = true;
        bool smoothField = true;
        bool zeroBorder = true;
        bool diffeomorphic = false;
    };
    /// One image pair: the first image's channels sampled at the level's voxel centres (NaN
    /// beyond its extent) and the second image (not owned; must outlive the level).
    struct Pair
    {
        std::vector<std::vector<float>> first;
        const SampledVolume* second = nullptr;
        double weight = 1.0;
    };

    /// Standard deviations, in voxels of the level, of the fluid and diffusive smoothing.
    static constexpr double updateSigma = 1.0;
    static constexpr double fieldSigma = 1.0;

    /// `voxelWeights` holds one weight per voxel, or nothing for a weight of 1 everywhere.
    DemonsLevel(const FieldGrid& grid, std::vector<Pair> pairs, std::vector<float> voxelWeights, DisplacementField start,
                DisplacementField correction, const Settings& settings);

    /// Warps the second images by the current field; returns how many voxels have a value in
    /// both images of some pair.
    std::size_t warp();
    /// One iteration (warp included); returns the overlap of its warp.
    std::size_t iterate();

    /// The update of the last warp, before any smoothing.
    DisplacementField update() const;
    const DisplacementField& correction() const { return m_correction; }

private:
    /// The field at every voxel: start + correction.
    DisplacementField total() const;

    FieldGrid m_grid;
    std::vector<Pair> m_pairs;
    std::vector<float> m_voxelWeights;
    DisplacementField m_start;
    DisplacementField m_correction;
    Settings m_settings;
    /// The voxel weights through the diffusive Gaussian, which the field's smoothing divides by;
    /// empty without voxel weights.
    std::vector<float> m_smoothedWeights;
    /// Per pair and channel, the second image warped by the field (NaN where it has no value).
    std::vector<std::vector<std::vector<float>>> m_warped;
};
}    // namespace Revududu
