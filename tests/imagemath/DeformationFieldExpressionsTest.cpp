/*
 * Checks the pull-back of three-channel vector fields by a scaled rigid transform, and the fill
 * and copy operations. Apart from one test that only asks for the device strategy, the tests build
 * small images with known vectors, let the library change them in place and read the stored
 * elements back. Values are compared exactly, except where a rotation matrix brings rounding
 * error. A refused call has to leave the image as it was and log one warning.
 */
#include "imagemath/DeformationFieldExpressions.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// A three-channel field of element type T whose voxels hold the given vectors in turn.
template <class T>
std::shared_ptr<SharedImage> fieldOf(const std::vector<Eigen::Vector3d>& vectors, int slices = 1)
{
    const int width = int(vectors.size());
    // Element i is component i % 3 of voxel i / 3. The modulo repeats the list in every slice, so
    // with two vectors voxel 17 holds the second.
    return TestImages::makeImage<T>(ImageDescriptor(Utils::pixelTypeId<T>(), Eigen::Vector3i(width, 1, slices), 3),
                                    [&](std::size_t i) { return vectors[(i / 3) % vectors.size()][int(i % 3)]; });
}

// Reads the memory as doubles, so the field must have element type double.
Eigen::Vector3d vectorAt(SharedImage& field, int voxel)
{
    const double* e = TestImages::elements<double>(field) + 3 * voxel;
    return {e[0], e[1], e[2]};
}

const Eigen::Vector3d kCentre(4, -2, 7);
}    // namespace

TEST(DeformationFieldExpressionsTest, APullBackByARotationTurnsEveryVectorBack)
{
    // 90 degrees about z (x to y) about a centre.
    const Eigen::Matrix3d quarter = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    // Centre and translation are nonzero to show that they move the grid alone: the vectors turn
    // but do not shift.
    const ScaledIso3 rotation(kCentre, quarter, Eigen::Vector3d(1, 2, 3), 1.0);
    auto field = fieldOf<double>({{1, 0, 0}, {1, 2, 3}}, 9);
    // Copied first, because the call changes the pose.
    const Eigen::Matrix4d poseBefore = field->matrixToWorld();
    pullBackVectorField(*field, rotation);
    EXPECT_TRUE(vectorAt(*field, 0).isApprox(Eigen::Vector3d(0, -1, 0), 1e-15));
    // The inverse quarter turn takes (x, y, z) to (y, −x, z), so (1, 2, 3) becomes (2, −1, 3).
    EXPECT_TRUE(vectorAt(*field, 1).isApprox(Eigen::Vector3d(2, -1, 3), 1e-15));
    EXPECT_TRUE(vectorAt(*field, 17).isApprox(Eigen::Vector3d(2, -1, 3), 1e-15));
    // The grid moves with the inverse: its value at q is L times the old value at T(q).
    EXPECT_TRUE(field->matrixToWorld().isApprox(rotation.inverse().toMatrix() * poseBefore));

    // With a scale s the vectors are also divided by s.
    const ScaledIso3 scaled(kCentre, quarter, Eigen::Vector3d::Zero(), 4.0);
    auto scaledField = fieldOf<double>({{1, 2, 3}});
    pullBackVectorField(*scaledField, scaled);
    // The turned vector (2, −1, 3) divided by 4.
    EXPECT_TRUE(vectorAt(*scaledField, 0).isApprox(Eigen::Vector3d(0.5, -0.25, 0.75), 1e-15));
}

TEST(DeformationFieldExpressionsTest, TheIdentityReproducesEveryStoredValueAndIntegersRoundAfterTheProduct)
{
    auto ints = fieldOf<short>({{-3, 5, 7}, {32000, -32000, 1}}, 10);
    const std::vector<short> before = TestImages::values<short>(*ints);
    pullBackVectorField(*ints, ScaledIso3(kCentre));
    EXPECT_EQ(TestImages::values<short>(*ints), before);

    // Halving (scale 2): 5/2 = 2.5 → 3, −3/2 = −1.5 → −2, 7/2 = 3.5 → 4.
    auto halved = fieldOf<short>({{-3, 5, 7}});
    pullBackVectorField(*halved, ScaledIso3(kCentre, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 2.0));
    EXPECT_EQ(TestImages::values<short>(*halved), (std::vector<short>{-2, 3, 4}));
}

TEST(DeformationFieldExpressionsTest, AFieldWithoutThreeChannelsIsRefusedPoseIncluded)
{
    auto image = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(2, 1, 1), 2),
                                               [](std::size_t i) { return double(i); });
    ScopedLogCapture log;
    // Translation and scale differ from the identity, so a change to the pose or the elements
    // would show.
    pullBackVectorField(*image, ScaledIso3(kCentre, Eigen::Matrix3d::Identity(), Eigen::Vector3d(5, 0, 0), 2.0));
    EXPECT_EQ(TestImages::values<double>(*image), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(image->matrixToWorld(), Eigen::Matrix4d::Identity());
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}

TEST(DeformationFieldExpressionsTest, ThePullBackTreeIsOfferedToTheGpuWhereverTheFieldLies)
{
    auto floats = fieldOf<float>({{1, 2, 3}});
    auto doubles = fieldOf<double>({{1, 2, 3}});
    // Both fields lie in memory only. PreferGpu offers the tree to the GPU even then, which
    // FollowData would not; a double field stays on the CPU.
    EXPECT_EQ(pullBackExpression(*floats, Eigen::Matrix3d::Identity()).deviceStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(pullBackExpression(*doubles, Eigen::Matrix3d::Identity()).deviceStrategy(), DeviceStrategy::CpuOnly);
}

TEST(DeformationFieldExpressionsTest, FillsAndCopies)
{
    ImageDescriptor mapped(PixelType::UnsignedByte, Eigen::Vector3i(2, 2, 1), 3);
    mapped.shift = 2.0;
    mapped.scale = 0.5;
    auto field = TestImages::makeImage<unsigned char>(mapped, [](std::size_t) { return 9; });
    fillVectorField(*field, Eigen::Vector3d::Zero());
    // Zero is stored as (0 + 2) · 0.5 = 1, replacing the old 9 in all 2 · 2 · 3 elements.
    EXPECT_EQ(TestImages::values<unsigned char>(*field), std::vector<unsigned char>(12, 1));
    auto plain = fieldOf<float>({{1, 2, 3}, {4, 5, 6}});
    fillVectorField(*plain, Eigen::Vector3d(7, 8, 9));
    EXPECT_EQ(TestImages::values<float>(*plain), (std::vector<float>{7, 8, 9, 7, 8, 9}));
    fillImage(*plain, -0.5);
    EXPECT_EQ(TestImages::values<float>(*plain), std::vector<float>(6, -0.5f));

    auto source = fieldOf<float>({{1, 2, 3}, {4, 5, 6}});
    copyImage(*plain, *source);
    EXPECT_EQ(TestImages::values<float>(*plain), TestImages::values<float>(*source));
    // Source and destination may be the same image.
    copyImage(*plain, *plain);
    EXPECT_EQ(TestImages::values<float>(*plain), TestImages::values<float>(*source));

    ScopedLogCapture log;
    // The first source differs in element type, the second in width (1 voxel against 2). Each is
    // refused with its own warning, and plain keeps 1 to 6.
    copyImage(*plain, *fieldOf<double>({{0, 0, 0}, {0, 0, 0}}));
    copyImage(*plain, *fieldOf<float>({{0, 0, 0}}));
    EXPECT_EQ(TestImages::values<float>(*plain), TestImages::values<float>(*source));
    EXPECT_EQ(log.messages(Log::Warning).size(), 2u);
}
