#include "platform/display/GlObject.h"

#include <gtest/gtest.h>

namespace Revududu
{
namespace
{
class PlainObject : public GlObject
{
};

class ClippedObject : public GlObject
{
public:
    std::optional<Eigen::Vector4d> clipPlane() const override { return Eigen::Vector4d(0, 0, 1, -5); }
};
}    // namespace

TEST(GlObjectTest, AnObjectClipsNothingUnlessItSaysSo)
{
    const PlainObject plain;
    const ClippedObject clipped;
    const GlObject& base = clipped;
    EXPECT_FALSE(plain.clipPlane().has_value());
    ASSERT_TRUE(base.clipPlane().has_value());
    EXPECT_EQ(*base.clipPlane(), Eigen::Vector4d(0, 0, 1, -5));
}
}    // namespace Revududu
