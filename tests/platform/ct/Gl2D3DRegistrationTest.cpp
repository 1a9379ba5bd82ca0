#include "platform/ct/Gl2D3DRegistration.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterCpu.h"

#include "tests/support/CtScene.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
constexpr int ctFrameSize = 96;

Eigen::Matrix4d motionAboutOrigin(const Eigen::Vector3d& degrees, const Eigen::Vector3d& shift)
{
    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    motion.topLeftCorner<3, 3>() = Pose::eulerToMat(degrees);
    motion.topRightCorner<3, 1>() = shift;
    return motion;
}
}    // namespace

TEST(DigitallyReconstructedRadiographTest, EqualsTheAttenuationTimesThePathLengthsThroughTheMesh)
{
    auto sphere = Testing::icosphere(Eigen::Vector3d(2, -3, 4), 15.0, Eigen::Vector3d::UnitZ(), 4);
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*sphere);
    ct.attenuation.setValue(0.02);
    ct.update();

    for (const auto& matrix : Testing::biplaneMatrices(ctFrameSize))
    {
        FrameProjection frame;
        frame.width = frame.height = ctFrameSize;
        frame.matrix = matrix;
        const auto drr = CT::DigitallyReconstructedRadiograph::render(ct.volume(), frame, 1);
        const std::vector<float> lengths =
            ProjectionRasterCpu::pathLengths(ProjectedTriangles::fromMesh(*sphere, Eigen::Matrix4d::Identity()), frame);
        ASSERT_EQ(drr.values.size(), lengths.size());
        int inside = 0;
        double worst = 0.0;
        for (std::size_t p = 0; p < lengths.size(); ++p)
        {
            if (lengths[p] > 15.0)
            {
                ++inside;
                worst = std::max(worst, std::abs(drr.values[p] / (0.02 * lengths[p]) - 1.0));
            }
            else if (lengths[p] == 0.0f)
            {
                EXPECT_LT(drr.values[p], 0.02 * 5.0) << "a ray just outside grazes a few mm of partly filled voxels";
            }
        }
        EXPECT_GT(inside, 300);
        EXPECT_LT(worst, 0.02);
    }

    // A stride samples every stride-th pixel of the full radiograph, from stride/2 on.
    FrameProjection frame;
    frame.width = frame.height = ctFrameSize;
    frame.matrix = Testing::ctFrameMatrix(ctFrameSize);
    const auto full = CT::DigitallyReconstructedRadiograph::render(ct.volume(), frame, 1);
    const auto coarse = CT::DigitallyReconstructedRadiograph::render(ct.volume(), frame, 4);
    ASSERT_EQ(coarse.width, 24);
    for (int b = 0; b < coarse.height; b += 5)
        for (int a = 0; a < coarse.width; a += 3)
            EXPECT_EQ(coarse.values[std::size_t(b * coarse.width + a)],
                      full.values[std::size_t(coarse.pixelY(b) * ctFrameSize + coarse.pixelX(a))]);
}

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
