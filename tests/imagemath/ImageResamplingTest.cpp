// Resampling one image onto another's grid with the two-image form of the resampling node: the
// nearest source voxel clamped to the source's edge on the CPU whatever the leaf's wrap and
// filter, or the border colour beyond the source when asked (as the mask attachment does), the
// source's deformation bound but never applied, and the library's assignment (on the GPU for a
// target with a GPU copy where OpenGL is on, else the loop) against a plain reference.
#include "tests/imagemath/DataPlacement.h"
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/ImageResampling.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// The mask attachment's source leaf: raw, nearest, clamp to border with a zero border.
const internal::ArraySettings attachmentSource{true, MagFilter::Nearest, Wrap::ClampToBorder, Eigen::Vector4f::Zero()};

// A row of voxels of 1 mm whose voxel x holds 10·x + 1, voxel 0 centred at world x = x0.
std::shared_ptr<SharedImage> sourceRow(int width, double x0, PixelType type = PixelType::Float)
{
    auto image = TestImages::makeImageOfType(ImageDescriptor(type, Eigen::Vector3i(width, 1, 1), 1),
                                             [](std::size_t i) { return 10.0 * double(i) + 1.0; });
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld(0, 3) = x0 + 0.5 * double(width) - 0.5;
    image->setMatrixToWorld(toWorld);
    return image;
}

// Shifts every point; any effect of it on a value would show.
class Shift : public Deformation
{
public:
    Eigen::Vector3d transformPoint(const Eigen::Vector3d& p) const override { return p + Eigen::Vector3d(3, 0, 0); }
    std::unique_ptr<Deformation> clone() const override { return std::make_unique<Shift>(); }
};
}    // namespace

TEST(ImageResamplingTest, TheCpuReadsTheNearestVoxelClampedToTheEdgeWhateverWrapAndFilter)
{
    // Source voxels at x = 0 … 3 (values 1, 11, 21, 31). Target voxels at x = −2 … 5 in steps
    // of 0.5: −0.5 rounds to −1 and is clamped to 0; k + 0.5 reads k + 1; beyond the source the
    // edge voxel, although the leaf asks for clamp to border and a linear filter.
    const auto source = sourceRow(4, 0.0);
    ImageDescriptor half(PixelType::Float, Eigen::Vector3i(15, 1, 1), 1);
    half.setSpacing(Eigen::Vector3d(0.5, 1, 1), true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld(0, 3) = -2.0 + 0.5 * 7.0;
    const auto target = std::make_shared<SharedImage>(ImageDescriptorWorld(half, toWorld));

    internal::ArraySettings linearBorder = attachmentSource;
    linearBorder.magFilter = MagFilter::Linear;
    linearBorder.borderColor = Eigen::Vector4f::Constant(99);
    Testing::assignOnCpu<float>(*target, imageResamplingExpression(*source, *target, linearBorder), true);
    EXPECT_EQ(TestImages::values<float>(*target),
              (std::vector<float>{1, 1, 1, 1, 1, 11, 11, 21, 21, 31, 31, 31, 31, 31, 31}));

    // A source of one voxel gives its value everywhere.
    const auto single = sourceRow(1, 40.0);
    Testing::assignOnCpu<float>(*target, imageResamplingExpression(*single, *target, linearBorder), true);
    EXPECT_EQ(TestImages::values<float>(*target), std::vector<float>(15, 1.0f));
}

TEST(ImageResamplingTest, TheTwoImageFormBindsTheSourcesDeformationWhichChangesNoValue)
{
    const auto source = sourceRow(6, 0.0);
    const auto target = sourceRow(9, -1.25);
    const auto expression = imageResamplingExpression(*source, *target, attachmentSource);
    ASSERT_EQ(expression.deformations().size(), 1u);
    EXPECT_EQ(expression.deformations()[0], nullptr);
    EXPECT_EQ(&expression.sharedImagesForDeformation()[0].get(), source.get());

    const auto plain = sourceRow(9, -1.25);
    resampleImage(*plain, *source, attachmentSource, true);
    source->setDeformation(std::make_shared<Shift>());
    const auto deformedExpression = imageResamplingExpression(*source, *target, attachmentSource);
    EXPECT_EQ(deformedExpression.deformations()[0], source->deformation());
    resampleImage(*target, *source, attachmentSource, true);
    EXPECT_EQ(TestImages::values<float>(*target), TestImages::values<float>(*plain));
    EXPECT_EQ(TestImages::values<float>(*target)[3], 21.0f);
}

TEST(ImageResamplingTest, TheNodeReportsTheSourcesPixelsAndChannelsOnTheTargetsGrid)
{
    ImageDescriptor s(PixelType::UnsignedShort, Eigen::Vector3i(3, 4, 5), 3);
    s.setSpacing(Eigen::Vector3d(2, 2, 2), true);
    const auto source = Testing::filledImage(s, 1.0);
    ImageDescriptor t(PixelType::Float, Eigen::Vector3i(7, 8, 9), 1);
    t.setSpacing(Eigen::Vector3d(0.5, 0.75, 1.25), true);
    const auto target = Testing::filledImage(t, 0.0);
    const ImageDescriptor reported = imageResamplingExpression(*source, *target, {}).imgDesc();
    EXPECT_EQ(reported.pixelType, PixelType::UnsignedShort);
    EXPECT_EQ(reported.channels, 3);
    EXPECT_EQ(reported.dimensions(), t.dimensions());
    EXPECT_EQ(reported.spacing, t.spacing);
}

TEST(ImageResamplingTest, SerialParallelAndGpuAssignmentsAgreeWithThePlainNearestVoxelRule)
{
    // An oblique source of other spacing, clamped to its edge on both paths.
    ImageDescriptor s(PixelType::UnsignedByte, Eigen::Vector3i(7, 6, 5), 2);
    s.setSpacing(Eigen::Vector3d(1.7, 1.3, 2.1), true);
    const auto source = TestImages::makeImageOfType(s, [](std::size_t i) { return (i * 7919) % 251; });
    Eigen::Matrix4d turned = Eigen::Matrix4d::Identity();
    turned.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 2, 2).normalized()).toRotationMatrix();
    turned.block<3, 1>(0, 3) = Eigen::Vector3d(0.4, -0.3, 0.2);
    source->setMatrixToWorld(turned);
    const internal::ArraySettings nearestAtEdge{true, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero()};

    for (int depth : {8, 9})
    {
        SCOPED_TRACE(depth);
        const ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(10, 9, depth), 2);
        const auto reference = Testing::filledImage(d, 0.0);
        Testing::assignOnCpu<unsigned char>(*reference, imageResamplingExpression(*source, *reference, nearestAtEdge),
                                            true);
        // A target held in memory is resampled on the CPU, one with a GPU copy on the GPU.
        Testing::forEachPlacement([&](const Testing::DataPlacement& placement) {
            const auto target = placement.place(Testing::filledImage(d, 0.0));
            resampleImage(*target, *source, nearestAtEdge, true);
            EXPECT_EQ(TestImages::values<unsigned char>(*target), TestImages::values<unsigned char>(*reference));
            EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*target), placement.followedToGpu());
        });
    }
}

