// The host's image registration front with its similarity measures and weights: LC2 as a
// measure (exact combinations score 1, a shift is recovered), weights and masks that pick one of
// two independently moving blobs, and the status a failed or unknown run reports.
#include "platform/algorithms/ImageRegistration.h"

#include "platform/algorithms/LinearCorrelationOfLinearCombination.h"
#include "platform/algorithms/LocalNormalizedCrossCorrelation.h"
#include "platform/algorithms/ParametricImageRegistration.h"
#include "platform/algorithms/SimilarityMeasureFactory.h"
#include "platform/core/HostJournal.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/ExplicitIntensityMask.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/SampledTestImages.h"
#include "tools/phantoms/Phantoms.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Revududu;

namespace
{
using Field = std::function<double(const Eigen::Vector3d&)>;

// A float image of `field` on a centred grid of `dims` voxels of `spacing` mm.
std::shared_ptr<SharedImage> imageOf(const Eigen::Vector3i& dims, double spacing, const Field& field)
{
    ImageDescriptor descriptor(PixelType::Float, dims, 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity()));
    const Eigen::Matrix4d pixelToWorld = image->descriptorWorld().pixelToWorldMatrix();
    float* voxels = static_cast<TypedImage<float>*>(image->mem())->pointer();
    // `field` is called exactly once per voxel in storage order, x fastest; linearCombinationOf
    // relies on this order.
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                voxels[i++] = float(field((pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>()));
    return image;
}

// Copies the voxels, so the grid does not depend on the image afterwards. The image must hold
// floats, since the reference cast throws otherwise, and one channel, since just dims.prod()
// elements are taken.
ScalarGrid gridOf(const SharedImage& image)
{
    const auto& typed = dynamic_cast<const TypedImage<float>&>(*image.mem());
    ScalarGrid grid;
    grid.dims = image.descriptor().dimensions();
    grid.pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    grid.values.assign(typed.pointer(), typed.pointer() + grid.dims.prod());
    return grid;
}

// Moves the content by +t: what `field` has at q appears at q + t. Both arguments are captured by
// value, so the result may outlive them.
Field shifted(const Field& field, const Eigen::Vector3d& t)
{
    return [field, t](const Eigen::Vector3d& p) { return field(p - t); };
}

const Field phantom = [](const Eigen::Vector3d& p) { return Phantoms::intensity(p); };

// fixed = a·M + b·|∇M| + c on the moving image's own grid, |∇M| as LC2 takes it.
std::shared_ptr<SharedImage> linearCombinationOf(const SharedImage& moving, double a, double b, double c)
{
    const ScalarGrid grid = gridOf(moving);
    const std::vector<float> ones(grid.values.size(), 1.0f);
    const std::vector<double> gradient =
        LinearCorrelationOfLinearCombination::gradientMagnitude(grid, grid.values, ones);
    std::size_t i = 0;
    // The position is ignored: the counter pairs the n-th call with the n-th voxel of `grid`,
    // which holds only while imageOf visits voxels in storage order. The result gets the x spacing
    // on all axes and an identity pose, so `moving` must be isotropic and unposed for the two
    // grids to coincide.
    return imageOf(grid.dims, moving.descriptor().spacing.x(), [&](const Eigen::Vector3d&) {
        const std::size_t k = i++;
        return a * grid.values[k] + b * gradient[k] + c;
    });
}

// Where the registration took the moving image: its motion, as the translation it gives the
// origin and its rotation angle in degrees.
struct RecoveredMotion
{
    Eigen::Vector3d translation;
    double angleDegrees;
};
// Expects a rigid matrix, as the upper 3×3 block is read as a rotation. The angle comes out
// non-negative, with the sense of the turn in the axis, so tests need only an upper bound on it.
RecoveredMotion motionOf(const Eigen::Matrix4d& motion)
{
    return {motion.block<3, 1>(0, 3),
            Eigen::AngleAxisd(Eigen::Matrix3d(motion.block<3, 3>(0, 0))).angle() * 180.0 / 3.14159265358979};
}
}    // namespace

TEST(LinearCorrelationOfLinearCombination, AnExactCombinationScoresOneAndAnUnrelatedImageLess)
{
    const std::shared_ptr<SharedImage> moving = imageOf({30, 28, 26}, 2.0, phantom);
    const ScalarGrid movingGrid = gridOf(*moving);
    const std::vector<float> weights(movingGrid.values.size(), 1.0f);
    const LinearCorrelationOfLinearCombination lc2;
    const struct
    {
        double a, b, c;
    } combinations[] = {{1.0, 0.0, 0.0}, {0.5, 3.0, 40.0}, {-2.0, 5.0, -7.0}, {0.0, 1.0, 0.0}};
    // The combinations cover the plain image, a mix with an offset, an inverted contrast and the
    // gradient alone. All must fit equally well, because the measure finds the coefficients
    // itself.
    for (const auto& k : combinations)
    {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.c);
        const ScalarGrid fixed = gridOf(*linearCombinationOf(*moving, k.a, k.b, k.c));
        // The cost is the negated similarity, so a perfect fit gives −1 and lower is better.
        EXPECT_NEAR(lc2.cost({fixed, movingGrid.values, weights}), -1.0, 1e-9);
    }
    // The same phantom moved by 3.5, −2.5 and 1.5 voxels: the moving image and its gradient can no
    // longer be combined into it, so the cost must stay clearly above −1.
    const ScalarGrid other = gridOf(*imageOf({30, 28, 26}, 2.0, shifted(phantom, {7, -5, 3})));
    EXPECT_GT(lc2.cost({other, movingGrid.values, weights}), -0.9);
    // No weight anywhere: nothing to compare.
    EXPECT_TRUE(std::isnan(lc2.cost({other, movingGrid.values, std::vector<float>(weights.size(), 0.0f)})));
}

