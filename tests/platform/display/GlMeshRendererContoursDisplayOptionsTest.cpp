/*
 * Checks the parameters of the contour options, their order and what untouched options write to a
 * property tree.
 */
#include "platform/display/GlMeshRendererContoursDisplayOptions.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(GlMeshRendererContoursDisplayOptionsTest, FreshOptionsWriteTheirDefaults)
{
    const GlMeshRendererContours::DisplayOptions options;
    ASSERT_EQ(options.parameters().size(), 3u);
    EXPECT_EQ(options.parameters()[0]->name(), "lineColor");
    EXPECT_EQ(options.parameters()[1]->name(), "lineWidth");
    EXPECT_EQ(options.parameters()[2]->name(), "colorMode");

    Properties tree;
    options.configuration(&tree);
    // The starting values differ from the expected defaults, so a read that left its target alone
    // would show up below.
    Eigen::Vector4d color = Eigen::Vector4d::Zero();
    double width = 0.0;
    int mode = 0;
    EXPECT_TRUE(tree.param("lineColor", color));
    EXPECT_TRUE(tree.param("lineWidth", width));
    EXPECT_TRUE(tree.param("colorMode", mode));
    EXPECT_EQ(color, Eigen::Vector4d::Ones());
    EXPECT_EQ(width, 2.0);
    EXPECT_EQ(mode, 3);
    for (const char* name : {"lineColor", "lineWidth", "colorMode"})
    {
        SCOPED_TRACE(name);
        ASSERT_NE(tree.paramDefault(name), nullptr);
        // The tree stores the default beside the value, and the two agree as long as nothing was
        // edited. The parameter brings neither a type nor attributes of its own.
        EXPECT_EQ(*tree.paramDefault(name), *tree.paramValue(name));
        EXPECT_EQ(tree.paramType(name), PropertiesDetail::NoType);
        EXPECT_TRUE(tree.paramAttributes(name).empty());
    }
}
