/*
 * Implements the grid and vector-field arithmetic of the demons registration. Vectors are in world
 * mm while lookups use voxel indices, so the methods convert with the grid's matrix and its
 * inverse, cached at construction. Interpolation in atVoxel() carries both resampling and
 * composition, and exponentiate() is built from repeated composition. composeAfter() and add()
 * index the other field by voxel number, so both fields must share one grid.
 */
#include "platform/algorithms/DemonsField.h"

#include "platform/algorithms/GaussianFilter.h"
#include "platform/algorithms/WorthThreads.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace Revududu
{
FieldGrid FieldGrid::coarsened(int factor) const
{
    FieldGrid coarse;
    // Integer division rounded up: 10 voxels by a factor of 4 give (10 + 3) / 4 = 3, and the lower
    // bound of 1 keeps an axis from vanishing.
    coarse.dims = ((dims.array() + factor - 1) / factor).max(1);
    // Voxel centres keep the grid's extent and centre: index i of n voxels over the extent of
    // N fine voxels lies at fine index (i + 0.5)·N/n − 0.5.
    const Eigen::Array3d scale = dims.cast<double>().array() / coarse.dims.cast<double>().array();
    // With 8 fine and 4 coarse voxels the scale is 2 and the offset 0.5, so coarse index 0 lies at
    // fine index 0.5, midway between the two voxels it covers.
    Eigen::Matrix4d coarseToFine = Eigen::Matrix4d::Identity();
    coarseToFine.diagonal().head<3>() = scale.matrix();
    coarseToFine.block<3, 1>(0, 3) = (0.5 * scale - 0.5).matrix();
    coarse.pixelToWorld = pixelToWorld * coarseToFine;
    return coarse;
}

DemonsField::DemonsField(const FieldGrid& grid)
    : m_grid(grid)
    , m_worldToPixel(grid.pixelToWorld.inverse())
{
    for (std::vector<float>& c : m_components)
        c.assign(grid.voxels(), 0.0f);
}

Eigen::Vector3f DemonsField::atVoxel(const Eigen::Vector3d& voxel) const
{
    const Eigen::Array3d last = (m_grid.dims.array() - 1).cast<double>();
    // Clamping to the outermost voxel centres repeats the border values beyond the grid and keeps
    // the indices below in range.
    const Eigen::Array3d clamped = voxel.array().max(0.0).min(last);
    // Converting NaN to an integer is undefined, so such a position yields no displacement.
    if (clamped.hasNaN())
        return Eigen::Vector3f::Zero();
    const Eigen::Array3i i0 = clamped.floor().cast<int>();
    // On the last voxel both corners coincide, so the interpolation stays inside the array; this
    // also covers axes of one voxel.
    const Eigen::Array3i i1 = (i0 + 1).min(m_grid.dims.array() - 1);
    const Eigen::Array3f f = (clamped - i0.cast<double>()).cast<float>();
    const std::size_t sy = std::size_t(m_grid.dims.x()), sz = sy * std::size_t(m_grid.dims.y());
    const std::size_t x[2] = {std::size_t(i0.x()), std::size_t(i1.x())};
    const std::size_t y[2] = {std::size_t(i0.y()) * sy, std::size_t(i1.y()) * sy};
    const std::size_t z[2] = {std::size_t(i0.z()) * sz, std::size_t(i1.z()) * sz};
    Eigen::Vector3f out;
    for (int a = 0; a < 3; ++a)
    {
        const float* v = m_components[std::size_t(a)].data();
        // Interpolates along x on the four edges of the cell, then along y, then z. In the names
        // the first digit is the y corner and the second the z corner.
        const float c00 = v[x[0] + y[0] + z[0]] + f.x() * (v[x[1] + y[0] + z[0]] - v[x[0] + y[0] + z[0]]);
        const float c10 = v[x[0] + y[1] + z[0]] + f.x() * (v[x[1] + y[1] + z[0]] - v[x[0] + y[1] + z[0]]);
        const float c01 = v[x[0] + y[0] + z[1]] + f.x() * (v[x[1] + y[0] + z[1]] - v[x[0] + y[0] + z[1]]);
        const float c11 = v[x[0] + y[1] + z[1]] + f.x() * (v[x[1] + y[1] + z[1]] - v[x[0] + y[1] + z[1]]);
        const float c0 = c00 + f.y() * (c10 - c00);
        const float c1 = c01 + f.y() * (c11 - c01);
        out[a] = c0 + f.z() * (c1 - c0);
    }
    return out;
}

DemonsField DemonsField::resampledTo(const FieldGrid& grid) const
{
    DemonsField out(grid);
    // Maps the target's voxel index through world to an index of this field, so the two grids may
    // differ in size, spacing and pose.
    const Eigen::Matrix4d toThis = m_worldToPixel * grid.pixelToWorld;
    const Eigen::Vector3i& n = grid.dims;
#pragma omp parallel for schedule(static) if (worthThreads(grid.voxels()))
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
            for (int x = 0; x < n.x(); ++x)
            {
                const std::size_t i = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x()) + std::size_t(x);
                const Eigen::Vector3f u = atVoxel((toThis * Eigen::Vector4d(x, y, z, 1.0)).head<3>());
                for (int a = 0; a < 3; ++a)
                    out.m_components[std::size_t(a)][i] = u[a];
            }
    return out;
}

