#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// A smooth curve through a list of control points, in millimetres. A spline carries no matrix:
/// its points are in the frame of whoever holds it (world coordinates for a structure's stored
/// splines, the structure's local frame for their local copies).
///
/// Besides the control points it keeps the curve sampled for display: a uniform Catmull-Rom
/// curve that passes through every control point, with samplesPerSegment points per segment,
/// and whether the curve closes back on its first point. Copies are independent: both point
/// lists and the closed flag are copied element by element.
class Spline
{
public:
    static constexpr int samplesPerSegment = 8;

    explicit Spline(std::vector<Eigen::Vector3d> points = {}, bool closed = false);

    /// The control points, in order.
    const std::vector<Eigen::Vector3d>& getPoints() const { return m_points; }
    /// Replaces the control points and resamples the curve.
    void setPoints(std::vector<Eigen::Vector3d> points);

    bool isClosed() const { return m_closed; }
    void setClosed(bool closed);

    /// The sampled curve: starts at the first control point and passes through every control
    /// point; an open curve ends at the last one, a closed one returns towards the first.
    const std::vector<Eigen::Vector3d>& curvePoints() const { return m_curvePoints; }

private:
    void resample();

    std::vector<Eigen::Vector3d> m_points;
    std::vector<Eigen::Vector3d> m_curvePoints;
    bool m_closed = false;
};
}    // namespace Revududu
