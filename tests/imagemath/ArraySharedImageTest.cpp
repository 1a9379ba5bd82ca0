/*
 * Fills and copies go through an Array<SharedImage> leaf into one image, whose stored elements and
 * memRevision are then read back. A write that happens moves the revision from 0 to 1; one that is
 * refused, or has nothing to write into, leaves pixels and revision as they were. Assigning to a
 * leaf changes the image it refers to, never which image that is.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/Scalar.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// A memory image the engine cannot evaluate into: it claims half-float pixels but is no
// TypedImage<float>.
class OpaqueImage : public MemImage
{
public:
    OpaqueImage()
        : MemImage(ImageDescriptor(PixelType::HalfFloat, Eigen::Vector3i(2, 2, 1)))
    {
    }
    void* data() override { return m_bytes; }
    const void* data() const override { return m_bytes; }
    std::unique_ptr<MemImage> clone() const override { return std::make_unique<OpaqueImage>(); }

private:
    // Four half-float pixels of two bytes each; they start at zero so that a stray write can be
    // noticed.
    unsigned char m_bytes[8] = {};
};
}    // namespace

TEST(ArraySharedImageTest, AFillWritesTheMemoryImageAndMarksItChanged)
{
    auto image = TestImages::makeImage<unsigned short>(Eigen::Vector3i(3, 2, 2), 3);
    Array<SharedImage> leaf(*image);
    leaf = ChannelWiseScalar<double, 3>(Eigen::Vector3d(7, 8, 9));
    const unsigned short* e = TestImages::elements<unsigned short>(*image);
    // Channels are interleaved, so i % 3 is the channel: 3·2·2 voxels of three channels give 36
    // elements running 7, 8, 9, 7 and so on.
    for (int i = 0; i < 36; ++i)
        ASSERT_EQ(e[i], 7 + i % 3) << i;
    EXPECT_EQ(image->memRevision(), 1u);
}

TEST(ArraySharedImageTest, ACopyMapsThroughBothImagesShiftAndScale)
{
    ImageDescriptor sourceLayout(PixelType::Short, Eigen::Vector3i(4, 1, 1));
    sourceLayout.shift = 1.0;
    sourceLayout.scale = 2.0;
    auto source = TestImages::makeImage<short>(sourceLayout, [](std::size_t i) { return 10 * int(i); });
    ImageDescriptor targetLayout(PixelType::Short, Eigen::Vector3i(4, 1, 1));
    targetLayout.shift = -3.0;
    auto target = TestImages::makeImage<short>(targetLayout, [](std::size_t) { return 0; });

    Array<SharedImage> out(*target);
    out = Array<SharedImage>(*source);
    // Stored s reads s / 2 − 1 and is stored as v − 3.
    const short* e = TestImages::elements<short>(*target);
    // Stored 0 reads −1 and lands as −4; stored 30 reads 14 and lands as 11.
    EXPECT_EQ(std::vector<short>(e, e + 4), (std::vector<short>{-4, 1, 6, 11}));
    EXPECT_EQ(source->memRevision(), 0u);

    // Assigning a leaf of the same type is a copy of pixels, not of the leaf.
    Array<SharedImage> same(*source);
    out = same;
    // A member-wise assignment would have left out pointing at source.
    EXPECT_EQ(out.image(), target.get());
}

TEST(ArraySharedImageTest, HalfFloatImagesAreEvaluatedAsFloat)
{
    auto half = TestImages::makeImage<float>(ImageDescriptor(PixelType::HalfFloat, Eigen::Vector3i(2, 2, 1)),
                                             [](std::size_t) { return 0; });
    Array<SharedImage>{*half} = Scalar<double>(0.1);
    // Half precision cannot hold 0.1f exactly, so equality shows the value was kept as a full
    // float despite the descriptor's pixel type.
    EXPECT_EQ(TestImages::elements<float>(*half)[3], 0.1f);
    EXPECT_EQ(half->memRevision(), 1u);
}

TEST(ArraySharedImageTest, NothingWrittenNothingMarked)
{
    // No memory copy (nor any other).
    SharedImage empty{std::shared_ptr<MemImage>()};
    // The fill must not create a memory image in order to have something to write to.
    Array<SharedImage>{empty} = Scalar<double>(1.0);
    EXPECT_FALSE(empty.mem());
    EXPECT_EQ(empty.memRevision(), 0u);

    // A memory copy the engine has no element type for.
    SharedImage opaque(std::make_shared<OpaqueImage>());
    // Here a memory image exists, so the refusal has to come from its actual class, not from a
    // null pointer or its descriptor.
    Array<SharedImage>{opaque} = Scalar<double>(1.0);
    EXPECT_EQ(static_cast<const unsigned char*>(opaque.mem()->data())[0], 0);
    EXPECT_EQ(opaque.memRevision(), 0u);
}

TEST(ArraySharedImageTest, ASourceOfAnotherElementTypeIsRefusedAndReported)
{
    auto target = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    auto source = TestImages::makeImage<int>(ImageDescriptor(PixelType::Int, Eigen::Vector3i(2, 2, 1)),
                                             [](std::size_t i) { return int(i) + 1; });
    ScopedLogCapture log;
    // The source holds 1 to 4, so even one converted pixel would break the all-zero check below.
    Array<SharedImage>{*target} = Array<SharedImage>(*source);
    const float* e = TestImages::elements<float>(*target);
    EXPECT_TRUE(std::all_of(e, e + 4, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(target->memRevision(), 0u);
    // An ASSERT, because the next line indexes the first message and must not run on an empty
    // list.
    ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
    EXPECT_EQ(log.messages()[0].category, "ImageMath");
}
