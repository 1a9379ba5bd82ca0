/*
 * Turns an optimiser's numbers into a 4x4 motion about a fixed centre, and gives the unit size for
 * each number.
 */
#include "platform/algorithms/AffineParameterization.h"

#include <Eigen/Geometry>

#include <cmath>

namespace Revududu
{
// A zero, negative or NaN radius becomes 1, so scales() does not divide by zero.
AffineParameterization::AffineParameterization(bool affine, const Eigen::Vector3d& centre, double radius)
    : m_affine(affine)
    , m_centre(centre)
    , m_radius(radius > 0.0 ? radius : 1.0)
{
}

Eigen::Matrix4d AffineParameterization::motion(const std::vector<double>& p) const
{
    const Eigen::Vector3d translation(p[0], p[1], p[2]);
    const Eigen::Vector3d rotationVector(p[3], p[4], p[5]);
    const double angle = rotationVector.norm();
    // A zero rotation vector has no axis, and dividing by its angle would give NaN.
    Eigen::Matrix3d linear = angle > 0.0 ? Eigen::AngleAxisd(angle, rotationVector / angle).toRotationMatrix()
                                         : Eigen::Matrix3d::Identity();
    if (m_affine)
    {
        // Exponentials turn any sign into a positive factor: 0 gives 1, so all-zero parameters
        // stay the identity.
        const Eigen::Vector3d scaling(std::exp(p[6]), std::exp(p[7]), std::exp(p[8]));
        Eigen::Matrix3d shear = Eigen::Matrix3d::Identity();
        shear(0, 1) = p[9];
        shear(0, 2) = p[10];
        shear(1, 2) = p[11];
        linear = linear * scaling.asDiagonal() * shear;
    }
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) = linear;
    // Makes the centre land on centre + translation, whatever the linear part.
    m.block<3, 1>(0, 3) = m_centre + translation - linear * m_centre;
    return m;
}

std::vector<double> AffineParameterization::scales(double length) const
{
    // With length 1 and radius 50, translations get 1 and the others 0.02.
    std::vector<double> scales(std::size_t(size()), length / m_radius);
    for (int i = 0; i < 3; ++i)
        scales[std::size_t(i)] = length;
    return scales;
}
}    // namespace Revududu
