/*
 * Builds the GLSL text of the operator tags, the counterpart of their `apply` rules. Each
 * evalString hands its operand texts to one of two helpers, which join them with fixed pieces into
 * one string. As the result can be an operand in turn, an expression's text grows from its leaves
 * outwards.
 */
#include "imagemath/ImgOps.h"

#include <string_view>

namespace Revududu::ImageMath::ImgOps
{
namespace
{
// The pieces run together; `reserve` is what the result needs beyond the operand texts.
std::string infix(std::size_t reserve, std::string_view open, const std::string& a, std::string_view middle,
                  const std::string& b, std::string_view close)
{
    std::string text;
    // The reserve only saves regrowth while appending: "(", ")+(" and ")" need exactly 5, and a
    // larger figure costs just spare capacity.
    text.reserve(a.size() + b.size() + reserve);
    text.append(open).append(a).append(middle).append(b).append(close);
    return text;
}

std::string call(std::string_view open, const std::string& a, std::string_view close)
{
    std::string text;
    text.reserve(a.size() + 5);
    text.append(open).append(a).append(close);
    return text;
}
}    // namespace

std::string add::evalString(const std::string& a, const std::string& b) const
{
    return infix(5, "(", a, ")+(", b, ")");
}

// The parentheses keep the grouping of nested operands: a minus (b)-(c) gives "(a)-((b)-(c))".
std::string minus::evalString(const std::string& a, const std::string& b) const
{
    return infix(5, "(", a, ")-(", b, ")");
}

std::string mult::evalString(const std::string& a, const std::string& b) const
{
    return infix(5, "(", a, ")*(", b, ")");
}

std::string divide::evalString(const std::string& a, const std::string& b) const
{
    return infix(5, "(", a, ")/(", b, ")");
}

// Operand order matters, as GLSL's max also returns its first argument unless that is less than
// the second.
std::string max::evalString(const std::string& a, const std::string& b) const
{
    return infix(11, "max((", a, "), (", b, "))");
}

std::string pow::evalString(const std::string& a, const std::string& b) const
{
    return infix(20, "pow((", a, "), (", b, "))");
}

// GLSL's greaterThan compares vectors by component and yields a bvec; its > operator takes scalars
// only.
std::string greater::evalString(const std::string& a, const std::string& b) const
{
    return infix(100, "greaterThan((", a, "), (", b, "))");
}

std::string less::evalString(const std::string& a, const std::string& b) const
{
    return infix(100, "lessThan((", a, "), (", b, "))");
}

std::string lessEqual::evalString(const std::string& a, const std::string& b) const
{
    return infix(100, "lessThanEqual((", a, "), (", b, "))");
}

std::string exp::evalString(const std::string& a) const
{
    return call("exp(", a, ")");
}

std::string abs::evalString(const std::string& a) const
{
    return call("abs(", a, ")");
}
}    // namespace Revududu::ImageMath::ImgOps
