/*
 * Checks how constants in an expression tree get their shader names, who declares and uploads the
 * uniform behind a name, and what a constant reports about itself. A naming pass shares one
 * tagging map and one counter map between its nodes; it must run before the uniform is declared or
 * uploaded, and it also decides which node owns the uniform. Names and ownership change on const
 * nodes, so earlier passes affect later calls.
 */
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/Scalar.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::CounterMap;
using internal::TaggingMap;

TEST(ScalarTest, ANamingPassNamesConstantsByKindTypeAndCounter)
{
    const Scalar<double> a(1.0);
    const Scalar<double> b(2.0);
    const ChannelWiseScalar<double, 3> c(Eigen::Vector3d(1, 2, 3));
    const ChannelWiseScalar<double, 4> d(Eigen::Vector4d(1, 2, 3, 4));
    const Scalar<float> f(0.5f);
    EXPECT_EQ(a.glslName(), "uninitialized");

    TaggingMap tags;
    CounterMap counters;
    for (const internal::GlExprInterface* node : std::initializer_list<const internal::GlExprInterface*>{&a, &b, &c, &d, &f})
        node->tagAndAssignNames(tags, counters, "e_");
    EXPECT_EQ(a.glslName(), "e_scalard0");
    EXPECT_EQ(b.glslName(), "e_scalard1");
    // Each kind and element type counts from 0 on its own. The number of channels is not part of
    // the name, so the constants with 3 and 4 channels draw on the same counter.
    EXPECT_EQ(c.glslName(), "e_channelWiseScalard0");
    EXPECT_EQ(d.glslName(), "e_channelWiseScalard1");
    EXPECT_EQ(f.glslName(), "e_scalarf0");
    EXPECT_TRUE(a.ownsUniform());
    EXPECT_EQ(a.taggingPrefix(), "e_");

    // The same constant met again in the pass shares the first one's uniform.
    a.tagAndAssignNames(tags, counters, "e_");
    EXPECT_EQ(a.glslName(), "e_scalard0");
    EXPECT_FALSE(a.ownsUniform());
}

TEST(ScalarTest, TheUniformIsDeclaredAndUploadedOnlyByItsOwner)
{
    const Scalar<double> s(2.5);
    EXPECT_EQ(s.evalString(true), "scalard0");    // a root names its tree first

    std::string declarations;
    s.getUniformDefinitionList(declarations, {}, "");
    s.getVariableDefinitionList(declarations, {}, "");
    // The double constant is declared as a float uniform, and the variable list adds nothing to
    // it.
    EXPECT_EQ(declarations, "uniform float scalard0;\n");

    GL::Program program;
    EXPECT_TRUE(s.setArguments(program, {}, "p"));
    EXPECT_EQ(program.argument<double>("pscalard0"), 2.5);

    TaggingMap tags;
    CounterMap counters;
    s.tagAndAssignNames(tags, counters, "a_");
    EXPECT_EQ(s.glslName(), "a_scalard0");
    GL::Program other;
    EXPECT_TRUE(s.setArguments(other, {}, "b_"));
    // The prefix passed at upload replaces the one from the naming pass: the argument is
    // b_scalard0, not b_a_scalard0.
    EXPECT_EQ(other.argument<double>("b_scalard0"), 2.5);

    // Met again in one pass, a constant uses the first one's uniform: it declares and uploads
    // nothing.
    const ChannelWiseScalar<double, 3> c(Eigen::Vector3d(1, 2, 3));
    c.tagAndAssignNames(tags, counters, "a_");
    for (const internal::GlExprInterface* node : std::initializer_list<const internal::GlExprInterface*>{&s, &c})
    {
        // Both constants were already tagged with these maps, so this second visit takes the
        // ownership away but leaves the names as they are.
        node->tagAndAssignNames(tags, counters, "a_");
        std::string none;
        node->getUniformDefinitionList(none, {}, "");
        EXPECT_EQ(none, "");
        GL::Program untouched;
        EXPECT_FALSE(node->setArguments(untouched, {}, "b_"));
        EXPECT_TRUE(untouched.arguments().empty());
    }
    EXPECT_EQ(s.glslName(), "a_scalard0");
    EXPECT_EQ(c.glslName(), "a_channelWiseScalard0");
}

TEST(ScalarTest, ACopyKeepsNameAndValueAndTheDescriptorIsOneVoxel)
{
    const Scalar<double> s(-4.0);
    s.evalString(true);
    // Asking for the short form does not convert the constant: it stays a double, and unlike a
    // copied resampling or select node it keeps its name.
    const Scalar<double> copy = s.convertToMemImgExpr<short>();
    EXPECT_EQ(copy.glslName(), "scalard0");
    EXPECT_TRUE(copy.ownsUniform());
    EXPECT_EQ(copy.eval(17, Eigen::Vector4i(1, 2, 3, 0)), -4.0);
    EXPECT_EQ(s.convertToSharedImgExpr(3).value(), -4.0);

    const ImageDescriptor d = s.imgDesc();
    EXPECT_EQ(d, ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones(), 1));
    EXPECT_FALSE(d.isMetric);
    EXPECT_EQ(s.numImgs(), 0);
    EXPECT_EQ(s.deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_TRUE(s.children().empty());
}
