/*
 * Runs demons iterations on one grid. Each pass resamples the second images through the current
 * displacement, turns the intensity differences into a step per voxel and folds that step into the
 * correction, while the start field stays fixed. The order matters: update() reads the warped
 * images that warp() left behind, and iterate() calls the two in that order. The per-voxel buffers
 * share one layout, x fastest, then y, then z, and NaN marks a voxel without a value.
 */
#include "platform/algorithms/DemonsLevel.h"

#include "platform/algorithms/WorthThreads.h"

#include <Eigen/LU>

#include <cmath>

namespace Revududu
{
namespace
{
/// The change of v per voxel step along one axis at voxel i (index c of n along the axis,
/// element stride s); v[i] must have a value. Central where both neighbours have values,
/// one-sided where only one has, zero where none has.
inline float derivative(const float* v, std::size_t i, int c, int n, std::ptrdiff_t s)
{
    // The bounds test comes first, so a neighbour outside the array is never read. With values 2,
    // 5, NaN along the axis, the middle voxel has only its low neighbour and yields 5 − 2 = 3.
    const bool low = c > 0 && std::isfinite(v[std::ptrdiff_t(i) - s]);
    const bool high = c < n - 1 && std::isfinite(v[std::ptrdiff_t(i) + s]);
    if (low && high)
        return 0.5f * (v[std::ptrdiff_t(i) + s] - v[std::ptrdiff_t(i) - s]);
    if (high)
        return v[std::ptrdiff_t(i) + s] - v[i];
    if (low)
        return v[i] - v[std::ptrdiff_t(i) - s];
    return 0.0f;
}

// The result is per voxel step along the grid's axes, not per mm; update() converts it to world
// axes.
inline Eigen::Vector3f gradient(const float* v, std::size_t i, const Eigen::Vector3i& at, const Eigen::Vector3i& n,
                                const std::ptrdiff_t strides[3])
{
    return {derivative(v, i, at.x(), n.x(), strides[0]), derivative(v, i, at.y(), n.y(), strides[1]),
            derivative(v, i, at.z(), n.z(), strides[2])};
}
}    // namespace

DemonsLevel::DemonsLevel(const FieldGrid& grid, std::vector<Pair> pairs, std::vector<float> voxelWeights,
                         DisplacementField start, DisplacementField correction, const Settings& settings)
    : m_grid(grid)
    , m_pairs(std::move(pairs))
    , m_voxelWeights(std::move(voxelWeights))
    , m_start(std::move(start))
    , m_correction(std::move(correction))
    , m_settings(settings)
{
    // The weights stay the same for the life of the level, so their smoothed form is computed once
    // here. It must use the same sigma as the weighted smoothing in iterate(), which divides by
    // it.
    if (!m_voxelWeights.empty() && m_settings.smoothField)
        m_smoothedWeights = DisplacementField::smoothedWeights(grid, m_voxelWeights, fieldSigma);
    m_warped.resize(m_pairs.size());
    for (std::size_t p = 0; p < m_pairs.size(); ++p)
        m_warped[p].assign(m_pairs[p].first.size(), std::vector<float>(grid.voxels()));
}

std::size_t DemonsLevel::warp()
{
    const Eigen::Vector3i& n = m_grid.dims;
    // Per pair: field voxel index to second-image voxel index, and the part that turns world
    // displacements into voxel steps of the second image.
    std::vector<Eigen::Matrix<double, 3, 4>> gridToSecond;
    std::vector<Eigen::Matrix3d> worldToSecond;
    for (const Pair& pair : m_pairs)
    {
        // Composing the two matrices once per pair saves a detour through world coordinates at
        // each voxel. A displacement is a difference of positions, so only the 3×3 part applies to
        // it, without the translation: for an unrotated second image with 2 mm voxels, 3 mm
        // becomes 1.5 voxel steps.
        gridToSecond.push_back((pair.second->worldToPixel() * m_grid.pixelToWorld).topRows<3>());
        worldToSecond.push_back(pair.second->worldToPixel().topLeftCorner<3, 3>());
    }
    std::size_t overlap = 0;
#pragma omp parallel for schedule(static) reduction(+ : overlap) if (worthThreads(m_grid.voxels()))
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
        {
            // The index is derived anew for each row, so slices can run on different threads, each
            // writing its own elements of the warped buffers.
            std::size_t i = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x());
            for (int x = 0; x < n.x(); ++x, ++i)
            {
                const Eigen::Vector4d voxel(x, y, z, 1.0);
                const Eigen::Vector3d u = (m_start.at(i) + m_correction.at(i)).cast<double>();
                bool overlaps = false;
                for (std::size_t p = 0; p < m_pairs.size(); ++p)
                {
                    const Pair& pair = m_pairs[p];
                    SampledVolume::Stencil stencil{};
                    const bool inside = pair.second->stencilAtVoxel(gridToSecond[p] * voxel + worldToSecond[p] * u, stencil);
                    for (std::size_t c = 0; c < pair.first.size(); ++c)
                    {
                        // Writing NaN outside the second image also replaces the value of the
                        // previous warp, which update() would otherwise still use.
                        const float warped = inside ? pair.second->sample(stencil, int(c)) : NAN;
                        m_warped[p][c][i] = warped;
                        overlaps = overlaps || (inside && std::isfinite(pair.first[c][i]));
                    }
                }
                // A voxel counts once, however many pairs and channels overlap there.
                overlap += overlaps;
            }
        }
    return overlap;
}

