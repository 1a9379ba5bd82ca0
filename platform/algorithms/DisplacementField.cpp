/*
 * Keeps one world displacement per voxel as three separate float arrays and provides the
 * arithmetic on such fields: sampling, splatting, resampling, composition, exponential and
 * smoothing. World positions are first turned into voxel coordinates by the cached inverse matrix,
 * then read or written through a trilinear stencil. Methods that take a second field or a weight
 * array index it by this grid's voxel number without checking, so it must have the same grid.
 * Weighted smoothing also relies on weights smoothed beforehand with the same sigma.
 */
#include "platform/algorithms/DisplacementField.h"

#include "platform/algorithms/ForEachVoxel.h"
#include "platform/algorithms/TrilinearStencil.h"

#include "platform/algorithms/WorthThreads.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
/// The field of the vectors `valueAt(voxel index, voxel)` at every voxel of `grid`.
template <class ValueAt>
DisplacementField fieldFrom(const FieldGrid& grid, const ValueAt& valueAt)
{
    DisplacementField field(grid);
    forEachVoxel(grid, [&](std::size_t i, const Eigen::Vector3d& voxel) {
        const Eigen::Vector3f u = valueAt(i, voxel);
        for (int a = 0; a < 3; ++a)
            field.component(a)[i] = u[a];
    });
    return field;
}
}    // namespace

// The grid's matrix must be invertible, as each world lookup goes through its inverse. A new field
// is zero everywhere, the identity mapping.
DisplacementField::DisplacementField(const FieldGrid& grid)
    : m_grid(grid)
    , m_worldToPixel(grid.pixelToWorld.inverse())
{
    for (std::vector<float>& c : m_components)
        c.assign(grid.voxels(), 0.0f);
}

Eigen::Vector3f DisplacementField::atVoxel(const Eigen::Vector3d& voxel) const
{
    // A NaN position cannot be assigned to any grid cell, so it counts as no displacement.
    if (voxel.hasNaN())
        return Eigen::Vector3f::Zero();
    const TrilinearStencil stencil = TrilinearStencil::clamped(voxel, m_grid.dims);
    return {stencil.sample(m_components[0].data()), stencil.sample(m_components[1].data()),
            stencil.sample(m_components[2].data())};
}

Eigen::Vector3f DisplacementField::atWorld(const Eigen::Vector3d& world) const
{
    return atVoxel((m_worldToPixel * world.homogeneous()).head<3>());
}

// Adds weighted sums only: the components become displacements once the caller divides them by
// `weights`, which needs one entry per voxel. With weight 2, a corner share of 0.25 and a
// component of 4 mm, the corner gains 0.5 in `weights` and 2 in the component, and 2 / 0.5 gives 4
// again. The plain additions make concurrent calls on the same field a data race.
void DisplacementField::splat(const Eigen::Vector3d& world, const Eigen::Vector3d& vector, double weight,
                              std::vector<float>& weights)
{
    const Eigen::Vector3d voxel = (m_worldToPixel * world.homogeneous()).head<3>();
    TrilinearStencil::clamped(voxel, m_grid.dims).forEachCorner([&](std::ptrdiff_t offset, double share) {
        const double w = weight * share;
        weights[std::size_t(offset)] += float(w);
        for (std::size_t a = 0; a < 3; ++a)
            m_components[a][std::size_t(offset)] += float(w * vector[Eigen::Index(a)]);
    });
}

DisplacementField DisplacementField::resampledTo(const FieldGrid& grid) const
{
    // Only the sampling position changes grid. The vectors are in world units and are carried over
    // without rescaling.
    const Eigen::Matrix4d toThis = m_worldToPixel * grid.pixelToWorld;
    return fieldFrom(grid, [&](std::size_t, const Eigen::Vector3d& voxel) {
        return atVoxel((toThis * voxel.homogeneous()).head<3>());
    });
}

// Makes this field u into s(x) + u(x + s(x)), with s the step: the step is taken first, and the
// old field is read where it lands.
void DisplacementField::composeAfter(const DisplacementField& step)
{
    const Eigen::Matrix3d toPixel = m_worldToPixel.topLeftCorner<3, 3>();
    // The result goes into a separate field because atVoxel() reads neighbouring voxels, which
    // must still hold the old values.
    DisplacementField composed = fieldFrom(m_grid, [&](std::size_t i, const Eigen::Vector3d& voxel) {
        const Eigen::Vector3f s = step.at(i);
        return Eigen::Vector3f(s + atVoxel(voxel + toPixel * s.cast<double>()));
    });
    m_components = std::move(composed.m_components);
}

