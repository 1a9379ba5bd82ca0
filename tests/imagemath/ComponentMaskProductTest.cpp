// The component mask product: an image times an unsigned 8-bit mask, in place, through both
// images' intensity mappings. Where the image has a GPU copy the product runs on the GPU, where
// it is held only in memory on the CPU; the suite's second run (RIVIZED_GL=0) evaluates the same
// cases on the CPU loop.
#include "imagemath/ComponentMaskProduct.h"
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;

namespace
{
// The values are the stored bytes, before the scale is applied. Several channels are interleaved,
// so six values with channels = 3 make two voxels.
std::shared_ptr<SharedImage> maskRow(const std::vector<double>& stored, double scale = 1.0, int channels = 1)
{
    return TestImages::storedRow(PixelType::UnsignedByte, stored, 0.0, scale, channels);
}
}    // namespace

TEST(ComponentMaskProductTest, MultipliesThroughBothIntensityMappings)
{
    struct Case
    {
        const char* what;
        PixelType type;
        double shift;
        std::vector<double> image;
        std::vector<double> mask;
        // Divides the stored mask value: a stored 1 with scale 2 multiplies by 0.5.
        double maskScale;
        std::vector<double> expected;
    };
    // Expected values are stored ones, after mapping back. With shift 100, a stored 150 is 50;
    // times 0 it is 0, stored as 0 + 100 = 100. With mask scale 2, -5 becomes -2.5 and is stored
    // as -3. The value 4000000000 is above the int32 maximum, so a detour through int would spoil
    // it. The last case writes -0.1 * 3 because that double is not the one nearest to -0.3.
    const Case cases[] = {
        {"0 zeroes, 1 keeps", PixelType::Float, 0.0, {-2.5, 7.25, 0.5, 3}, {0, 1, 0, 1}, 1.0, {0, 7.25, 0, 3}},
        {"unsigned 8-bit by its own kind", PixelType::UnsignedByte, 0.0, {200, 17, 255}, {1, 0, 1}, 1.0, {200, 0, 255}},
        // Stored 150 stands for 50; intensity 0 is stored as 100, not 0.
        {"int16 with shift 100", PixelType::Short, 100.0, {150, 150, -20}, {1, 0, 0}, 1.0, {150, 100, 100}},
        // A stored 1 reads 0.5: halves are rounded away from zero.
        {"mask of scale 2 over int8", PixelType::Byte, 0.0, {-5, 5, 3}, {1, 1, 1}, 2.0, {-3, 3, 2}},
        {"a mask value of 3 triples", PixelType::Short, 0.0, {7, -11, 4}, {3, 3, 0}, 1.0, {21, -33, 0}},
        {"half float through float", PixelType::HalfFloat, 0.0, {1.5, -4}, {1, 0}, 1.0, {1.5, 0}},
        {"int32 on the CPU", PixelType::Int, 0.0, {-70000, 123456}, {0, 1}, 1.0, {0, 123456}},
        {"uint32 on the CPU", PixelType::UnsignedInt, 0.0, {4000000000, 9}, {1, 0}, 1.0, {4000000000, 0}},
        {"double on the CPU", PixelType::Double, 0.0, {1e-300, -0.1}, {1, 3}, 1.0, {1e-300, -0.1 * 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto mask = maskRow(c.mask, c.maskScale);
        const auto image = TestImages::storedRow(c.type, c.image, c.shift);
        EXPECT_TRUE(multiplyByComponentMask(*image, *mask));
        EXPECT_EQ(TestImages::storedValues(*image), c.expected);
        EXPECT_EQ(image->descriptor().pixelType, c.type);

        // The same on the GPU evaluator alone, for the types it writes.
        const auto onGpu = TestImages::storedRow(c.type, c.image, c.shift);
        const bool evaluated = Testing::assignOnGpu(*onGpu, componentMaskProductExpression(*onGpu, *mask));
        // Evaluation must happen exactly when GL is present and the type can be written there.
        // Otherwise this half only checks that it was declined.
        EXPECT_EQ(evaluated, glAvailable() && Testing::gpuWritable(c.type));
        if (evaluated)
        {
            EXPECT_EQ(TestImages::storedValues(*onGpu), c.expected);
        }
    }
}

TEST(ComponentMaskProductTest, EachChannelTakesTheMaskChannelOfItsIndex)
{
    // Two voxels of three channels.
    const auto image = TestImages::storedRow(PixelType::Float, {1, 2, 3, 4, 5, 6}, 0.0, 1.0, 3);
    // Voxel 0 is (1, 2, 3) times (1, 0, 2) = (1, 0, 6), voxel 1 is (4, 5, 6) times (0, 1, 1) = (0,
    // 5, 6). Using the first mask channel throughout would give (1, 2, 3) and zeros.
    const auto mask = maskRow({1, 0, 2, 0, 1, 1}, 1.0, 3);
    ASSERT_TRUE(multiplyByComponentMask(*image, *mask));
    EXPECT_EQ(TestImages::values<float>(*image), (std::vector<float>{1, 0, 6, 0, 5, 6}));
}

TEST(ComponentMaskProductTest, SerialParallelAndGpuFormsAgree)
{
    for (int depth : {8, 9})
    {
        SCOPED_TRACE(depth);
        const ImageDescriptor d(PixelType::Short, Eigen::Vector3i(11, 7, depth), 2);
        const auto source = Testing::randomImage(d, -3000, 3000, 5);
        const auto mask = Testing::randomImage(ImageDescriptor(PixelType::UnsignedByte, d.dimensions(), 2), 0, 1, 6);
        std::vector<short> expected = TestImages::values<short>(*source);
        const std::vector<unsigned char> m = TestImages::values<unsigned char>(*mask);
        // The product is formed in int. With a mask of 0 or 1 it stays within the source's range,
        // so the cast to short loses nothing.
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = short(expected[i] * m[i]);

        // An image held only in memory is multiplied on the CPU, which leaves it without GPU
        // copy; one with a GPU copy is multiplied there, which leaves the copy holding the result.
        const auto onCpu = source->clone();
        ASSERT_TRUE(multiplyByComponentMask(*onCpu, *mask));
        EXPECT_EQ(TestImages::values<short>(*onCpu), expected);
        EXPECT_FALSE(onCpu->hasGl());

        const std::shared_ptr<SharedImage> withGl = source->clone();
        // Called only to create the GPU copy, which is what sends the product to the GPU. Without
        // GL the values must still be right, and the last check then expects no matching copy.
        withGl->gl();
        ASSERT_TRUE(multiplyByComponentMask(*withGl, *mask));
        EXPECT_EQ(TestImages::values<short>(*withGl), expected);
        EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*withGl), glAvailable());
    }
}

