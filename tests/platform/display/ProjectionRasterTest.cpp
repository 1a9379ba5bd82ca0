// The projective renderers: exact path lengths on the CPU, and OpenGL drawing what the CPU
// draws, on a perspective and an orthographic frame.
#include "platform/display/FrameProjection.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterCpu.h"
#include "platform/display/ProjectionRasterGl.h"
#include "tests/support/GlExpectations.h"
#include "tests/support/XRayScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// One kind of projection to test, with the label that SCOPED_TRACE adds to failures.
struct Scene
{
    const char* what;
    bool perspective;
};

const Scene scenes[] = {{"perspective", true}, {"orthographic", false}};

// Both results are dereferenced without a check, so the test frame must be one that
// FrameProjection accepts.
FrameProjection frameOf(bool perspective)
{
    return *FrameProjection::of(*xrayFrame(perspective));
}

// Images are stored row by row, so pixel (5, 2) is at 2 * frameSize + 5. Nothing is checked here;
// callers keep x and y within 0 and frameSize - 1.
float at(const std::vector<float>& image, int x, int y)
{
    return image[std::size_t(y * frameSize + x)];
}

/// The sphere of radius 20 mm centred on the ray through pixel (128, 128), a vertex on it.
ProjectedTriangles sphereOn(const FrameProjection& frame)
{
    Eigen::Vector3d origin;
    Eigen::Vector3d direction;
    frame.ray(128, 128, origin, direction);
    // The points are already in world coordinates, so the mesh needs no further transform.
    return ProjectedTriangles::fromMesh(*icosphere(alongRay(frame, 128, 128, 600.0), 20.0, direction),
                                        Eigen::Matrix4d::Identity());
}

/// A torus (R 30, r 10) whose axis is the ray through pixel (128, 128), turned a little.
ProjectedTriangles torusOn(const FrameProjection& frame)
{
    Eigen::Vector3d origin;
    Eigen::Vector3d direction;
    frame.ray(128, 128, origin, direction);
    return ProjectedTriangles::fromMesh(*torus(alongRay(frame, 128, 128, 600.0), 30.0, 10.0, direction),
                                        Eigen::Matrix4d::Identity());
}

/// Whether a covered pixel of `coverage` lies within one pixel of (x, y).
bool coveredNear(const std::vector<float>& coverage, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx;
            const int ny = y + dy;
            // The range is tested first, as `at` would otherwise read outside the image for pixels
            // on the border.
            if (nx >= 0 && ny >= 0 && nx < frameSize && ny < frameSize && at(coverage, nx, ny) > 0.5f)
                return true;
        }
    return false;
}
}    // namespace

TEST(ProjectionRasterTest, ThePathThroughASpheresCentreIsItsDiameterAndATorusHoleIsEmpty)
{
    for (const Scene& s : scenes)
    {
        SCOPED_TRACE(s.what);
        const FrameProjection frame = frameOf(s.perspective);
        const std::vector<float> sphere = ProjectionRasterCpu::pathLengths(sphereOn(frame), frame);
        // The ray through the centre crosses the diameter, 2 * 20 = 40 mm; the tolerance leaves
        // room for the flat facets.
        EXPECT_NEAR(at(sphere, 128, 128), 40.0, 0.12);
        // Far off the sphere no triangle is hit, so the length must be exactly zero, not merely
        // small.
        EXPECT_EQ(at(sphere, 5, 5), 0.0f);
        // No ray can run longer inside the sphere than its diameter, and none may come out
        // negative; 0.001 is left for rounding.
        EXPECT_LE(*std::max_element(sphere.begin(), sphere.end()), 40.0f + 1e-3f);
        EXPECT_GE(*std::min_element(sphere.begin(), sphere.end()), -1e-3f);

        const std::vector<float> ring = ProjectionRasterCpu::pathLengths(torusOn(frame), frame);
        // The hole has a radius of 30 - 10 = 20 mm around this ray, so nothing is crossed.
        EXPECT_EQ(at(ring, 128, 128), 0.0f);
        // Across the tube at its middle the ray passes 2r, within the tube's chord error.
        const double tubeCentre = 30.0 / (s.perspective ? 600.0 * pixelSpacing / 1000.0 : pixelSpacing);
        // The offset turns the 30 mm ring radius into pixels. In perspective a pixel covers 600 /
        // 1000 of its spacing at the depth of the torus. With a spacing of 0.5 mm, for example,
        // that is 30 / 0.3 = 100 pixels, against 60 in the orthographic frame.
        EXPECT_NEAR(at(ring, 128 + int(std::lround(tubeCentre)), 128), 20.0, 0.3);
    }
}

