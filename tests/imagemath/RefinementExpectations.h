#pragma once

#include "platform/image/SharedImage.h"
#include "platform/image/StoreAs.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

// What the tests of the refinement's in-place expressions share: float comparisons in units in
// the last place, random distance images clear of the values where single and double precision
// may decide differently, and an image whose pixel type has no CPU form.
namespace Revududu::Testing
{
/// True when `actual` lies within `relative`·|expected| of `expected` (equal when 0; NaN
/// matches NaN).
inline bool closeTo(float actual, float expected, double relative)
{
    if (std::isnan(actual) || std::isnan(expected))
        return std::isnan(actual) && std::isnan(expected);
    return actual == expected || std::abs(double(actual) - double(expected)) <= relative * std::abs(double(expected));
}

inline void expectFloatNear(float actual, float expected, double relative)
{
    EXPECT_TRUE(closeTo(actual, expected, relative))
        << "actual " << actual << ", expected " << expected << ", relative error allowed " << relative;
}

/// Every element i of two float images within allowedRelative(i) of each other; reports the
/// first few that are not.
inline void expectFloatImagesNear(const SharedImage& actual, const SharedImage& expected,
                                  const std::function<double(std::size_t)>& allowedRelative)
{
    const auto& x = dynamic_cast<const TypedImage<float>&>(*actual.mem());
    const auto& y = dynamic_cast<const TypedImage<float>&>(*expected.mem());
    ASSERT_EQ(x.size(), y.size());
    int reported = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!closeTo(x.pointer()[i], y.pointer()[i], allowedRelative(i)) && reported++ < 5)
            ADD_FAILURE() << "element " << i << ": " << x.pointer()[i] << " against " << y.pointer()[i]
                          << ", relative error allowed " << allowedRelative(i);
    EXPECT_EQ(reported, 0) << "elements further apart than allowed";
}

/// The relative error of a single-precision exp(x) against the exact value: GLSL's exp(x) is
/// exp2(x·log2 e) on llvmpipe, and rounding that argument to a float alone costs up to
/// |x|·FLT_EPSILON/2; exp2 and the final rounding add a few FLT_EPSILON. Twice that is allowed.
inline double singlePrecisionExpError(double x)
{
    return (std::abs(x) + 4.0) * double(std::numeric_limits<float>::epsilon());
}

/// A one-channel image of `dims` whose elements stand for random distances in [−20, 40]:
/// stored s reads as s/scale − shift (float images: any float; integer images: whole stored
/// values). A distance within 1e-4 of a threshold, or one that a change of 1e-4 would move to
/// another stored result (`value` gives the result a distance stands for), is drawn again, so
/// single and double precision decide alike.
inline std::shared_ptr<SharedImage> randomDistances(PixelType type, const Eigen::Vector3i& dims, double shift,
                                                    double scale, unsigned seed, const std::vector<double>& thresholds,
                                                    const std::function<double(double)>& value)
{
    ImageDescriptor d(type, dims);
    d.shift = shift;
    d.scale = scale;
    std::shared_ptr<MemImage> mem = MemImage::create(d);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> draw(-20.0, 40.0);
    visitPixelType(type, [&]<class T>() {
        auto stored = [&](double v) { return ImageMath::internal::storeAs<T>((v + shift) * scale); };
        auto clear = [&](double distance) {
            for (double t : thresholds)
                if (std::abs(distance - t) < 1e-4)
                    return false;
            if constexpr (std::is_floating_point_v<T>)
                return true;
            else
                return stored(value(distance - 1e-4)) == stored(value(distance)) &&
                       stored(value(distance + 1e-4)) == stored(value(distance));
        };
        T* e = static_cast<TypedImage<T>&>(*mem).pointer();
        for (std::size_t i = 0; i < d.numberOfElements(); ++i)
        {
            T s;
            do
                s = ImageMath::internal::storeAs<T>((draw(generator) + shift) * scale);
            while (!clear(double(s) / scale - shift));
            e[i] = s;
        }
        return true;
    });
    return std::make_shared<SharedImage>(mem);
}

/// A memory image of a pixel type without CPU form (5127), holding the bytes 0, 1, 2, ...
class UnlistedImage final : public MemImage
{
public:
    explicit UnlistedImage(int elements)
        : MemImage(ImageDescriptor(static_cast<PixelType>(5127), Eigen::Vector3i(elements, 1, 1)))
        , m_bytes(std::size_t(elements) * 4)
    {
        for (std::size_t i = 0; i < m_bytes.size(); ++i)
            m_bytes[i] = static_cast<unsigned char>(i);
    }
    void* data() override { return m_bytes.data(); }
    const void* data() const override { return m_bytes.data(); }
    std::unique_ptr<MemImage> clone() const override { return std::unique_ptr<MemImage>(new UnlistedImage(*this)); }
    bool unchanged() const
    {
        for (std::size_t i = 0; i < m_bytes.size(); ++i)
            if (m_bytes[i] != static_cast<unsigned char>(i))
                return false;
        return true;
    }

private:
    UnlistedImage(const UnlistedImage& other)
        : MemImage(other.descriptor())
        , m_bytes(other.m_bytes)
    {
    }
    std::vector<unsigned char> m_bytes;
};
}    // namespace Revududu::Testing
