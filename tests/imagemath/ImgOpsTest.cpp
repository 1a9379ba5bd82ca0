/*
 * Checks the operators of image expressions in their two forms: the GLSL text that evalString
 * builds around operand texts, and the number that the static apply returns on the CPU.
 */
#include "imagemath/ImgOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Revududu::ImageMath;

TEST(ImgOpsTest, GlslTextsInsertTheOperandTextsUnchanged)
{
    struct Case
    {
        std::shared_ptr<ImgOps::BinaryImgOpGl> op;
        const char* text;
    };
    // The parentheses around each operand keep its grouping: a + b passed to mult gives (a +
    // b)*(v), not a + b*v.
    const Case binary[] = {
        {std::make_shared<ImgOps::add>(), "(u.x)+(v)"},
        {std::make_shared<ImgOps::minus>(), "(u.x)-(v)"},
        {std::make_shared<ImgOps::mult>(), "(u.x)*(v)"},
        {std::make_shared<ImgOps::divide>(), "(u.x)/(v)"},
        {std::make_shared<ImgOps::max>(), "max((u.x), (v))"},
        {std::make_shared<ImgOps::pow>(), "pow((u.x), (v))"},
        {std::make_shared<ImgOps::greater>(), "greaterThan((u.x), (v))"},
        {std::make_shared<ImgOps::less>(), "lessThan((u.x), (v))"},
        {std::make_shared<ImgOps::lessEqual>(), "lessThanEqual((u.x), (v))"},
    };
    for (const Case& c : binary)
        EXPECT_EQ(c.op->evalString("u.x", "v"), c.text);
    EXPECT_EQ(ImgOps::exp().evalString("a + b"), "exp(a + b)");
    EXPECT_EQ(ImgOps::abs().evalString("a"), "abs(a)");
    EXPECT_EQ(ImgOps::add().evalString("", ""), "()+()");
}

TEST(ImgOpsTest, NaNAndSignedZerosFollowTheValueRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a NaN on either side the first operand comes back, as from x < y ? y : x, so swapping
    // the operands changes the result.
    EXPECT_EQ(ImgOps::max::apply(2.0, nan), 2.0);
    EXPECT_TRUE(std::isnan(ImgOps::max::apply(nan, 2.0)));
    EXPECT_EQ(ImgOps::greater::apply(nan, 1.0), 0.0);
    EXPECT_EQ(ImgOps::less::apply(1.0, nan), 0.0);
    EXPECT_EQ(ImgOps::lessEqual::apply(nan, nan), 0.0);
    // Needs signbit, since -0.0 == 0.0 would let EXPECT_EQ pass for either zero; the sign survives
    // here, unlike with std::abs.
    EXPECT_TRUE(std::signbit(ImgOps::abs::apply(-0.0)));
    EXPECT_EQ(ImgOps::abs::apply(-2.5), 2.5);
    EXPECT_EQ(ImgOps::exp::apply(0.0), 1.0);
    EXPECT_TRUE(ImgOps::greater::isComparison && ImgOps::less::isComparison && ImgOps::lessEqual::isComparison);
    EXPECT_FALSE(ImgOps::max::isComparison || ImgOps::pow::isComparison);
}
