#pragma once

#include <Eigen/Core>

namespace Revududu
{
/// p ↦ linear · p + shift, the top three rows of a 4 × 4 matrix whose bottom row adds nothing
/// but a homogeneous 1. Each coordinate is summed in the order of Eigen's product and of its
/// homogeneous form, so the results have the same bits. Held and applied as plain scalars:
/// loops over the points of large objects keep them in registers instead of evaluating an
/// expression, and storing and reloading a vector, per point.
class AffineMap
{
public:
    AffineMap(const Eigen::Matrix3d& linear, const Eigen::Vector3d& shift)
    {
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                m_rows[r][c] = linear(r, c);
            m_rows[r][3] = shift[r];
        }
    }

    /// The top three rows of `matrix`; its bottom row is not looked at.
    explicit AffineMap(const Eigen::Matrix4d& matrix)
        : AffineMap(matrix.topLeftCorner<3, 3>(), matrix.topRightCorner<3, 1>())
    {
    }

    /// Coordinate r of the image of (x, y, z).
    double coordinate(int r, double x, double y, double z) const
    {
        const double* row = m_rows[r];
        return ((row[0] * x + row[1] * y) + row[2] * z) + row[3];
    }

    /// The image of (x, y, z), written to out[0 .. 2].
    void apply(double x, double y, double z, double* out) const
    {
        // All three before the first is stored: `out` might otherwise be taken to overlap the
        // map and make it be read again from memory.
        const double image[3] = {coordinate(0, x, y, z), coordinate(1, x, y, z), coordinate(2, x, y, z)};
        out[0] = image[0];
        out[1] = image[1];
        out[2] = image[2];
    }

    Eigen::Vector3d operator()(const Eigen::Vector3d& p) const
    {
        return Eigen::Vector3d(coordinate(0, p[0], p[1], p[2]), coordinate(1, p[0], p[1], p[2]),
                               coordinate(2, p[0], p[1], p[2]));
    }

private:
    double m_rows[3][4];
};
}    // namespace Revududu
