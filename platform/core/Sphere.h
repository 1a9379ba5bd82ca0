#pragma once

#include "platform/core/AlignedBox.h"

#include <Eigen/Core>

namespace Revududu::Geometry
{
/// A ball in millimetres, given by its centre and radius. The default sphere is empty (not
/// valid, radius -1), like the default box.
class Sphere
{
public:
    Sphere() = default;
    Sphere(const Eigen::Vector3d& center, double radius)
        : m_center(center)
        , m_radius(radius)
    {
    }

    /// The smallest sphere that holds the box: centred on it, through its corners; empty for
    /// an empty box.
    static Sphere around(const AlignedBox& box)
    {
        if (!box.isValid())
            return {};
        return {box.center(), 0.5 * box.extent().norm()};
    }

    bool isValid() const { return m_radius >= 0.0; }
    const Eigen::Vector3d& center() const { return m_center; }
    double radius() const { return m_radius; }

private:
    Eigen::Vector3d m_center = Eigen::Vector3d::Zero();
    double m_radius = -1.0;
};
}    // namespace Revududu::Geometry
