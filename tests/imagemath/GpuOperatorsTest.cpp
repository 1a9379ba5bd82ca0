// The operators of image expressions evaluated by the host's GPU evaluator agree with the CPU
// path on random 16³ images of every pixel type: exactly for integer targets (after rounding,
// wrapping and saturating alike), to float precision for float ones. Where OpenGL is off, or
// the target is a 32-bit integer or double image, the GPU declines and only the CPU runs.
#include "tests/imagemath/GpuComparison.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/Operators.h"
#include "imagemath/Scalar.h"
#include "imagemath/UnaryOpTpl.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::expectGpuAgreesWithCpu;
using Testing::randomImage;
using Testing::comparisonGrid;

namespace
{
bool isUnsigned(PixelType t)
{
    return t == PixelType::UnsignedByte || t == PixelType::UnsignedShort || t == PixelType::UnsignedInt;
}
}    // namespace

TEST(GpuOperatorsTest, EveryOperatorAgrees)
{
    Testing::forEachPixelType([&]<class T>(PixelType type) {
        // Whole values keep integer results exact in single precision; the divisor and the
        // exponent are never 0; a few operands tie, for the comparisons.
        const auto a = randomImage(type, comparisonGrid, 1, isUnsigned(type) ? 0 : -6, isUnsigned(type) ? 12 : 6, 1);
        const auto b = randomImage(type, comparisonGrid, 1, 1, 4, 2);
        const ImageDescriptor d(type, comparisonGrid, 1);
        const Array<SharedImage> A(*a);
        const Array<SharedImage> B(*b);
        expectGpuAgreesWithCpu<T>(d, A + B);
        expectGpuAgreesWithCpu<T>(d, A - B);
        expectGpuAgreesWithCpu<T>(d, A * B);
        expectGpuAgreesWithCpu<T>(d, A / B);
        expectGpuAgreesWithCpu<T>(d, max(A, B));
        expectGpuAgreesWithCpu<T>(d, pow(A, B));
        expectGpuAgreesWithCpu<T>(d, A > B);
        expectGpuAgreesWithCpu<T>(d, A < B);
        expectGpuAgreesWithCpu<T>(d, A <= B);
        expectGpuAgreesWithCpu<T>(d, exp(A));
        expectGpuAgreesWithCpu<T>(d, abs(A));
    });
}

TEST(GpuOperatorsTest, ConstantsOnEitherSideAndNestedTreesAgree)
{
    // Signed and unsigned, narrow and wide, float and half float, and one type the GPU
    // declines: enough beyond the operator table, which runs on every type.
    Testing::forEachPixelType<char, unsigned short, float, int>([&]<class T>(PixelType type) {
        const auto a = randomImage(type, comparisonGrid, 1, 0, 20, 3);
        const auto b = randomImage(type, comparisonGrid, 1, 0, 20, 4);
        const auto c = randomImage(type, comparisonGrid, 1, 0, 10, 5);
        const ImageDescriptor d(type, comparisonGrid, 1);
        const Array<SharedImage> A(*a);
        const Array<SharedImage> B(*b);
        const Array<SharedImage> C(*c);
        expectGpuAgreesWithCpu<T>(d, A + B * C);
        expectGpuAgreesWithCpu<T>(d, 300.0 - A * 2.0);    // beyond 8 bits: wraps on both paths
        expectGpuAgreesWithCpu<T>(d, max(2.5, A) / 4.0);
        expectGpuAgreesWithCpu<T>(d, pow(A, 2.0) < 50.0);
        expectGpuAgreesWithCpu<T>(d, 10.0 <= A);
        expectGpuAgreesWithCpu<T>(d, Scalar<double>(-3.25));
    });
}

TEST(GpuOperatorsTest, VectorOperandsMixWithScalarsAndPerChannelConstants)
{
    Testing::forEachPixelType<char, unsigned short, float, int>([&]<class T>(PixelType type) {
        const auto a = randomImage(type, comparisonGrid, 3, 1, 9, 6);
        const auto b = randomImage(type, comparisonGrid, 3, 1, 9, 7);
        const ImageDescriptor d(type, comparisonGrid, 3);
        const Array<SharedImage> A(*a);
        const Array<SharedImage> B(*b);
        const ChannelWiseScalar<double, 3> w(Eigen::Vector3d(0.5, -2.0, 3.0));
        expectGpuAgreesWithCpu<T>(d, A * w + 1.0);
        expectGpuAgreesWithCpu<T>(d, pow(A, 2.0) - max(B, 4.0));
        expectGpuAgreesWithCpu<T>(d, (A > 5.0) * B + (2.0 < B));
        expectGpuAgreesWithCpu<T>(d, w);
    });
}