DisplacementField DemonsLevel::update() const
{
    DisplacementField delta(m_grid);
    const Eigen::Vector3i& n = m_grid.dims;
    const std::ptrdiff_t strides[3] = {1, n.x(), std::ptrdiff_t(n.x()) * n.y()};
    // Index-space gradients become world gradients through the inverse transpose of the
    // grid's linear part (spacing and rotation).
    const Eigen::Matrix3f toWorldGradient = m_grid.pixelToWorld.topLeftCorner<3, 3>().inverse().transpose().cast<float>();
    const double h = m_grid.spacing().mean();
    // Example with alpha 1 and h 2 mm: beta is 0.25. One channel with d = 10 and a gradient of 5
    // per mm gives 50 / (25 + 0.25 · 100) = 1 mm, which is exactly the bound h/(2α).
    const float beta = float((m_settings.alpha / h) * (m_settings.alpha / h));
    const DemonsForce force = m_settings.force;
#pragma omp parallel for schedule(static) if (worthThreads(m_grid.voxels()))
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
        {
            std::size_t i = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x());
            for (int x = 0; x < n.x(); ++x, ++i)
            {
                const float voxelWeight = m_voxelWeights.empty() ? 1.0f : m_voxelWeights[i];
                // The update starts at zero everywhere, so skipping a voxel leaves it a zero step.
                // Smoothing the update afterwards can still carry in steps from its neighbours.
                if (!(voxelWeight != 0.0f))
                    continue;
                const Eigen::Vector3i at(x, y, z);
                Eigen::Vector3f numerator = Eigen::Vector3f::Zero();
                float gradients = 0.0f, differences = 0.0f;
                for (std::size_t p = 0; p < m_pairs.size(); ++p)
                {
                    const float w = float(m_pairs[p].weight);
                    for (std::size_t c = 0; c < m_pairs[p].first.size(); ++c)
                    {
                        const float* first = m_pairs[p].first[c].data();
                        const float* warped = m_warped[p][c].data();
                        // One NaN would spoil the sums of all channels at this voxel, and
                        // derivative() needs a finite value at the voxel itself.
                        if (!(std::isfinite(first[i]) && std::isfinite(warped[i])))
                            continue;
                        // A positive difference means the warped image is too dark here, so the
                        // step goes along the gradient towards brighter values.
                        const float d = first[i] - warped[i];
                        Eigen::Vector3f g;
                        if (force == DemonsForce::FirstGradient)
                            g = gradient(first, i, at, n, strides);
                        else if (force == DemonsForce::SecondGradient)
                            g = gradient(warped, i, at, n, strides);
                        else
                            g = 0.5f * (gradient(first, i, at, n, strides) + gradient(warped, i, at, n, strides));
                        g = toWorldGradient * g;
                        numerator += (w * d) * g;
                        gradients += w * g.squaredNorm();
                        differences += w * d * d;
                    }
                }
                const float denominator = gradients + beta * differences;
                // The denominator is zero where images agree and are flat. The negated test also
                // skips a NaN denominator.
                if (!(denominator > 0.0f))
                    continue;
                // The voxel weight multiplies the finished ratio, because inside the sums it would
                // cancel out. For the same reason a pair's weight matters only relative to the
                // other pairs: with a single pair it has no effect beyond rounding.
                const Eigen::Vector3f step = (voxelWeight / denominator) * numerator;
                for (int a = 0; a < 3; ++a)
                    delta.component(a)[i] = step[a];
            }
        }
    return delta;
}

DisplacementField DemonsLevel::total() const
{
    DisplacementField field = m_start;
    field.add(m_correction);
    return field;
}

std::size_t DemonsLevel::iterate()
{
    // The returned overlap therefore belongs to the field before this iteration's step.
    const std::size_t overlap = warp();
    DisplacementField delta = update();
    if (m_settings.smoothUpdate)
        delta.smooth(updateSigma);
    if (m_settings.diffeomorphic)
    {
        // Composition has to act on the whole field, since the step shifts where the old field is
        // read. The start is subtracted again afterwards, so that the smoothing and the border
        // rule below touch only the correction.
        delta.exponentiate();
        DisplacementField field = total();
        field.composeAfter(delta);
        field.add(m_start, -1.0f);
        m_correction = std::move(field);
    }
    else
        m_correction.add(delta);
    if (m_settings.smoothField && m_voxelWeights.empty())
        m_correction.smooth(fieldSigma);
    else if (m_settings.smoothField)
        m_correction.smoothWeighted(fieldSigma, m_voxelWeights, m_smoothedWeights);
    // This comes after the smoothing, which would otherwise spread inner values back onto the
    // border.
    if (m_settings.zeroBorder)
        m_correction.zeroBorder();
    return overlap;
}
}    // namespace Revududu