TEST(ComponentMaskProductTest, StrategyIsCpuOnlyFor32BitIntegersDoublesAndMoreThanFourChannels)
{
    const struct
    {
        PixelType type;
        int channels;
        int maskChannels;
        DeviceStrategy strategy;
    } cases[] = {
        {PixelType::UnsignedByte, 1, 1, DeviceStrategy::FollowData},
        {PixelType::Float, 4, 4, DeviceStrategy::FollowData},
        {PixelType::Int, 1, 1, DeviceStrategy::CpuOnly},
        {PixelType::UnsignedInt, 1, 1, DeviceStrategy::CpuOnly},
        {PixelType::Double, 1, 1, DeviceStrategy::CpuOnly},
        {PixelType::Float, 5, 5, DeviceStrategy::CpuOnly},
        {PixelType::Float, 4, 5, DeviceStrategy::CpuOnly},
    };
    // Only the expression is built, so the pair of 4 image and 5 mask channels need not fit. It
    // shows that the mask's count alone can force the CPU. The pixel type is the image's, although
    // the mask is an operand too.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.channels);
        const auto image = Testing::filledImage(ImageDescriptor(c.type, Eigen::Vector3i(2, 2, 1), c.channels), 1.0);
        const auto mask =
            Testing::filledImage(ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(2, 2, 1), c.maskChannels), 1.0);
        const auto expression = componentMaskProductExpression(*image, *mask);
        EXPECT_EQ(expression.deviceStrategy(), c.strategy);
        EXPECT_EQ(expression.imgDesc().pixelType, c.type);
    }
}

TEST(ComponentMaskProductTest, AMaskOfAnotherLayoutIsRefusedAndTheImageKept)
{
    const std::vector<double> stored = {1, 2, 3, 4, 5, 6};
    const auto image = TestImages::storedRow(PixelType::Float, stored, 0.0, 1.0, 3);
    // The image has two voxels of three channels. The 1×2×1 mask also has six elements, so
    // comparing element counts would let it through; the dimensions themselves have to agree.
    const struct
    {
        const char* what;
        std::shared_ptr<SharedImage> mask;
    } cases[] = {
        {"one channel for three", maskRow({1, 1})},
        {"fewer voxels", maskRow({1, 1, 1}, 1.0, 3)},
        {"another grid of as many elements",
         TestImages::makeImageOfType(ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(1, 2, 1), 3),
                                     [](std::size_t) { return 1; })},
        {"not unsigned 8-bit", TestImages::storedRow(PixelType::Float, {1, 1, 1, 1, 1, 1}, 0.0, 1.0, 3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The masks hold only ones, so an unwanted multiplication would leave the values as they
        // were. The unchanged revision is what shows that the memory was not written. It is read
        // anew for each case because the image is shared by them.
        const unsigned revision = image->memRevision();
        EXPECT_FALSE(fitsAsComponentMask(*image, *c.mask));
        EXPECT_FALSE(multiplyByComponentMask(*image, *c.mask));
        EXPECT_EQ(TestImages::storedValues(*image), stored);
        EXPECT_EQ(image->memRevision(), revision);
    }
}
