#pragma once

#include "imagemath/BinaryOpTpl.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/ImgOps.h"
#include "imagemath/Scalar.h"

#include <type_traits>
#include <utility>

// The builders of binary nodes: arithmetic and comparisons between expressions, and between
// an expression and a plain number, which enters as a Scalar<double> on the side it was
// written. Every builder returns a new node by value and leaves its arguments unchanged.
namespace Revududu::ImageMath
{
namespace internal
{
template <class E>
concept Expression = std::is_base_of_v<ExprBaseTpl<E>, E>;

template <class A>
concept Operand = Expression<A> || std::is_arithmetic_v<A>;

template <class A, class B>
concept BinaryOperands = Operand<A> && Operand<B> && (Expression<A> || Expression<B>);

template <class A>
auto asOperand(const A& a)
{
    if constexpr (std::is_arithmetic_v<A>)
        return Scalar<double>(static_cast<double>(a));
    else
        return a;
}

template <class A>
using OperandType = decltype(asOperand(std::declval<const A&>()));

template <class Op, class A, class B>
BinaryOpTpl<Op, OperandType<A>, OperandType<B>> binary(const A& a, const B& b)
{
    return {asOperand(a), asOperand(b), Op()};
}
}    // namespace internal

template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator+(const A& a, const B& b)
{
    return internal::binary<ImgOps::add>(a, b);
}

template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator-(const A& a, const B& b)
{
    return internal::binary<ImgOps::minus>(a, b);
}

template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator*(const A& a, const B& b)
{
    return internal::binary<ImgOps::mult>(a, b);
}

template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator/(const A& a, const B& b)
{
    return internal::binary<ImgOps::divide>(a, b);
}

/// 1 where a > b, else 0.
template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator>(const A& a, const B& b)
{
    return internal::binary<ImgOps::greater>(a, b);
}

/// 1 where a < b, else 0.
template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator<(const A& a, const B& b)
{
    return internal::binary<ImgOps::less>(a, b);
}

/// 1 where a ≤ b, else 0.
template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto operator<=(const A& a, const B& b)
{
    return internal::binary<ImgOps::lessEqual>(a, b);
}

/// b where a < b, else a (see ImgOps::max for NaN).
template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto max(const A& a, const B& b)
{
    return internal::binary<ImgOps::max>(a, b);
}

/// a to the power b.
template <class A, class B>
    requires internal::BinaryOperands<A, B>
auto pow(const A& a, const B& b)
{
    return internal::binary<ImgOps::pow>(a, b);
}

/// Adds `e` to the image of `leaf`: assigns leaf + e to it. Each element reads its own old
/// value before it is written.
template <class Leaf, class E>
    requires(Leaf::isImageLeaf && internal::Operand<E>)
Leaf& operator+=(Leaf& leaf, const E& e)
{
    leaf = leaf + e;
    return leaf;
}
}    // namespace Revududu::ImageMath
