// Approximate comparison of placed layouts: each flag compares its part and nothing else, the
// tolerances scale with the values compared, and non-finite values never agree.
#include "platform/image/ImageDescriptorComparison.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <functional>

using namespace Revududu;

namespace
{
// Returns a fresh grid on each call, so a case can change its copy freely. The sizes and spacings
// differ per axis and the pose is oblique, so the comparisons do not run on a trivial matrix.
ImageDescriptorWorld grid()
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(30, 20, 10), 1);
    d.setSpacing(Eigen::Vector3d(1.0, 1.5, 2.0), true);
    const Eigen::Matrix4d toWorld =
        (Eigen::Translation3d(300, -120, 45) * Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized())).matrix();
    return ImageDescriptorWorld(d, toWorld);
}
}    // namespace

TEST(ImageDescriptorComparison, EachFlagComparesItsPartOnly)
{
    constexpr unsigned sameGrid = CompareDimensions | CompareSpacing | CompareMatrix;
    EXPECT_EQ(sameGrid, 0x1041u);
    // Each case changes one part of the grid and names the flag that has to notice it.
    const struct
    {
        const char* name;
        std::function<void(ImageDescriptorWorld&)> change;
        unsigned detectedBy;
    } cases[] = {
        {"dimensions", [](ImageDescriptorWorld& g) { g.slices = 11; }, CompareDimensions},
        {"pixel type", [](ImageDescriptorWorld& g) { g.pixelType = PixelType::UnsignedByte; }, ComparePixelType},
        {"channels", [](ImageDescriptorWorld& g) { g.channels = 4; }, CompareChannels},
        {"scale", [](ImageDescriptorWorld& g) { g.scale = 2.0; }, CompareIntensityMapping},
        {"spacing", [](ImageDescriptorWorld& g) { g.spacing.y() = 1.5001; }, CompareSpacing},
        {"turned",
         [](ImageDescriptorWorld& g) {
             g.matrixToWorld.topLeftCorner<3, 3>() *= Eigen::AngleAxisd(1e-4, Eigen::Vector3d::UnitZ()).matrix();
         },
         CompareMatrix},
        {"moved 0.01 mm", [](ImageDescriptorWorld& g) { g.matrixToWorld(0, 3) += 0.01; }, CompareMatrix},
        {"NaN", [](ImageDescriptorWorld& g) { g.matrixToWorld(1, 1) = NAN; }, CompareMatrix},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImageDescriptorWorld changed = grid();
        c.change(changed);
        EXPECT_FALSE(isApprox(grid(), changed, c.detectedBy));
        // Clearing the detecting flag from the mask leaves the other parts to compare, and these
        // must still agree.
        EXPECT_TRUE(isApprox(grid(), changed, ~c.detectedBy & 0x104Fu));
        // The combined flags notice a change only if its own flag is among them: 11 slices make
        // the grids differ, 4 channels do not.
        EXPECT_EQ(isApprox(grid(), changed, sameGrid), (c.detectedBy & sameGrid) == 0);
    }
}

TEST(ImageDescriptorComparison, RoundingOfAPoseRoundTripStillAgrees)
{
    // The pose as an image keeps it: world to image, and back.
    ImageDescriptorWorld roundTrip = grid();
    // Inverting twice leaves rounding errors, so the matrix need not be equal bit by bit.
    roundTrip.matrixToWorld = Eigen::Matrix4d(roundTrip.matrixToWorld.inverse()).inverse();
    EXPECT_TRUE(isApprox(grid(), roundTrip, 0x104Fu));
    ImageDescriptorWorld farOff = grid();
    farOff.matrixToWorld(0, 3) += 1e-5;    // 10 nm, 300 mm from the origin: below the relative precision
    // The shift is about 3e-8 of the 300 mm translation. That passes the default tolerance, but
    // not the 1e-9 given below.
    EXPECT_TRUE(isApprox(grid(), farOff, CompareMatrix));
    EXPECT_FALSE(isApprox(grid(), farOff, CompareMatrix, 1e-9));
}
