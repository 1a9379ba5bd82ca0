#pragma once

#include <Eigen/Core>

#include <limits>

namespace Revududu::Geometry
{
/// An axis-aligned box in millimetres. The default box is empty (not valid); adding an empty
/// box to another leaves it unchanged.
class AlignedBox
{
public:
    AlignedBox() = default;
    AlignedBox(const Eigen::Vector3d& min, const Eigen::Vector3d& max)
        : m_min(min)
        , m_max(max)
    {
    }

    bool isValid() const { return (m_min.array() <= m_max.array()).all(); }

    void addPoint(const Eigen::Vector3d& p)
    {
        m_min = m_min.cwiseMin(p);
        m_max = m_max.cwiseMax(p);
    }

    void addBox(const AlignedBox& other)
    {
        if (!other.isValid())
            return;
        addPoint(other.m_min);
        addPoint(other.m_max);
    }

    const Eigen::Vector3d& min() const { return m_min; }
    const Eigen::Vector3d& max() const { return m_max; }
    /// Size along each axis; zero for an empty box.
    Eigen::Vector3d extent() const { return isValid() ? Eigen::Vector3d(m_max - m_min) : Eigen::Vector3d::Zero(); }
    Eigen::Vector3d center() const { return 0.5 * (m_min + m_max); }

    bool operator==(const AlignedBox& other) const
    {
        return (!isValid() && !other.isValid()) || (m_min == other.m_min && m_max == other.m_max);
    }

private:
    Eigen::Vector3d m_min = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d m_max = Eigen::Vector3d::Constant(-std::numeric_limits<double>::infinity());
};
}    // namespace Revududu::Geometry
