/*
 * Registers synthetic phantom images whose true displacement is known and measures what is left of
 * it. The moving phantom is made with a chosen transform, the registration changes the pose of the
 * moving set, and the found motion times that transform should be close to the identity. Affine
 * and rigid searches are both checked this way. The other tests cover progress, cancelling and
 * unusable input, where the poses must stay exactly as they were, the motion must be the identity
 * and the log must hold one error.
 */
#include "platform/algorithms/LinearImageRegistration.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tools/phantoms/Phantoms.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Revududu;

namespace
{
double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// How far a motion is from the identity: the angle of its rotation, its scalings and where it
// takes the phantom's centre.
struct Residual
{
    double angleDegrees;
    Eigen::Vector3d scalings;
    double translation;
};

// Splits the linear part into U * S * V^T: U * V^T is its rotation and S holds the scalings. This
// needs a motion without reflection, since U * V^T would otherwise not be a rotation. The
// translation column is where the motion takes the origin.
Residual residual(const Eigen::Matrix4d& motion)
{
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(motion.block<3, 3>(0, 0), Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::AngleAxisd rotation(Eigen::Matrix3d(svd.matrixU() * svd.matrixV().transpose()));
    return {degrees(rotation.angle()), svd.singularValues(), motion.block<3, 1>(0, 3).norm()};
}

std::shared_ptr<SharedImageSet> setOf(std::shared_ptr<SharedImage> image)
{
    auto set = std::make_shared<SharedImageSet>();
    set->add(std::move(image));
    return set;
}
}    // namespace

TEST(ParametricImageRegistrationTest, AffineRecoversRotationScaleAndTranslation)
{
    // Read from right to left: turn by 12 degrees, scale by 1.06, then shift. (1, 2, 2) has length
    // 3, so dividing by 3 gives the unit axis that AngleAxis needs.
    const Eigen::Affine3d truth =
        Eigen::Translation3d(5, -3, 4) * Eigen::Scaling(1.06) *
        Eigen::AngleAxisd(12.0 * std::numbers::pi / 180.0, Eigen::Vector3d(1, 2, 2) / 3.0);
    auto fixed = setOf(Phantoms::image({48, 48, 48}, 2.0, Eigen::Affine3d::Identity()));
    // The moving image on a grid of its own; a second frame elsewhere must follow the first.
    auto moving = setOf(Phantoms::image({44, 44, 44}, 2.2, truth, Eigen::Affine3d(Eigen::Translation3d(1.1, -0.7, 0.4))));
    moving->add(Phantoms::image({8, 8, 8}, 3.0, truth, Eigen::Affine3d(Eigen::Translation3d(30, 0, 0))));
    const Eigen::Matrix4d before0 = moving->get(0)->matrixToWorld();
    const Eigen::Matrix4d before1 = moving->get(1)->matrixToWorld();
    int announced = 0;
    // Counts the announcements of the whole set: two frames move, but one signal is expected.
    moving->signalTransformationChanged.connect([&](const Data*) { ++announced; });

    LinearImageRegistration registration(fixed.get(), moving.get());
    registration.setAffine(true);
    registration.compute();
    ASSERT_EQ(registration.status(), Algorithm::Success);

    // The motion acts in world coordinates, on the left of the old pose, so dividing out the old
    // pose recovers it. The second frame must follow by the same left product, although its own
    // pose differs.
    const Eigen::Matrix4d motion = moving->get(0)->matrixToWorld() * before0.inverse();
    EXPECT_TRUE(motion.isApprox(registration.motion(), 1e-9));
    EXPECT_TRUE(moving->get(1)->matrixToWorld().isApprox(motion * before1, 1e-9));
    EXPECT_EQ(announced, 1);
    // The motion brings the moving image back, so it approximates the inverse of truth, with a
    // scale near 1 / 1.06 = 0.943, and the product should be close to the identity.
    const Residual error = residual(motion * truth.matrix());
    EXPECT_LT(error.angleDegrees, 0.5);
    EXPECT_LT((error.scalings.array() - 1.0).abs().maxCoeff(), 0.01) << error.scalings.transpose();
    EXPECT_LT(error.translation, 0.5);
    // The fixed image does not move.
    EXPECT_TRUE(fixed->get(0)->matrixToWorld().isIdentity());
}

TEST(ParametricImageRegistrationTest, RigidRecoversARigidMotionAndStaysRigid)
{
    const Eigen::Affine3d truth = Eigen::Translation3d(-4, 6, 3) *
                                  Eigen::AngleAxisd(10.0 * std::numbers::pi / 180.0, Eigen::Vector3d(-1, 2, 1).normalized());
    auto fixed = setOf(Phantoms::image({48, 48, 48}, 2.0, Eigen::Affine3d::Identity()));
    auto moving = setOf(Phantoms::image({48, 48, 48}, 2.0, truth));

    LinearImageRegistration registration(fixed.get(), moving.get());
    // Without a call to setAffine the search is rigid.
    registration.compute();
    ASSERT_EQ(registration.status(), Algorithm::Success);
    // The new pose is taken for the motion itself, which holds because the image starts with an
    // identity pose.
    const Eigen::Matrix4d motion = moving->get(0)->matrixToWorld();
    const Eigen::Matrix3d linear = motion.block<3, 3>(0, 0);
    // The tolerance is far tighter than the accuracy of the fit: the result has to be a rotation
    // by construction, however well it matches. A reflection would pass this check too, so the
    // determinant is tested as well.
    EXPECT_TRUE((linear * linear.transpose()).isIdentity(1e-12));
    EXPECT_NEAR(linear.determinant(), 1.0, 1e-12);
    const Residual error = residual(motion * truth.matrix());
    EXPECT_LT(error.angleDegrees, 0.5);
    EXPECT_LT(error.translation, 0.5);
}

TEST(ParametricImageRegistrationTest, ReportsOneStepPerLevelAndACancelLeavesThePose)
{
    const Eigen::Affine3d truth(Eigen::Translation3d(3, -2, 1));
    // The first pass, with -1, runs to the end; the second is cancelled during the search.
    for (const int cancelAt : {-1, 10})
    {
        auto fixed = setOf(Phantoms::image({32, 32, 32}, 3.0, Eigen::Affine3d::Identity()));
        auto moving = setOf(Phantoms::image({32, 32, 32}, 3.0, truth));
        const Eigen::Matrix4d before = moving->get(0)->matrix();
        LinearImageRegistration registration(fixed.get(), moving.get());
        TestProgress sink(cancelAt);
        registration.setProgress(&sink);
        ScopedLogCapture log;
        registration.compute();

        ASSERT_EQ(sink.records().size(), 1u);
        const TestProgress::Record& task = sink.records()[0];
        EXPECT_EQ(task.description, "Image registration");
        EXPECT_EQ(task.steps, ParametricImageRegistration::levels);
        EXPECT_FALSE(task.open);
        if (cancelAt < 0)
        {
            EXPECT_EQ(registration.status(), Algorithm::Success);
            EXPECT_EQ(task.currentStep, task.steps);
            EXPECT_GT(sink.polls(), 3 * 6) << "the cost is polled at every evaluation";
        }
        else
        {
            // The eleventh evaluation, on the coarsest level, stops the search at once.
            EXPECT_EQ(registration.status(), Algorithm::Error);
            // The poll that answers with the cancel is the last one: 10 polls go through and the
            // eleventh stops the search.
            EXPECT_EQ(sink.polls(), cancelAt + 1);
            // No level was finished, so no step may be reported as done.
            EXPECT_EQ(task.currentStep, 0);
            // Compared exactly, without a tolerance: a cancelled run must leave the matrix as it
            // was, not merely close to it.
            EXPECT_EQ(moving->get(0)->matrix(), before);
            EXPECT_TRUE(registration.motion().isIdentity());
            ASSERT_EQ(log.messages(Log::Error).size(), 1u);
            EXPECT_EQ(log.messages(Log::Error)[0].text, "The registration was cancelled");
        }
    }
}

TEST(ParametricImageRegistrationTest, FailuresLeaveThePosesAndSayWhy)
{
    // Builds a new image at each call, so damaging or moving one leaves the others as they were.
    auto phantom = [] { return Phantoms::image({16, 16, 16}, 6.0, Eigen::Affine3d::Identity()); };
    auto nanImage = phantom();
    // One bad voxel among 4096 must be enough to make the registration refuse. The cast relies on
    // the phantoms having float voxels.
    static_cast<TypedImage<float>*>(nanImage->mem())->pointer()[100] = std::numeric_limits<float>::quiet_NaN();
    ImageDescriptor flat(PixelType::Float, {16, 16, 16}, 1);
    auto constant = std::make_shared<SharedImage>(ImageDescriptorWorld(flat, Eigen::Matrix4d::Identity()));
    // The image is 16 * 6 = 96 mm wide, so a shift of 500 mm leaves no overlap.
    auto far = phantom();
    far->setMatrixToWorld(Eigen::Affine3d(Eigen::Translation3d(500, 0, 0)).matrix());
    // Here the set does hold an image, but one with no voxels; it must be reported just like a set
    // without images.
    auto noVoxels = std::make_shared<SharedImage>(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {0, 0, 0}, 1),
                                                                       Eigen::Matrix4d::Identity()));

    struct Case
    {
        const char* name;
        std::shared_ptr<SharedImageSet> fixed;
        std::shared_ptr<SharedImageSet> moving;
        const char* message;
    };
    const Case cases[] = {
        {"empty fixed set", std::make_shared<SharedImageSet>(), setOf(phantom()), "The fixed image is empty"},
        {"empty moving set", setOf(phantom()), std::make_shared<SharedImageSet>(), "The moving image is empty"},
        {"moving image without voxels", setOf(phantom()), setOf(noVoxels), "The moving image is empty"},
        {"far apart", setOf(phantom()), setOf(far), "The fixed and the moving image do not overlap"},
        {"constant image", setOf(constant), setOf(phantom()),
         "The images cannot be compared: the similarity at the start is not a finite number"},
        {"a voxel that is not a number", setOf(phantom()), setOf(nanImage),
         "The images cannot be compared: the similarity at the start is not a finite number"},
    };
    for (const Case& test : cases)
    {
        // For the empty moving set this list stays empty and the comparison below has nothing to
        // do.
        std::vector<Eigen::Matrix4d> before;
        for (int i = 0; i < test.moving->size(); ++i)
            before.push_back(test.moving->get(i)->matrix());
        // Made anew for each case, so the count of one error belongs to that case alone.
        ScopedLogCapture log;
        LinearImageRegistration registration(test.fixed.get(), test.moving.get());
        registration.setAffine(true);
        registration.compute();
        EXPECT_EQ(registration.status(), Algorithm::Error) << test.name;
        for (int i = 0; i < test.moving->size(); ++i)
            EXPECT_EQ(test.moving->get(i)->matrix(), before[std::size_t(i)]) << test.name;
        EXPECT_TRUE(registration.motion().isIdentity()) << test.name;
        // Fatal, because the next line reads the first message; a failure here also ends the test
        // before the remaining cases.
        ASSERT_EQ(log.messages(Log::Error).size(), 1u) << test.name;
        EXPECT_EQ(log.messages(Log::Error)[0].text, test.message) << test.name;
    }
}
