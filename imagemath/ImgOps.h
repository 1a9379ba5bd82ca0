#pragma once

#include "platform/imagemath/BinaryImgOpGl.h"
#include "platform/imagemath/UnaryImgOpGl.h"

#include <cmath>
#include <string>

// The operator tags of expressions. Each tag is defined once, here: its CPU value rule
// (`apply`, in double precision, inlined into the typed loop), its GLSL text (`evalString`,
// the operand texts inserted unchanged) and its traits (`isComparison`: the result is 0 or 1
// and the node's pixel type is unsigned 8-bit). Tags hold no data.
namespace Revududu::ImageMath::ImgOps
{
/// l + r; GLSL "(a)+(b)".
class add final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = false;
    static double apply(double l, double r) { return l + r; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// l − r; GLSL "(a)-(b)".
class minus final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = false;
    static double apply(double l, double r) { return l - r; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// l × r; GLSL "(a)*(b)".
class mult final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = false;
    static double apply(double l, double r) { return l * r; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// l / r (IEEE: a zero divisor gives an infinity or NaN); GLSL "(a)/(b)".
class divide final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = false;
    static double apply(double l, double r) { return l / r; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// r when l < r, otherwise l: a NaN on the left propagates, a NaN on the right is dropped;
/// GLSL "max((a), (b))".
class max final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = false;
    static double apply(double l, double r) { return l < r ? r : l; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// The C library's pow(l, r) (a negative base with a non-integer exponent gives NaN); GLSL
/// "pow((a), (b))".
class pow final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = false;
    static double apply(double l, double r) { return std::pow(l, r); }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// 1 when l > r, otherwise 0 (also for NaN); GLSL "greaterThan((a), (b))".
class greater final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = true;
    static double apply(double l, double r) { return l > r ? 1.0 : 0.0; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// 1 when l < r, otherwise 0 (also for NaN); GLSL "lessThan((a), (b))".
class less final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = true;
    static double apply(double l, double r) { return l < r ? 1.0 : 0.0; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// 1 when l ≤ r, otherwise 0 (also for NaN); GLSL "lessThanEqual((a), (b))".
class lessEqual final : public BinaryImgOpGl
{
public:
    static constexpr bool isComparison = true;
    static double apply(double l, double r) { return l <= r ? 1.0 : 0.0; }
    std::string evalString(const std::string& a, const std::string& b) const override;
};

/// The C library's exp(x); GLSL "exp(a)".
class exp final : public UnaryImgOpGl
{
public:
    static double apply(double x) { return std::exp(x); }
    std::string evalString(const std::string& a) const override;
};

/// −x when x < 0, otherwise x (so −0.0 stays −0.0); GLSL "abs(a)".
class abs final : public UnaryImgOpGl
{
public:
    static double apply(double x) { return x < 0 ? -x : x; }
    std::string evalString(const std::string& a) const override;
};
}    // namespace Revududu::ImageMath::ImgOps
