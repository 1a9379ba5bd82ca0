/*
 * Checks the cost that compares radiographs with a CT volume held at a given pose. Both tests
 * first render frames with the biplane matrices, then build a registration from those frames, the
 * CT algorithm and a stride, set a rigid pose and read the cost back. The cost has to rise
 * strictly at each step away from the true pose, and to be exactly 2.0 when there is nothing to
 * compare.
 */
#include "platform/ct/Gl2D3DRegistration.h"

#include "tests/support/CtScene.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
constexpr int ctFrameSize = 96;

// Turns about the world origin, not about the mesh's centre, and then shifts: a point p goes to
// R·p + shift.
Eigen::Matrix4d motionAboutOrigin(const Eigen::Vector3d& degrees, const Eigen::Vector3d& shift)
{
    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    motion.topLeftCorner<3, 3>() = Pose::eulerToMat(degrees);
    motion.topRightCorner<3, 1>() = shift;
    return motion;
}
}    // namespace

TEST(Gl2D3DRegistrationTest, TheCostIsZeroAtTheTruePoseAndGrowsAwayFromIt)
{
    auto mesh = Testing::vertebraLikeMesh();
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*mesh);
    ct.update();
    auto frames = Testing::radiographFrames(ct.volume(), Testing::biplaneMatrices(ctFrameSize), ctFrameSize);

    for (const int stride : {1, 2})
    {
        CT::Gl2D3DRegistration registration(*frames, ct, stride);
        // The frames were rendered from this very volume, so the identity pose is the true one.
        EXPECT_NEAR(registration.evaluate(), 0.0, 1e-5) << stride;

        struct Path
        {
            const char* name;
            Eigen::Vector3d degreesPerStep;
            Eigen::Vector3d mmPerStep;
        };
        const Path paths[] = {{"shift along x", {0, 0, 0}, {1, 0, 0}},
                              {"shift in depth", {0, 0, 0}, {0.3, 0.4, -0.866}},
                              {"turn about x", {2, 0, 0}, {0, 0, 0}},
                              {"turn about an oblique axis", {1.2, -1.2, 1.2}, {0, 0, 0}}};
        for (const Path& path : paths)
        {
            double previous = registration.evaluate();
            for (int step = 1; step <= 5; ++step)
            {
                registration.setVolumePose(motionAboutOrigin(step * path.degreesPerStep, step * path.mmPerStep));
                const double cost = registration.evaluate();
                EXPECT_GT(cost, previous) << path.name << ", stride " << stride << ", step " << step;
                previous = cost;
            }
            // Poses are absolute, not accumulated: going back to identity lets the next path take
            // its first `previous` at the optimum.
            registration.setVolumePose(Eigen::Matrix4d::Identity());
        }
    }
}

TEST(Gl2D3DRegistrationTest, NoCTOrNoOverlapIsTheWorstCost)
{
    auto mesh = Testing::vertebraLikeMesh();
    auto frames = Testing::radiographFrames(*mesh, Testing::biplaneMatrices(ctFrameSize), ctFrameSize);
    CT::SyntheticCTFromMeshAlgorithm empty;
    EXPECT_EQ(CT::Gl2D3DRegistration(*frames, empty, 1).evaluate(), 2.0);

    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*mesh);
    ct.update();
    CT::Gl2D3DRegistration registration(*frames, ct, 1);
    registration.setVolumePose(motionAboutOrigin({0, 0, 0}, {500, 500, 0}));
    EXPECT_EQ(registration.evaluate(), 2.0);
}