TEST(ProjectionRasterTest, OpenGlSumsThePathLengthsTheCpuComputes)
{
    for (const Scene& s : scenes)
    {
        SCOPED_TRACE(s.what);
        const FrameProjection frame = frameOf(s.perspective);
        for (const ProjectedTriangles& mesh : {sphereOn(frame), torusOn(frame)})
        {
            const auto gl = ProjectionRasterGl::pathLengths(mesh, frame);
            // An empty result is right only where OpenGL is unavailable, and the comparison is
            // then skipped. With OpenGL present it is a failure.
            ASSERT_EQ(gl.has_value(), glAvailable());
            if (!gl)
                continue;
            const std::vector<float> cpu = ProjectionRasterCpu::pathLengths(mesh, frame);
            // Half a percent of the longest path, about 0.2 mm for the sphere of 40 mm.
            const float tolerance = 0.005f * *std::max_element(cpu.begin(), cpu.end());
            // Pixels within a pixel of the silhouette may fall either side of it.
            const std::vector<float> nearSilhouette = ProjectionRasterCpu::silhouette(mesh, frame, 2.0);
            int silhouettePixels = 0;
            int silhouetteDifferences = 0;
            for (std::size_t i = 0; i < cpu.size(); ++i)
            {
                // At the silhouette a tiny shift decides whether a pixel is hit at all, so
                // differences there are counted. Everywhere else a single one fails the test.
                const bool differs = std::abs((*gl)[i] - cpu[i]) > tolerance;
                if (nearSilhouette[i] > 0.5f)
                {
                    ++silhouettePixels;
                    silhouetteDifferences += differs;
                }
                else
                    EXPECT_FALSE(differs) << "pixel " << i % frameSize << ", " << i / frameSize << ": " << (*gl)[i]
                                          << " against " << cpu[i];
            }
            // At most 2 in 100 silhouette pixels may differ: with 500 of them, 10.
            EXPECT_LE(silhouetteDifferences, 0.02 * silhouettePixels);
        }
    }
}

TEST(ProjectionRasterTest, OpenGlDrawsTheSilhouetteLinesAndDiscsWhereTheCpuDoes)
{
    for (const Scene& s : scenes)
    {
        SCOPED_TRACE(s.what);
        const FrameProjection frame = frameOf(s.perspective);
        const ProjectedTriangles mesh = torusOn(frame);
        const std::vector<float> cpu = ProjectionRasterCpu::silhouette(mesh, frame, 2.0);
        // Rules out an almost empty image, for which the comparison below would have next to
        // nothing to check.
        ASSERT_GT(std::count(cpu.begin(), cpu.end(), 1.0f), 100);
        const auto gl = ProjectionRasterGl::silhouette(mesh, frame, 2.0);
        ASSERT_EQ(gl.has_value(), glAvailable());
        if (!gl)
            continue;
        for (int y = 0; y < frameSize; ++y)
            for (int x = 0; x < frameSize; ++x)
            {
                // Checked in both directions: this one finds pixels that only OpenGL draws too far
                // out, the next one finds pixels that it leaves out.
                if (at(*gl, x, y) > 0.5f)
                {
                    EXPECT_TRUE(coveredNear(cpu, x, y)) << x << ", " << y;
                }
                if (at(cpu, x, y) > 0.5f)
                {
                    EXPECT_TRUE(coveredNear(*gl, x, y)) << x << ", " << y;
                }
            }

        // The first segment keeps one distance along its rays; the second is nearly vertical and
        // runs from 650 to 550, so its ends differ in depth as well.
        const std::vector<ProjectionRasterCpu::Segment> segments = {
            {alongRay(frame, 20, 30, 600), alongRay(frame, 200, 90, 600)},
            {alongRay(frame, 60, 220, 650), alongRay(frame, 61, 20, 550)}};
        const std::vector<float> cpuLines = ProjectionRasterCpu::lines(segments, frame, 3.0);
        const auto glLines = ProjectionRasterGl::lines(segments, frame, 3.0);
        // Reached only when OpenGL delivered the silhouette, so an empty result here is an error
        // and not a reason to skip.
        ASSERT_TRUE(glLines);
        for (int y = 0; y < frameSize; ++y)
            for (int x = 0; x < frameSize; ++x)
                if (at(*glLines, x, y) != at(cpuLines, x, y))
                {
                    // Where the images disagree, both need a covered pixel close by, which allows
                    // the edge of a line to move by one pixel but no stray pixels.
                    EXPECT_TRUE(coveredNear(cpuLines, x, y) && coveredNear(*glLines, x, y)) << x << ", " << y;
                }
    }
}

TEST(ProjectionRasterTest, AKeypointsDiscIsCentredOnItsProjection)
{
    for (const Scene& s : scenes)
    {
        SCOPED_TRACE(s.what);
        const FrameProjection frame = frameOf(s.perspective);
        // The fractional pixel and the shift in space put the projection off the pixel grid, so a
        // disc rounded to whole pixels could miss the tolerance.
        const Eigen::Vector3d point = alongRay(frame, 70.3, 181.6, 640.0) + Eigen::Vector3d(1.0, -2.0, 0.0);
        const Eigen::Vector3d projected = frame.matrix * point.homogeneous();
        // Dividing by the third coordinate turns the homogeneous result into pixel coordinates.
        const Eigen::Vector2d expected = projected.head<2>() / projected[2];
        // The CPU image is always there and the OpenGL one joins it if available, so both pass
        // through the same checks.
        std::vector<std::vector<float>> renderings = {ProjectionRasterCpu::discs({point}, frame, 9.0)};
        if (const auto gl = ProjectionRasterGl::discs({point}, frame, 9.0))
            renderings.push_back(*gl);
        EXPECT_EQ(renderings.size(), glAvailable() ? 2u : 1u);
        for (const std::vector<float>& disc : renderings)
        {
            Eigen::Vector2d sum = Eigen::Vector2d::Zero();
            double count = 0.0;
            for (int y = 0; y < frameSize; ++y)
                for (int x = 0; x < frameSize; ++x)
                    if (at(disc, x, y) > 0.5f)
                    {
                        // Sums the positions of covered pixels; their mean is the centre of the
                        // disc.
                        sum += Eigen::Vector2d(x, y);
                        ++count;
                    }
            // Needed before the division below, and a disc of few pixels would give a poor mean.
            ASSERT_GT(count, 50.0);
            // A quarter of a pixel is tighter than the half pixel by which rounding the centre
            // could shift it along one axis.
            EXPECT_LT((sum / count - expected).norm(), 0.25);
        }
    }
}