TEST(ImageResamplingTest, ASourceOfAnotherElementTypeIsRefusedOnEveryPath)
{
    const auto source = sourceRow(4, 0.0, PixelType::Double);
    const auto target = sourceRow(4, 0.0);
    ScopedLogCapture log;
    resampleImage(*target, *source);
    EXPECT_EQ(TestImages::values<float>(*target), (std::vector<float>{1, 11, 21, 31}));
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}

TEST(ImageResamplingTest, BeyondTheSourceEveryPathReadsTheBorderColourWhenAskedAndTheEdgeByDefault)
{
    // Source voxels at x = 0 … 3, all non-zero; target voxels at x = −2 … 5.
    const auto source = sourceRow(4, 0.0);
    const internal::ArraySettings border{true, MagFilter::Nearest, Wrap::ClampToBorder, Eigen::Vector4f::Zero()};
    const auto reference = sourceRow(8, -2.0);
    Testing::assignOnCpu<float>(*reference,
                                imageResamplingExpression(*source, *reference, border, internal::OutsideSource::BorderColor),
                                true);
    const std::vector<float> expected{0, 0, 1, 11, 21, 31, 0, 0};
    EXPECT_EQ(TestImages::values<float>(*reference), expected);
    const auto target = sourceRow(8, -2.0);
    resampleImage(*target, *source, border, true, internal::OutsideSource::BorderColor);
    EXPECT_EQ(TestImages::values<float>(*target), expected);

    const internal::ArraySettings edge{true, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero()};
    resampleImage(*target, *source, edge, true);
    EXPECT_EQ(TestImages::values<float>(*target), (std::vector<float>{1, 1, 1, 11, 21, 31, 31, 31}));
}
