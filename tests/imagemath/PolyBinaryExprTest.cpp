/*
 * Checks sums and products that are put together at run time: `leaf` and `constant` wrap images
 * and numbers behind ExprBase pointers, `add` and `mult` join them, and `evaluateInto` writes the
 * result into an image. Several tests use one image as operand and target at once, so their
 * results depend on values being read before they are overwritten. Expected values are compared
 * exactly, without a tolerance.
 */
#include "imagemath/PolyBinaryExpr.h"

#include "imagemath/Array.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/ResampleTpl.h"
#include "imagemath/Scalar.h"

#include "tests/imagemath/TestImages.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::makePolyWrapper;

namespace
{
// Element i gets values[i % size], so {1, 2} in a two-channel image puts (1, 2) in each voxel and
// a single value fills the image. `values` must not be empty, as the index is taken modulo its
// size.
template <class T>
std::shared_ptr<SharedImage> filled(const Eigen::Vector3i& dims, int channels, const std::vector<double>& values)
{
    return TestImages::makeImage<T>(ImageDescriptor(Utils::pixelTypeId<T>(), dims, channels),
                                    [&](std::size_t i) { return values[i % values.size()]; });
}

// The leaf refers to the caller's image, not to a copy of its pixels, so evaluating into that
// image makes it operand and target together.
std::shared_ptr<ExprBase> leaf(SharedImage& image)
{
    return makePolyWrapper(Array<SharedImage>(image));
}

std::shared_ptr<ExprBase> constant(double value)
{
    return makePolyWrapper(Scalar<double>(value));
}

void evaluateInto(const ExprBase& expression, SharedImage& image)
{
    Array<SharedImage> target(image);
    expression.eval(target);
}

// An expression the sums know nothing of: it fills its target with one value.
class ForeignConstant final : public ExprBase, public ExprInterface
{
public:
    explicit ForeignConstant(double value)
        : m_value(value)
    {
    }
    std::unique_ptr<ExprBase> clone() const override { return std::make_unique<ForeignConstant>(m_value); }
    std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImage&) const override { return nullptr; }
    std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImageSet&) const override { return clone(); }
    std::unique_ptr<ExprBase> convertToSharedImgExpr(std::size_t) const override { return clone(); }
    int exprType() const override { return 0; }
    void evalImpl(Array<SharedImage, void, false>& target) const override { target = Scalar<double>(m_value); }
    void evalImpl(Array<SharedImageSet, void, false>&) const override {}
    ImageDescriptor imgDesc() const override { return ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones(), 1); }
    int numImgs() const override { return 0; }
    DeviceStrategy deviceStrategy() const override { return DeviceStrategy::CpuOnly; }

private:
    double m_value;
};
}    // namespace

TEST(PolyBinaryExprTest, IntermediatesStayInDoubleAndAreRoundedOnceWhenStored)
{
    // accumulator := D · w + accumulator into 16-bit integers: 0.4 · 3 + 0 stores round(1.2) = 1,
    // and -0.5 + 1 stores round(0.5) = 1 (halves away from zero).
    auto accumulator = filled<short>({2, 2, 2}, 3, {0});
    // The constants have to stay in double: 0.4 turned into a 16-bit integer first would make the
    // sum 0 · 3 + 0 = 0.
    evaluateInto(*constant(0.4)->mult(constant(3.0))->add(leaf(*accumulator)), *accumulator);
    EXPECT_EQ(TestImages::values<short>(*accumulator), std::vector<short>(24, 1));
    auto one = filled<short>({2, 2, 2}, 3, {1});
    // Rounding -0.5 before the addition would give -1 + 1 = 0 instead of 1.
    evaluateInto(*constant(-0.5)->add(leaf(*one)), *one);
    EXPECT_EQ(TestImages::values<short>(*one), std::vector<short>(24, 1));

    // Float: every element is the exact a·b + c rounded once.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> uniform(-100.0, 100.0);
    std::vector<double> a(4096), b(4096), c(4096);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The casts make the double vectors hold exactly what the float images store. A product of
        // two floats needs at most 24 + 24 = 48 bits, which a double's 53 hold, so a[i] * b[i]
        // below is exact.
        a[i] = float(uniform(random));
        b[i] = float(uniform(random));
        c[i] = float(uniform(random));
    }
    auto imageA = filled<float>({16, 16, 16}, 1, a);
    auto imageB = filled<float>({16, 16, 16}, 1, b);
    auto imageC = filled<float>({16, 16, 16}, 1, c);
    // imageC is addend and target, so the check below takes the old addends from the vector c.
    evaluateInto(*leaf(*imageA)->mult(leaf(*imageB))->add(leaf(*imageC)), *imageC);
    const std::vector<float> result = TestImages::values<float>(*imageC);
    for (std::size_t i = 0; i < result.size(); ++i)
        ASSERT_EQ(result[i], float(a[i] * b[i] + c[i])) << i;
}

