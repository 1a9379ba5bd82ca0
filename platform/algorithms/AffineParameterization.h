#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// A world motion x ↦ c + t + R·S·K·(x − c) about a centre c, as the numbers an optimiser
/// varies: the translation t (mm), the rotation vector of R (radians), then, when affine, the
/// logarithms of the three scalings in S and the three shears of the unit upper triangle K.
/// Six numbers when rigid, twelve when affine; all zero is the identity.
///
/// scales() gives the optimiser units of equal effect: one unit moves a point at `radius` from
/// the centre by about `length` mm, whichever number changes.
class AffineParameterization
{
public:
    AffineParameterization(bool affine, const Eigen::Vector3d& centre, double radius);

    int size() const { return m_affine ? 12 : 6; }
    bool affine() const { return m_affine; }

    /// The 4x4 world motion of `parameters` (size() numbers).
    Eigen::Matrix4d motion(const std::vector<double>& parameters) const;
    /// The size of one optimiser unit of each number.
    std::vector<double> scales(double length) const;

private:
    bool m_affine;
    Eigen::Vector3d m_centre;
    double m_radius;
};
}    // namespace Revududu