TEST(ImageRegistration, EachMeasureRecoversAShift)
{
    const Eigen::Vector3d t(2.5, -1.5, 1.0);
    const std::shared_ptr<SharedImage> reference = imageOf({32, 32, 32}, 2.0, phantom);
    // NCC and LNCC compare the phantom with its shifted self. LC2 gets a fixed image with
    // different intensities, built from the phantom and its gradient.
    const struct
    {
        int mode;
        std::shared_ptr<SharedImage> fixed;
    } cases[] = {
        {SimilarityMeasureFactory::NCC, reference},
        {SimilarityMeasureFactory::LNCC, reference},
        {SimilarityMeasureFactory::LC2, linearCombinationOf(*reference, 0.5, 4.0, 10.0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto fixed = Testing::setOf({c.fixed});
        // Built anew for each measure, because compute() writes the found motion into the moving
        // image's pose and the next run must start from identity.
        auto moving = Testing::setOf({imageOf({32, 32, 32}, 2.0, shifted(phantom, t))});
        ImageRegistration registration(fixed.get(), moving.get(), ImageRegistration::Parametric, true);
        ASSERT_TRUE(registration.parametric().setSimilarityMeasure(c.mode));
        registration.compute();
        ASSERT_EQ(registration.status(), Algorithm::Success);
        const RecoveredMotion motion = motionOf(moving->get(0)->matrixToWorld());
        // The moving content sits at +t, so aligning it takes a motion of −t, here about (−2.5,
        // 1.5, −1), and the sum should vanish. The pose started as identity, so it equals the
        // motion itself. The bound of 0.5 mm is a quarter of a voxel.
        EXPECT_LT((motion.translation + t).norm(), 0.5) << motion.translation.transpose();
        EXPECT_LT(motion.angleDegrees, 0.5);
    }
}

// Two blobs that move apart: whatever weighs one of them alone makes the registration follow it.
TEST(ImageRegistration, WeightsAndMasksPickTheMotionOfOneOfTwoBlobs)
{
    const Eigen::Vector3d a(-14, 0, 0), b(14, 0, 0), ta(2.0, -1.0, 1.5), tb(-2.0, 2.0, -1.0);
    const auto blob = [](const Eigen::Vector3d& centre, const Eigen::Vector3d& sigma) {
        return [centre, sigma](const Eigen::Vector3d& p) {
            return std::exp(-0.5 * (p - centre).cwiseQuotient(sigma).squaredNorm());
        };
    };
    // The blobs differ in height and in their widths along each axis. The returned function copies
    // all it uses, since it is called after this lambda has returned.
    const auto pair = [&](const Eigen::Vector3d& shiftA, const Eigen::Vector3d& shiftB) {
        return [=](const Eigen::Vector3d& p) {
            return 100.0 * blob(a + shiftA, {4, 3, 5})(p) + 80.0 * blob(b + shiftB, {3, 5, 4})(p);
        };
    };
    // 1 within 9 mm of a centre, fading beyond.
    const auto around = [](const Eigen::Vector3d& centre) {
        // The blob centres are 28 mm apart, so a weight around one is zero at the other.
        return [centre](const Eigen::Vector3d& p) { return (p - centre).norm() < 9.0 ? 1.0 : 0.0; };
    };
    enum Kind
    {
        FixedWeight,
        MovingWeight,
        FixedMask
    };
    // Six runs: each way of weighing must be able to follow either blob, so a result that merely
    // favours the brighter one fails.
    for (const Kind kind : {FixedWeight, MovingWeight, FixedMask})
        for (const bool pickA : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (pickA ? " blob a" : " blob b"));
            auto fixed = Testing::setOf({imageOf({40, 24, 24}, 2.0, pair({0, 0, 0}, {0, 0, 0}))});
            auto moving = Testing::setOf({imageOf({40, 24, 24}, 2.0, pair(ta, tb))});
            // The moving image starts moved, so that its weight must follow its pose.
            const Eigen::Matrix4d start = Eigen::Affine3d(Eigen::Translation3d(0.5, 0.5, 0)).matrix();
            moving->get(0)->setMatrixToWorld(start);
            const Eigen::Vector3d centre = pickA ? a : b;
            const Eigen::Vector3d truth = pickA ? ta : tb;
            ImageRegistration registration(fixed.get(), moving.get(), ImageRegistration::Parametric, true);
            ParametricImageRegistration& parametric = registration.parametric();
            // The fixed weight and the mask surround the blob's unmoved centre, because the fixed
            // image has both blobs at their original places.
            if (kind == FixedWeight)
                parametric.setWeights(imageOf({40, 24, 24}, 2.0, around(centre)), nullptr);
            else if (kind == MovingWeight)
            {
                // In the moving image's own frame the blob lies at centre + truth, for blob a
                // (−14, 0, 0) + (2, −1, 1.5) = (−12, −1, 1.5). The weight is centred there and
                // then given the same start pose, so that it covers the blob in the world too.
                std::shared_ptr<SharedImage> weight = imageOf({40, 24, 24}, 2.0, around(centre + truth));
                weight->setMatrixToWorld(start);
                parametric.setWeights(nullptr, weight);
            }
            else
                fixed->setMask(std::make_shared<ExplicitIntensityMask>(*fixed->get(0),
                                                                       imageOf({40, 24, 24}, 2.0, around(centre)), 0.5f,
                                                                       255.0f),
                               0);
            registration.compute();
            ASSERT_EQ(registration.status(), Algorithm::Success);
            // The picked blob's moved centre lands on its fixed centre, the other blob's motion
            // being 5.6 mm away; a smooth blob alone leaves the rotation loosely held.
            const Eigen::Vector3d landed = (moving->get(0)->matrixToWorld() * (centre + truth).homogeneous()).head<3>();
            EXPECT_LT((landed - centre).norm(), 1.0) << landed.transpose();
        }
}

TEST(ImageRegistration, ReportsFailuresAndRecordsEachRun)
{
    // The journal is shared static state, and the end of this test compares its list of runs
    // exactly, so entries of earlier tests must go first.
    HostJournal::clear();
    auto fixed = Testing::setOf({imageOf({24, 24, 24}, 2.0, phantom)});
    auto moving = Testing::setOf({imageOf({24, 24, 24}, 2.0, shifted(phantom, {1.0, 0.0, 0.0}))});
    {
        ScopedLogCapture log;
        // Model 3 is not known to the registration. The run fails with a single message, yet it
        // still appears in the journal below.
        ImageRegistration unknown(fixed.get(), moving.get(), 3, true);
        unknown.compute();
        EXPECT_EQ(unknown.status(), Algorithm::Error);
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].text, "Unknown transformation model");
    }
    {
        // Images that do not overlap: the host's failure comes through, the pose stays.
        auto far = Testing::setOf({imageOf({24, 24, 24}, 2.0, phantom)});
        // The grids span 48 mm, so a 500 mm offset leaves no common voxel. Applying is switched
        // on, which makes the unchanged pose below a real check.
        far->get(0)->setMatrixToWorld(Eigen::Affine3d(Eigen::Translation3d(500, 0, 0)).matrix());
        ScopedLogCapture log;
        ImageRegistration apart(fixed.get(), far.get(), ImageRegistration::Parametric, true);
        apart.compute();
        EXPECT_EQ(apart.status(), Algorithm::Error);
        EXPECT_TRUE(far->get(0)->matrixToWorld().isApprox(Eigen::Affine3d(Eigen::Translation3d(500, 0, 0)).matrix()));
    }
    {
        // Without applying, the motion is found but the moving image stays.
        ImageRegistration keep(fixed.get(), moving.get(), ImageRegistration::Parametric, false);
        // A refused measure returns false. The LNCC set afterwards is what the run records, as
        // "similarityMeasure":"3".
        EXPECT_FALSE(keep.parametric().setSimilarityMeasure(7));
        keep.parametric().setAffine(true);
        keep.parametric().setSimilarityMeasure(SimilarityMeasureFactory::LNCC);
        // The fixed image serves as its own weight, which the journal shows as "fixedWeight":"1".
        keep.parametric().setWeights(fixed->getShared(0), nullptr);
        keep.compute();
        EXPECT_EQ(keep.status(), Algorithm::Success);
        EXPECT_TRUE(moving->get(0)->matrixToWorld().isIdentity());
        // The content was shifted by +1 mm along x, so the motion is about −1. It is read from
        // motion() because the pose was left alone.
        EXPECT_NEAR(keep.parametric().motion()(0, 3), -1.0, 0.3);
    }
    // Only the registration's own entries are kept, in the order they were recorded, so other
    // journal users cannot disturb the comparison.
    std::vector<std::string> runs;
    for (const HostJournal::Entry& entry : HostJournal::entries())
        if (entry.registry == "ImageRegistration")
            runs.push_back(entry.identifier);
    // The entries are compared as text, so key order and the quoted numbers matter. Both failed
    // runs are listed with the successful one.
    EXPECT_EQ(runs, (std::vector<std::string>{
                        R"({"affine":"0","fixedMask":"0","fixedWeight":"0","model":"3","movingWeight":"0","similarityMeasure":"2"})",
                        R"({"affine":"0","fixedMask":"0","fixedWeight":"0","model":"0","movingWeight":"0","similarityMeasure":"2"})",
                        R"({"affine":"1","fixedMask":"0","fixedWeight":"1","model":"0","movingWeight":"0","similarityMeasure":"3"})"}));
}