TEST(PolyBinaryExprTest, OperandsOfEveryChannelLayoutCombineElementByElement)
{
    // a · b + c and c + a · b (a sum whose right operand is itself a product): vectors, a
    // one-channel operand repeated over few or many channels on either side, counts known only
    // at run time, and more channels than a voxel is evaluated at once.
    struct ChannelCase
    {
        int a, b, c;
    };
    const ChannelCase cases[] = {{3, 1, 3}, {1, 3, 3}, {4, 1, 4}, {2, 2, 2}, {1, 1, 1},
                                 {17, 1, 17}, {1, 17, 17}, {17, 17, 1}, {1, 1, 5}};
    const Eigen::Vector3i dims(5, 3, 2);
    const int voxels = dims.prod();
    // Passing through float gives the expectation the very values the images store; the image
    // number shifts the sine so that the operands differ.
    auto element = [](int image, std::size_t i) { return double(float(std::sin(double(i) * 0.7 + image) * 10.0)); };
    for (const ChannelCase& c : cases)
    {
        auto a = filled<float>(dims, c.a, {0});
        auto b = filled<float>(dims, c.b, {0});
        auto addend = filled<float>(dims, c.c, {0});
        int k = 0;
        for (auto* image : {a.get(), b.get(), addend.get()})
        {
            float* e = TestImages::elements<float>(*image);
            for (std::size_t i = 0; i < image->descriptor().numberOfElements(); ++i)
                e[i] = float(element(k, i));
            ++k;
        }
        const int channels = std::max({c.a, c.b, c.c});
        std::vector<float> expected;
        for (int v = 0; v < voxels; ++v)
            for (int ch = 0; ch < channels; ++ch)
            {
                // Finds the element an operand gives to voxel v and channel ch: with three
                // channels, voxel 2 and channel 1 read element 2 · 3 + 1 = 7, while a one-channel
                // image gives element 2 to all channels.
                auto at = [&](int image, int count) {
                    return element(image, std::size_t(v) * std::size_t(count) + std::size_t(count == 1 ? 0 : ch));
                };
                expected.push_back(float(at(0, c.a) * at(1, c.b) + at(2, c.c)));
            }
        const auto product = leaf(*a)->mult(leaf(*b));
        // Swapping the operands of an addition does not change its result, so both sums are held
        // to the same expected values.
        const std::unique_ptr<ExprBase> sums[] = {product->add(leaf(*addend)),
                                                  leaf(*addend)->add(std::shared_ptr<ExprBase>(product->clone()))};
        for (const auto& sum : sums)
        {
            auto target = filled<float>(dims, channels, {0});
            evaluateInto(*sum, *target);
            ASSERT_EQ(TestImages::values<float>(*target), expected) << c.a << " " << c.b << " " << c.c;
        }
    }
}

TEST(PolyBinaryExprTest, TheTargetReadElsewhereIsReadAsItWas)
{
    // target := target shifted by one voxel along x + target, the shifted target resampled from
    // the target itself; 12 slices, so that a team of threads writes while others read.
    std::vector<double> values(6 * 5 * 12);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = double(i);
    for (int threads : {1, 4})
    {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto image = filled<double>({6, 5, 12}, 1, values);
        ImageDescriptorWorld shifted = image->descriptorWorld();
        // Moving the source grid by +1 along x makes a voxel of the target find the value of its
        // left neighbour.
        shifted.matrixToWorld(0, 3) += 1.0;
        const internal::ResampleTpl<Array<const SharedImage>, false> resampled(Array<const SharedImage>(*image), shifted,
                                                                               image->descriptorWorld());
        evaluateInto(*makePolyWrapper(resampled)->add(leaf(*image)), *image);
        const std::vector<double> result = TestImages::values<double>(*image);
        for (std::size_t i = 0; i < result.size(); ++i)
        {
            // The first voxel of a row has no left neighbour and reads itself: element 6 becomes 6
            // + 6 = 12 and element 7 becomes 6 + 7 = 13. Reading element 6 after it was written
            // would give 12 + 7 = 19.
            const std::size_t left = i % 6 == 0 ? i : i - 1;
            ASSERT_EQ(result[i], values[left] + values[i]) << threads << " threads, element " << i;
        }
        omp_set_num_threads(before);
    }
}

