/*
 * Turns control points into a sampled Catmull-Rom curve. The constructor and both setters end in
 * resample(), which rebuilds the whole curve, so the samples match the points and the closed flag.
 */
#include "platform/data/Spline.h"

#include <algorithm>

namespace Revududu
{
Spline::Spline(std::vector<Eigen::Vector3d> points, bool closed)
    : m_points(std::move(points))
    , m_closed(closed)
{
    resample();
}

void Spline::setPoints(std::vector<Eigen::Vector3d> points)
{
    m_points = std::move(points);
    resample();
}

void Spline::setClosed(bool closed)
{
    m_closed = closed;
    resample();
}

void Spline::resample()
{
    m_curvePoints.clear();
    const auto count = static_cast<std::ptrdiff_t>(m_points.size());
    if (count < 2)
    {
        // Fewer than two points make no segment, so the curve is the single point or empty, even
        // when closed.
        m_curvePoints = m_points;
        return;
    }

    // Neighbours beyond the ends of an open curve repeat the end point, so the curve stops
    // there instead of overshooting.
    auto controlPoint = [&](std::ptrdiff_t i) -> const Eigen::Vector3d& {
        // The remainder of a negative number is negative in C++, so count is added before the
        // second one: with 4 points, -1 gives 3 and 5 gives 1.
        if (m_closed)
            return m_points[static_cast<std::size_t>((i % count + count) % count)];
        return m_points[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, count - 1))];
    };

    // A closed curve has one more segment, from the last point to the first: 4 points give 32
    // samples closed, 25 open.
    const std::ptrdiff_t segments = m_closed ? count : count - 1;
    m_curvePoints.reserve(static_cast<std::size_t>(segments * samplesPerSegment + 1));
    for (std::ptrdiff_t s = 0; s < segments; ++s)
    {
        const Eigen::Vector3d& p0 = controlPoint(s - 1);
        const Eigen::Vector3d& p1 = controlPoint(s);
        const Eigen::Vector3d& p2 = controlPoint(s + 1);
        const Eigen::Vector3d& p3 = controlPoint(s + 2);
        for (int k = 0; k < samplesPerSegment; ++k)
        {
            // t stops at 7/8, since t = 1 is the next segment's p1 and would be a duplicate.
            const double t = double(k) / samplesPerSegment;
            const double t2 = t * t;
            const double t3 = t2 * t;
            m_curvePoints.push_back(0.5 * ((2.0 * p1) + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                                           (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3));
        }
    }
    if (!m_closed)
        m_curvePoints.push_back(m_points.back());
}
}    // namespace Revududu