// Scaling and squaring: the field is divided by a power of two until its largest vector is at most
// half the smallest voxel spacing, then composed with itself that many times. With 1 mm voxels and
// a largest vector of 3 mm, three halvings give 0.375 mm, the scale is 1/8, and three compositions
// chain the 8 small steps.
void DisplacementField::exponentiate()
{
    const double halfVoxel = 0.5 * m_grid.spacing().minCoeff();
    int squarings = 0;
    // The cap of 30 ends the loop for an infinite norm, which halving never reduces.
    for (double largest = maxNorm(); largest > halfVoxel && squarings < 30; largest *= 0.5)
        ++squarings;
    const float scale = std::ldexp(1.0f, -squarings);
    for (std::vector<float>& c : m_components)
        for (float& v : c)
            v *= scale;
    for (int s = 0; s < squarings; ++s)
    {
        const DisplacementField step = *this;
        composeAfter(step);
    }
}

// A factor of −1 subtracts the other field, which is how DemonsLevel takes the start out of a
// composed field.
void DisplacementField::add(const DisplacementField& other, float factor)
{
    const std::ptrdiff_t count = std::ptrdiff_t(m_grid.voxels());
#pragma omp parallel for schedule(static) if (worthThreads(m_grid.voxels()))
    for (std::ptrdiff_t i = 0; i < count; ++i)
        for (std::size_t a = 0; a < 3; ++a)
            m_components[a][std::size_t(i)] += factor * other.m_components[a][std::size_t(i)];
}

// Sigma counts voxels on each axis, so on a grid of 1 × 1 × 3 mm voxels the smoothing reaches
// three times as far in mm along z.
void DisplacementField::smooth(double sigma, GaussianBorder border)
{
    gaussianFilterEach(std::vector<std::vector<float>*>{&m_components[0], &m_components[1], &m_components[2]},
                       m_grid.dims, Eigen::Vector3d::Constant(sigma), border);
}

// The weights are taken by value and filtered in that copy. The border mode has to match the one
// in smoothWeighted(), or the quotient there would be off near the edges.
std::vector<float> DisplacementField::smoothedWeights(const FieldGrid& grid, std::vector<float> weights, double sigma)
{
    gaussianFilterEach(std::vector<std::vector<float>*>{&weights}, grid.dims, Eigen::Vector3d::Constant(sigma),
                       GaussianBorder::Repeat);
    return weights;
}

// Smooths weight times displacement and divides by the smoothed weight, so voxels of low weight
// hardly pull on their neighbours. If a kernel gave two voxels half each, with weights 1 and 0 and
// values 4 and 0, the result would be 2 / 0.5 = 4, where plain smoothing gives 2.
void DisplacementField::smoothWeighted(double sigma, const std::vector<float>& weights,
                                       const std::vector<float>& smoothedWeights)
{
    // Works on a copy because the plain smoothing below still needs the unweighted components.
    std::array<std::vector<float>, 3> weighted = m_components;
    for (std::vector<float>& c : weighted)
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] *= weights[i];
    gaussianFilterEach(std::vector<std::vector<float>*>{&weighted[0], &weighted[1], &weighted[2]}, m_grid.dims,
                       Eigen::Vector3d::Constant(sigma), GaussianBorder::Repeat);
    // The plain smoothing serves only voxels that no weight reaches: three more passes over
    // the grid at every iteration, spared when there are none.
    if (std::any_of(smoothedWeights.begin(), smoothedWeights.end(), [](float w) { return !(w > 0.0f); }))
        smooth(sigma);
    // Voxels with no smoothed weight are left out, which avoids a division by zero and keeps their
    // plainly smoothed value.
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t i = 0; i < smoothedWeights.size(); ++i)
            if (smoothedWeights[i] > 0.0f)
                m_components[a][i] = weighted[a][i] / smoothedWeights[i];
}

void DisplacementField::zeroBorder()
{
    // An axis of one voxel has no border: a flat field keeps its inside.
    const Eigen::Vector3i& n = m_grid.dims;
    auto onBorder = [&](int i, int axis) { return n[axis] > 1 && (i == 0 || i == n[axis] - 1); };
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
        {
            // A row on a y or z face lies on the border as a whole; in other rows only the two end
            // voxels do.
            const bool wholeRow = onBorder(z, 2) || onBorder(y, 1);
            const std::size_t row = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x());
            for (std::vector<float>& c : m_components)
            {
                if (wholeRow)
                    std::fill(c.begin() + std::ptrdiff_t(row), c.begin() + std::ptrdiff_t(row + std::size_t(n.x())), 0.0f);
                else if (n.x() > 1)
                {
                    c[row] = 0.0f;
                    c[row + std::size_t(n.x()) - 1] = 0.0f;
                }
            }
        }
}

// NaN vectors go unnoticed here, since std::max keeps the previous value when the comparison
// fails; allFinite() is what detects them.
double DisplacementField::maxNorm() const
{
    double largest = 0.0;
    for (std::size_t i = 0; i < m_grid.voxels(); ++i)
        largest = std::max(largest, double(at(i).norm()));
    return largest;
}

bool DisplacementField::allFinite() const
{
    for (const std::vector<float>& c : m_components)
        for (float v : c)
            if (!std::isfinite(v))
                return false;
    return true;
}
}    // namespace Revududu