void DemonsField::composeAfter(const DemonsField& step)
{
    // Results go to a separate field because atVoxel() still reads the old values of neighbouring
    // voxels while the loop runs.
    DemonsField composed(m_grid);
    // Displacements are directions, not points, so the translation part of the matrix must stay
    // out.
    const Eigen::Matrix3d toPixel = m_worldToPixel.topLeftCorner<3, 3>();
    const Eigen::Vector3i& n = m_grid.dims;
#pragma omp parallel for schedule(static) if (worthThreads(m_grid.voxels()))
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
            for (int x = 0; x < n.x(); ++x)
            {
                const std::size_t i = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x()) + std::size_t(x);
                const Eigen::Vector3f s = step.at(i);
                // Follows the step from the voxel centre, then samples this field where the step
                // lands; the sum is the total displacement.
                const Eigen::Vector3d voxel = Eigen::Vector3d(x, y, z) + toPixel * s.cast<double>();
                const Eigen::Vector3f u = s + atVoxel(voxel);
                for (int a = 0; a < 3; ++a)
                    composed.m_components[std::size_t(a)][i] = u[a];
            }
    m_components = std::move(composed.m_components);
}

void DemonsField::exponentiate()
{
    const double halfVoxel = 0.5 * m_grid.spacing().minCoeff();
    int squarings = 0;
    // Counts the halvings needed until the longest vector is at most half the smallest spacing. At
    // 1 mm spacing a 3 mm vector goes 1.5, 0.75, 0.375, giving 3 squarings and a scale of 1/8. The
    // cap of 30 ends the loop for an infinite length.
    for (double largest = maxNorm(); largest > halfVoxel && squarings < 30; largest *= 0.5)
        ++squarings;
    const float scale = std::ldexp(1.0f, -squarings);
    for (std::vector<float>& c : m_components)
        for (float& v : c)
            v *= scale;
    // Composing the field with itself doubles the flow time, so as many rounds as there were
    // halvings bring it back to unit time.
    for (int s = 0; s < squarings; ++s)
    {
        const DemonsField step = *this;
        composeAfter(step);
    }
}

void DemonsField::add(const DemonsField& other, float factor)
{
    const std::ptrdiff_t count = std::ptrdiff_t(m_grid.voxels());
#pragma omp parallel for schedule(static) if (worthThreads(m_grid.voxels()))
    for (std::ptrdiff_t i = 0; i < count; ++i)
        for (std::size_t a = 0; a < 3; ++a)
            m_components[a][std::size_t(i)] += factor * other.m_components[a][std::size_t(i)];
}

void DemonsField::smooth(double sigma)
{
    // The three components are filtered independently with the same width in voxels, so on uneven
    // spacing the width in mm differs between axes.
    gaussianFilterEach(std::vector<std::vector<float>*>{&m_components[0], &m_components[1], &m_components[2]}, m_grid.dims,
                   Eigen::Vector3d::Constant(sigma));
}

void DemonsField::zeroBorder()
{
    // An axis of one voxel has no border: a flat field keeps its inside.
    const Eigen::Vector3i& n = m_grid.dims;
    auto onBorder = [&](int i, int axis) { return n[axis] > 1 && (i == 0 || i == n[axis] - 1); };
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
        {
            // A row on a y or z face is cleared whole; other rows lose just their first and last
            // voxel.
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

double DemonsField::maxNorm() const
{
    double largest = 0.0;
    // A NaN length compares false in std::max and is passed over, so a finite result here does not
    // replace a call to allFinite().
    for (std::size_t i = 0; i < m_grid.voxels(); ++i)
        largest = std::max(largest, double(at(i).norm()));
    return largest;
}

bool DemonsField::allFinite() const
{
    for (const std::vector<float>& c : m_components)
        for (float v : c)
            if (!std::isfinite(v))
                return false;
    return true;
}
}    // namespace Revududu
