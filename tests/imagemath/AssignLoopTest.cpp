/*
 * Checks how an expression assigned to an image leaf ends up in memory. One group of tests pins
 * the conversion of a computed double to the element type and the shift and scale applied on the
 * way in and out. Another runs the same assignment over different grid sizes, channel counts and
 * thread counts, where the result must not change. The rest cover constant fills, bit-exact raw
 * copies, in-place expressions and assignments that must be refused. Results are read straight
 * from the target's memory, so the mapping of a reading leaf cannot hide a wrong stored value.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/Scalar.h"

#include "tests/imagemath/TestImages.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Revududu::Testing::notANumber;
using Revududu::Testing::infinity;

namespace
{
// One row of the conversion table. Shift, scale and raw come last and have defaults, so a row
// about plain rounding or saturation needs just the first three entries.
struct ConversionCase
{
    PixelType type;
    // The expression's value before the target's mapping; rounding and saturation apply to the
    // mapped value.
    double value;
    double expected;    // the stored element, as double
    double shift = 0.0;
    double scale = 1.0;
    // Makes the target leaf skip shift and scale: 10 with shift 2 and scale 0.5 is stored as 10
    // instead of 6.
    bool raw = false;
};

// Assigns the constant to a 1×1×1 image of element type T, so that the mapping and the conversion
// of the assignment both run, then reads the element back through the pointer, without the inverse
// mapping.
template <class T>
double storeOne(const ConversionCase& c)
{
    ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i::Ones());
    d.shift = c.shift;
    d.scale = c.scale;
    TypedImage<T> image(d);
    Array<TypedImage<T>, T, false> target(&image, c.raw);
    target = Scalar<double>(c.value);
    // Widening to double is exact for the integer and floating types of the table, so the caller
    // can compare with ==.
    return static_cast<double>(image.pointer()[0]);
}

// Bridges the run-time pixel type of a table row to the template parameter of storeOne. The result
// leaves through the captured variable because the visitor's own return value is a bool.
double storedValue(const ConversionCase& c)
{
    double stored = 0;
    internal::visitElementType(c.type, [&]<class T>() {
        stored = storeOne<T>(c);
        return true;
    });
    return stored;
}

// Runs `assign` with 1 and with 4 OpenMP threads and returns both results.
template <class F>
std::pair<std::vector<float>, std::vector<float>> withOneAndFourThreads(F assign)
{
    // The thread setting outlasts this function, so it is put back for the tests that follow.
    // `assign` has to return a copy of its result, since both runs may write to the same target.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    std::vector<float> one = assign();
    omp_set_num_threads(4);
    std::vector<float> four = assign();
    omp_set_num_threads(before);
    return {one, four};
}
}    // namespace

// Each row goes through storeOne. For example, 1e12 as UnsignedByte first saturates to 2147483647
// (0x7FFFFFFF), whose low byte is 255, while 255.5 rounds to 256 and leaves 0. In the last row
// (127 + 1) · 2 = 256, so the wrap-around happens after the mapping.
TEST(AssignLoopTest, ValuesAreStoredByTheConversionTable)
{
    using P = PixelType;
    const ConversionCase cases[] = {
        // Integers round halves away from zero.
        {P::Int, 2.5, 3}, {P::Int, -2.5, -3}, {P::Int, 0.5, 1}, {P::Int, -0.5, -1},
        // 8- and 16-bit types keep the low bits of the saturated 32-bit integer.
        {P::UnsignedByte, 300.0, 44}, {P::UnsignedByte, 255.5, 0}, {P::UnsignedByte, -1.0, 255},
        {P::UnsignedByte, 1e12, 255}, {P::UnsignedByte, infinity, 255}, {P::UnsignedByte, -infinity, 0},
        {P::Byte, 200.0, -56}, {P::Byte, 127.5, -128}, {P::Byte, -129.0, 127}, {P::Byte, -2.5, -3},
        {P::UnsignedShort, 65536.0, 0}, {P::UnsignedShort, -1.0, 65535}, {P::UnsignedShort, 2.5, 3},
        {P::Short, 32768.0, -32768}, {P::Short, -32769.0, 32767}, {P::Short, -0.5, -1},
        // 32-bit types saturate.
        {P::Int, 3.0e9, 2147483647}, {P::Int, -3.0e9, -2147483648.0}, {P::Int, infinity, 2147483647},
        {P::UnsignedInt, -0.6, 0}, {P::UnsignedInt, 5.0e9, 4294967295.0}, {P::UnsignedInt, 4294967294.5, 4294967295.0},
        {P::UnsignedInt, -infinity, 0},
        // NaN stores 0 in every integer type.
        {P::Byte, notANumber, 0}, {P::UnsignedByte, notANumber, 0}, {P::Short, notANumber, 0}, {P::UnsignedShort, notANumber, 0},
        {P::Int, notANumber, 0}, {P::UnsignedInt, notANumber, 0},
        // float rounds to nearest even and overflows to infinity; double keeps the value.
        {P::Float, 0.1, double(0.1f)}, {P::Float, 1.0e39, infinity}, {P::Float, -1.0e39, -infinity},
        {P::Float, 1.0 + 0x1p-24, 1.0}, {P::HalfFloat, 0.1, double(0.1f)}, {P::Double, 0.1, 0.1},
        {P::Double, -infinity, -infinity},
        // The target's mapping: (v + shift) · scale, unless raw.
        {P::UnsignedByte, 10.0, 6, 2.0, 0.5}, {P::Float, 10.0, 6, 2.0, 0.5}, {P::UnsignedByte, 10.0, 10, 2.0, 0.5, true},
        {P::Short, 1.0, 25, -0.5, 50.0}, {P::UnsignedByte, 127.0, 0, 1.0, 2.0},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pixel type " << int(c.type) << ", value " << c.value << ", shift "
                                        << c.shift << ", scale " << c.scale << (c.raw ? ", raw" : ""));
        EXPECT_EQ(storedValue(c), c.expected);
    }
    // NaN stays NaN in the floating types.
    EXPECT_TRUE(std::isnan(storedValue({PixelType::Float, notANumber, 0})));
    // NaN needs isnan here because it compares unequal to itself, which rules it out as an
    // expected value in the table above.
    EXPECT_TRUE(std::isnan(storedValue({PixelType::Double, notANumber, 0})));
}

// Reading undoes what storing does: stored / scale − shift. The target has no mapping of its own,
// so its element shows exactly what the source leaf delivered.
TEST(AssignLoopTest, ReadingMapsStoredValuesUnlessRaw)
{
    ImageDescriptor mapped(PixelType::Double, Eigen::Vector3i::Ones());
    mapped.shift = 2.0;
    mapped.scale = 0.5;
    TypedImage<double> source(mapped);
    source.pointer()[0] = 6;
    TypedImage<double> target(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones()));
    Array<TypedImage<double>, double, false> out(&target);

    out = Array<TypedImage<double>, double, false>(&source);    // 6 / 0.5 − 2
    EXPECT_EQ(target.pointer()[0], 10.0);
    out = Array<TypedImage<double>, double, false>(&source, true);
    EXPECT_EQ(target.pointer()[0], 6.0);
}

// Compares the loop with itself, with one and with four threads, and with the element rule worked
// out by hand. Nine and 13 slices do not divide evenly among four threads, so the blocks of the
// team differ in size.
TEST(AssignLoopTest, ResultsDoNotDependOnTheThreadCountOrTheSerialThreshold)
{
    std::vector<std::vector<float>> results;
    // A slice holds 5 · 3 · 2 = 30 elements, so 8 slices give 240 and 9 give 270. The slice is the
    // slowest index and the source values depend on the element index alone, which makes the
    // smaller result a prefix of the larger one.
    for (int slices : {8, 9, 13})
    {
        SCOPED_TRACE(slices);
        ImageDescriptor d(PixelType::Float, Eigen::Vector3i(5, 3, slices), 2);
        d.shift = 0.25;
        d.scale = 3.0;
        auto source = TestImages::makeImage<float>(d, [](std::size_t i) { return 0.5f * float(i) - 7.0f; });
        ImageDescriptor targetLayout = d;
        targetLayout.shift = -1.0;
        targetLayout.scale = 0.75;
        TypedImage<float> target(targetLayout);

        // Both runs write to the same target, so the lambda copies the elements out before the
        // second run overwrites them.
        const auto [one, four] = withOneAndFourThreads([&] {
            Array<TypedImage<float>, float, false>{&target} =
                Array<TypedImage<float>, float, false>(&static_cast<TypedImage<float>&>(*source->mem()));
            return std::vector<float>(target.pointer(), target.pointer() + target.size());
        });
        // Exact equality is intended: an element's value depends on its own source element, so
        // splitting the work differently must not change a single bit of rounding.
        EXPECT_EQ(one, four);
        // The element rule: read s / 3 − 0.25, store (v − 1) · 0.75.
        const float* s = TestImages::elements<float>(*source);
        for (std::size_t i = 0; i < one.size(); i += 7)
            EXPECT_EQ(one[i], float((double(s[i]) / 3.0 - 0.25 - 1.0) * 0.75)) << i;
        results.push_back(one);
    }
    // The 8 slices evaluated by the calling thread alone equal the first 8 of the 9 that an
    // OpenMP team evaluated.
    ASSERT_EQ(results[1].size(), results[0].size() / 8 * 9);
    EXPECT_TRUE(std::equal(results[0].begin(), results[0].end(), results[1].begin()));
}

// The element index modulo the channel count must select the constant, wherever a thread's block
// starts or a copied piece ends. A piece that broke off inside a voxel would shift the pattern for
// what follows.
TEST(AssignLoopTest, FillsWriteEveryChannelOfEveryVoxel)
{
    // The larger image is filled by copying a written piece over the rest of each thread's
    // block, in pieces that need not divide the block.
    for (const Eigen::Vector3i& dims : {Eigen::Vector3i(4, 3, 10), Eigen::Vector3i(67, 61, 11)})
    {
        SCOPED_TRACE(dims.transpose());
        TypedImage<short> target(ImageDescriptor(PixelType::Short, dims, 3));
        Array<TypedImage<short>, short, false> leaf(&target);
        leaf = ChannelWiseScalar<double, 3>(Eigen::Vector3d(1.0, -2.0, 3.4));
        // The constants after conversion to short: 3.4 rounds to 3.
        const short expected[] = {1, -2, 3};
        for (std::size_t i = 0; i < target.size(); ++i)
            ASSERT_EQ(target.pointer()[i], expected[i % 3]) << i;
    }

    // More channels than a fill pattern holds take the element-by-element road.
    TypedImage<unsigned char> wide(ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(2, 2, 2), 20));
    Array<TypedImage<unsigned char>, unsigned char, false>{&wide} = Scalar<double>(300.0);
    EXPECT_TRUE(std::all_of(wide.pointer(), wide.pointer() + wide.size(), [](unsigned char v) { return v == 44; }));
}

// Covers values that arithmetic or a comparison would blur: the sign of zero, a denormal and NaN.
// The bytes are compared because == treats -0.0 and 0.0 as equal and NaN as different from itself.
TEST(AssignLoopTest, ARawCopyReproducesTheSourceBitForBit)
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(3, 2, 9), 2);
    TypedImage<float> source(d);
    const float special[] = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f};
    for (std::size_t i = 0; i < source.size(); ++i)
        source.pointer()[i] = special[i % 5];
    ImageDescriptor mapped = d;
    mapped.shift = 5.0;    // ignored by raw leaves
    TypedImage<float> target(mapped);
    Array<TypedImage<float>, float, false>{&target, true} = Array<TypedImage<float>, float, false>(&source, true);
    EXPECT_EQ(std::memcmp(source.pointer(), target.pointer(), source.size() * sizeof(float)), 0);
}

// Sets each of the three extents and the channel count to zero in turn. assignFrom reports such a
// target by returning false, even though the constant itself could be evaluated anywhere.
TEST(AssignLoopTest, TargetsWithoutElementsAreNotWritten)
{
    for (const Eigen::Vector4i& dims : {Eigen::Vector4i(0, 2, 2, 1), Eigen::Vector4i(2, 0, 2, 1),
                                        Eigen::Vector4i(2, 2, 0, 1), Eigen::Vector4i(2, 2, 2, 0)})
    {
        SCOPED_TRACE(dims.transpose());
        TypedImage<int> target(ImageDescriptor(PixelType::Int, dims.head<3>(), dims[3]));
        EXPECT_FALSE((Array<TypedImage<int>, int, false>(&target).assignFrom(Scalar<double>(1.0))));
    }
}

// Refusal has to come before the first write: after three failed assignments the target still
// holds its initial zeros, and each attempt has logged one warning.
TEST(AssignLoopTest, AnExpressionThatReadsElsewhereThanTheTargetIsRefused)
{
    TypedImage<float> target(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2), 4));
    Array<TypedImage<float>, float, false> leaf(&target);
    // Must exist before the assignments, as their warnings are counted at the end.
    ScopedLogCapture log;
    // A three-value constant has no value for channel 3.
    EXPECT_FALSE(leaf.assignFrom(ChannelWiseScalar<double, 3>(Eigen::Vector3d(1, 2, 3))));
    // A smaller source image, and a leaf that found no memory copy of the element type.
    TypedImage<float> small(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 1), 4));
    EXPECT_FALSE(leaf.assignFrom(Array<TypedImage<float>, float, false>(&small)));
    EXPECT_FALSE(leaf.assignFrom(Array<TypedImage<float>, float, false>(nullptr)));
    EXPECT_TRUE(std::all_of(target.pointer(), target.pointer() + target.size(), [](float v) { return v == 0.0f; }));
    ASSERT_EQ(log.messages(Log::Warning).size(), 3u);
    EXPECT_EQ(log.messages()[0].category, "ImageMath");
}

// Without a copy of the voxel, the values (0, 1) would become (1, 1): channel 0 receives 1, and
// channel 1 then reads that new 1 instead of the old 0.
TEST(AssignLoopTest, AnExpressionReadingItsOwnVoxelSeesTheVoxelAsItWas)
{
    // Swapping two channels in place needs the old value of the channel written first, also
    // beyond the channels a voxel buffer holds.
    for (int channels : {2, 5, 20})
    {
        SCOPED_TRACE(channels);
        TypedImage<int> image(ImageDescriptor(PixelType::Int, Eigen::Vector3i(3, 2, 10), channels));
        for (std::size_t i = 0; i < image.size(); ++i)
            image.pointer()[i] = int(i);
        using Leaf = Array<TypedImage<int>, int, false>;
        // The identity order with its first two entries exchanged, for example {1, 0, 2, 3, 4} for
        // five channels.
        std::vector<unsigned long> order(static_cast<std::size_t>(channels));
        std::iota(order.begin(), order.end(), 0ul);
        std::swap(order[0], order[1]);
        Leaf{&image} = internal::ChannelSwizzleViewTpl<Leaf>(Leaf(&image), order);
        for (std::size_t i = 0; i < image.size(); ++i)
        {
            const std::size_t c = i % std::size_t(channels);
            // The image started as element i = i, so channel 0 now holds its right neighbour's
            // index, channel 1 its left neighbour's, and the other channels their own.
            const std::size_t expected = c == 0 ? i + 1 : c == 1 ? i - 1 : i;
            ASSERT_EQ(image.pointer()[i], int(expected)) << i;
        }
    }
}

// Two channels more than the buffer holds forces the other evaluation path. The expression nests a
// product and a channel combination in a sum, so the path has to work through the whole tree: 2i +
// i = 3i, exact in double.
TEST(AssignLoopTest, VoxelsOfMoreChannelsThanTheVoxelBufferAreEvaluatedElementByElement)
{
    const int channels = internal::maxVoxelChannels + 2;
    TypedImage<double> source(ImageDescriptor(PixelType::Double, Eigen::Vector3i(2, 1, 1), channels));
    for (std::size_t i = 0; i < source.size(); ++i)
        source.pointer()[i] = double(i);
    TypedImage<double> target(source.descriptor());
    using Leaf = Array<TypedImage<double>, double, false>;
    Leaf{&target} = Leaf(&source) * 2.0 + combineChannels(Leaf(&source));
    for (std::size_t i = 0; i < target.size(); ++i)
        ASSERT_EQ(target.pointer()[i], 3.0 * double(i)) << i;
}

namespace
{
// Fills `count` elements at `offset` of a buffer through the loop's block fill and checks
// every element, and that the elements around were not written.
template <class T>
void expectBlockFill(int channels, std::size_t offset, std::size_t count, const std::vector<double>& values)
{
    // The pattern holds values already converted to T, so fillBlock deals with finished elements
    // and the mapping and rounding rules play no part here. `channels` must not exceed what
    // pattern.values can hold.
    internal::ChannelPattern<T> pattern;
    for (int c = 0; c < channels; ++c)
        pattern.values[std::size_t(c)] = static_cast<T>(values[std::size_t(c)]);
    // T(1) marks untouched memory, so `values` must not contain 1, or a write outside the block
    // could go unnoticed. The 7 extra elements catch a fill that runs past its end.
    std::vector<T> buffer(offset + count + 7, T(1));
    // The pattern starts with channel 0 at the block's first element, not at the buffer's, which
    // is why the check below takes i modulo channels without the offset.
    internal::fillBlock(pattern, channels, buffer.data() + offset, count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(buffer[offset + i], pattern.values[i % std::size_t(channels)])
            << "element " << i << " of " << count << ", offset " << offset << ", channels " << channels;
    for (std::size_t i = 0; i < offset; ++i)
        ASSERT_EQ(buffer[i], T(1));
    for (std::size_t i = offset + count; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], T(1));
}
}    // namespace

TEST(AssignLoopTest, BlockFillsWriteThePatternWhateverTheSizeAlignmentAndChannels)
{
    // Large blocks go past the caches in 8- or 16-byte stores, after and before single elements.
    const std::size_t large = internal::streamingFillBytes + 1000;
    // Five values serve up to five channels; smaller counts use the first ones. Counts of 3 and 5
    // do not divide an 8- or 16-byte store evenly, so the pattern's phase changes from one store
    // to the next.
    const std::vector<double> values = {3, 250, 7, 12, 99};
    // Offsets are in elements, so the same offset shifts the start by a different number of bytes
    // in each type: 3 bytes for unsigned char, 12 for float.
    for (std::size_t offset : {0u, 1u, 3u})
        for (int channels : {1, 2, 3, 5})
        {
            expectBlockFill<unsigned char>(channels, offset, large, values);
            // The byte total is divided by the element size to keep the block at about `large`
            // bytes; the additions in the next calls leave odd remainders at the end.
            expectBlockFill<short>(channels, offset, large / 2, {-3, 250, 7, 12, 99});
            expectBlockFill<float>(channels, offset, large / 4 + 3, {0.5, -2.25, 7, 1e6, 3});
            expectBlockFill<double>(channels, offset, large / 8 + 1, {0.5, -2.25, 7, 1e6, 3});
            expectBlockFill<float>(channels, offset, 100, {0.5, -2.25, 7, 1e6, 3});
        }
    // Patterns of one repeated byte are set byte-wise; a negative zero is not one of them.
    expectBlockFill<float>(3, 1, large / 4, {0, 0, 0});
    // 257 is 0x0101, two equal bytes, so a short pattern can qualify for byte-wise setting without
    // being zero.
    expectBlockFill<short>(2, 1, 1000, {257, 257});
    expectBlockFill<float>(1, 0, large / 4, {-0.0});
}