TEST(GpuOperatorsTest, FractionalValuesAgreeToFloatPrecision)
{
    Testing::forEachPixelType<float, double>(
        [&]<class T>(PixelType type) {
            const auto a = randomImage(type, comparisonGrid, 1, 0.1, 30.0, 8, false);
            const auto b = randomImage(type, comparisonGrid, 1, 0.5, 3.0, 9, false);
            const ImageDescriptor d(type, comparisonGrid, 1);
            const Array<SharedImage> A(*a);
            const Array<SharedImage> B(*b);
            expectGpuAgreesWithCpu<T>(d, (A - B) / (B * B) + pow(B, A / 10.0));
            expectGpuAgreesWithCpu<T>(d, max(A, B * 7.0) * (A <= 15.0));
        });
}

TEST(GpuOperatorsTest, ValuesAreReadAndStoredThroughShiftAndScale)
{
    Testing::forEachPixelType<unsigned char, short, float, int>(
        [&]<class T>(PixelType type) {
            // Stored 0 … 100 read as s / 2 − 10; the target stores (v + 0.5) · 4.
            ImageDescriptor mapped(type, comparisonGrid, 1);
            mapped.shift = 10.0;
            mapped.scale = 2.0;
            const auto a = randomImage(mapped, 0, 100, 10);
            const auto b = randomImage(ImageDescriptor(type, comparisonGrid, 1), 0, 30, 11);
            ImageDescriptor d(type, comparisonGrid, 1);
            d.shift = 0.5;
            d.scale = 4.0;
            // The second leaf is raw: its stored values as they are.
            expectGpuAgreesWithCpu<T>(d, Array<SharedImage>(*a) - Array<SharedImage>(*b, true));
        });
}

TEST(GpuOperatorsTest, NotANumberInfinitiesAndZerosFollowTheCpuRules)
{
    // Every pair of these values, one operand from each list.
    const std::vector<float> values{std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f, -8.0f, 3.0f, 0.5f, -2.5f, 1.0f / 3.0f};
    const Eigen::Vector3i pairs(int(values.size()), int(values.size()), 1);
    const ImageDescriptor d(PixelType::Float, pairs, 1);
    const auto a = Testing::filledImage(d, 0.0);
    const auto b = Testing::filledImage(d, 0.0);
    float* pa = static_cast<TypedImage<float>&>(*a->mem()).pointer();
    float* pb = static_cast<TypedImage<float>&>(*b->mem()).pointer();
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values.size(); ++j)
        {
            pa[i * values.size() + j] = values[i];
            pb[i * values.size() + j] = values[j];
        }
    const Array<SharedImage> A(*a);
    const Array<SharedImage> B(*b);
    {
        SCOPED_TRACE("max");
        expectGpuAgreesWithCpu<float>(d, max(A, B));
    }
    {
        SCOPED_TRACE("greater");
        expectGpuAgreesWithCpu<float>(d, A > B);
    }
    {
        SCOPED_TRACE("less");
        expectGpuAgreesWithCpu<float>(d, A < B);
    }
    {
        SCOPED_TRACE("lessEqual");
        expectGpuAgreesWithCpu<float>(d, A <= B);
    }
    {
        SCOPED_TRACE("pow");
        expectGpuAgreesWithCpu<float>(d, pow(A, B));
    }
    {
        SCOPED_TRACE("divide");
        expectGpuAgreesWithCpu<float>(d, A / B);
    }
    // Stored in integer types: NaN gives 0, infinities saturate before the low bits are kept.
    Testing::forEachPixelType<short, unsigned char>([&]<class T>(PixelType type) {
        const ImageDescriptor whole(type, Eigen::Vector3i(3, 3, 1), 1);
        const auto numerators = Testing::filledImage(whole, 0.0);
        const auto denominators = Testing::filledImage(whole, 0.0);
        T* n = static_cast<TypedImage<T>&>(*numerators->mem()).pointer();
        for (int i = 0; i < 9; ++i)
            n[i] = T(i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : (std::is_signed_v<T> ? -1 : 2));
        expectGpuAgreesWithCpu<T>(whole, Array<SharedImage>(*numerators) / Array<SharedImage>(*denominators));
    });
}