TEST(PolyBinaryExprTest, OperandsOfOtherKindsAreEvaluatedFirst)
{
    auto image = filled<float>({3, 2, 2}, 2, {1, 2});
    // The image is the right operand and the target. If the foreign operand filled it with 5
    // before its own values were read, the result would be 5 + 5 = 10 rather than 6 and 7.
    evaluateInto(*std::shared_ptr<ExprBase>(std::make_unique<ForeignConstant>(5.0))->add(leaf(*image)), *image);
    std::vector<float> expected;
    for (int voxel = 0; voxel < 12; ++voxel)
        expected.insert(expected.end(), {6, 7});
    EXPECT_EQ(TestImages::values<float>(*image), expected);
}

TEST(PolyBinaryExprTest, OperandsOfMismatchedChannelsLeaveTheTargetUnchanged)
{
    auto three = filled<float>({2, 2, 2}, 3, {1});
    auto two = filled<float>({2, 2, 2}, 2, {2});
    auto target = filled<float>({2, 2, 2}, 3, {9});
    ScopedLogCapture log;
    // Counts of 3 and 2 do not combine, as neither is 1. The evaluation logs one warning and
    // writes nothing, so the 9s stay.
    evaluateInto(*leaf(*three)->add(leaf(*two)), *target);
    EXPECT_EQ(TestImages::values<float>(*target), std::vector<float>(24, 9));
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);

    // A target of more channels than the sum has.
    auto one = filled<float>({2, 2, 2}, 1, {1});
    // A one-channel operand is repeated over channels, but a one-channel sum is not repeated over
    // the target's three.
    evaluateInto(*leaf(*one)->add(constant(1.0)), *target);
    EXPECT_EQ(TestImages::values<float>(*target), std::vector<float>(24, 9));
    EXPECT_EQ(log.messages(Log::Warning).size(), 2u);
}

TEST(PolyBinaryExprTest, ATargetOfFewerChannelsThanTheSumKeepsEachVoxelsFirstOnes)
{
    auto vectors = filled<float>({3, 2, 2}, 3, {1, 2, 3});
    auto target = filled<float>({3, 2, 2}, 2, {0});
    // The sum holds (11, 12, 13) at a voxel and the 13 is dropped. Sum and target advance by their
    // own channel counts; a plain run through the elements would start the second voxel with 13.
    evaluateInto(*leaf(*vectors)->add(constant(10.0)), *target);
    std::vector<float> expected;
    for (int voxel = 0; voxel < 12; ++voxel)
        expected.insert(expected.end(), {11, 12});
    EXPECT_EQ(TestImages::values<float>(*target), expected);
}

TEST(PolyBinaryExprTest, ValuesAreReadAndStoredThroughTheIntensityMapping)
{
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(4, 1, 1), 1);
    d.shift = 10.0;
    d.scale = 2.0;
    // Stored 40 stands for 40 / 2 − 10 = 10; 10 + 5 = 15 is stored as (15 + 10) · 2 = 50.
    auto image = TestImages::makeImage<unsigned char>(d, [](std::size_t) { return 40; });
    // The mapping applies to the image, not to the constant: adding 5 to the stored 40 directly
    // would give 45.
    evaluateInto(*leaf(*image)->add(constant(5.0)), *image);
    EXPECT_EQ(TestImages::values<unsigned char>(*image), std::vector<unsigned char>(4, 50));

    // Shift 0 and scale 1 store values as they are, as assignments do: −0 stays −0.
    auto negativeZero = filled<float>({2, 1, 1}, 1, {-0.0});
    // Multiplying by 1 keeps the sign of zero, but storing through (v + 0) · 1 would lose it,
    // because -0 + 0 is +0.
    evaluateInto(*leaf(*negativeZero)->mult(constant(1.0)), *negativeZero);
    for (float v : TestImages::values<float>(*negativeZero))
        EXPECT_TRUE(v == 0.0f && std::signbit(v));
}
