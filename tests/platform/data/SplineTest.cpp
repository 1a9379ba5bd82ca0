/*
 * Checks a spline's sampled curve: independence of copies, passing through the control points when
 * open and closed, and the cases of no, one and two points.
 */
#include "platform/data/Spline.h"

#include <gtest/gtest.h>

using Revududu::Spline;
using Points = std::vector<Eigen::Vector3d>;

TEST(SplineTest, ACopyIsIndependentOfItsSource)
{
    const Points points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    Spline source(points, true);
    Spline copy(source);
    EXPECT_EQ(copy.getPoints(), source.getPoints());
    EXPECT_EQ(copy.curvePoints(), source.curvePoints());
    EXPECT_TRUE(copy.isClosed());

    Points moved = points;
    moved[1] = {20, 0, 0};
    copy.setPoints(moved);
    // Opening the copy must not open the source, whose curve has to keep its closing segment.
    copy.setClosed(false);
    EXPECT_EQ(source.getPoints(), points);
    EXPECT_TRUE(source.isClosed());
    EXPECT_NE(copy.curvePoints(), source.curvePoints());
}

TEST(SplineTest, TheCurvePassesThroughEveryControlPoint)
{
    const Points points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}};
    for (bool closed : {false, true})
    {
        SCOPED_TRACE(closed ? "closed" : "open");
        const Spline spline(points, closed);
        const auto& curve = spline.curvePoints();
        // A closed curve has one segment more, from the last point back to the first: four points
        // give 4 segments instead of 3.
        const std::size_t segments = closed ? points.size() : points.size() - 1;
        // An open curve ends with its last control point as an extra sample; a closed one does not
        // repeat its first.
        ASSERT_EQ(curve.size(), segments * Spline::samplesPerSegment + (closed ? 0 : 1));
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_LT((curve[i * Spline::samplesPerSegment] - points[i]).norm(), 1e-12) << "control point " << i;
    }
}

TEST(SplineTest, FewPointsGiveTheirOwnCurve)
{
    EXPECT_TRUE(Spline().curvePoints().empty());
    const Points one = {{1, 2, 3}};
    EXPECT_EQ(Spline(one).curvePoints(), one);
    // Two points: the curve runs straight from one to the other, without overshooting.
    const Spline segment(Points{{0, 0, 0}, {8, 0, 0}});
    // Starts below the first x, 0, so that the strict comparison also holds for the first sample.
    double previousX = -1.0;
    for (const Eigen::Vector3d& p : segment.curvePoints())
    {
        EXPECT_EQ(p.y(), 0.0);
        EXPECT_EQ(p.z(), 0.0);
        EXPECT_GT(p.x(), previousX);
        EXPECT_LE(p.x(), 8.0);
        previousX = p.x();
    }
    EXPECT_EQ(segment.curvePoints().back(), Eigen::Vector3d(8, 0, 0));
}
