#pragma once

#include <Eigen/Core>

#include <cmath>

namespace Revududu::Geometry
{
/// A plane in world coordinates (mm): the points x with n·x + d = 0, n of unit length.
///
/// A plane built from a normal that is zero or not finite, or an offset that is not finite,
/// has no orientation: it keeps the numbers it was given and isValid() is false.
class Plane
{
public:
    /// The plane z = 0.
    Plane() = default;

    /// The plane a x + b y + c z + d = 0 of (a, b, c, d); the normal (a, b, c) need not be of
    /// unit length: all four numbers are divided by its length.
    static Plane fromComputerVisionNormalForm(const Eigen::Vector4d& abcd)
    {
        Plane plane;
        plane.m_normal = abcd.head<3>();
        plane.m_offset = abcd[3];
        // Huge but finite normals keep their direction.
        const double length = plane.m_normal.stableNorm();
        if (length > 0.0 && std::isfinite(length) && std::isfinite(plane.m_offset))
        {
            plane.m_normal /= length;
            plane.m_offset /= length;
        }
        return plane;
    }

    /// (n, d) with n of unit length for a valid plane.
    Eigen::Vector4d computerVisionNormalForm() const
    {
        return Eigen::Vector4d(m_normal.x(), m_normal.y(), m_normal.z(), m_offset);
    }

    const Eigen::Vector3d& normal() const { return m_normal; }
    /// d: the plane lies at distance -d from the origin along its normal.
    double offset() const { return m_offset; }
    bool isValid() const
    {
        return m_normal.allFinite() && std::isfinite(m_offset) && std::abs(m_normal.norm() - 1.0) < 1e-9;
    }

    /// n·p + d: positive on the side the normal points to.
    double signedDistance(const Eigen::Vector3d& p) const { return m_normal.dot(p) + m_offset; }

    bool operator==(const Plane& other) const = default;

private:
    Eigen::Vector3d m_normal = Eigen::Vector3d::UnitZ();
    double m_offset = 0.0;
};
}    // namespace Revududu::Geometry
