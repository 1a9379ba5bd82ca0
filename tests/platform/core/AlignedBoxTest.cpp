/*
 * Checks that a default-constructed box is invalid with zero extent, and that it acts as the
 * neutral element when boxes are united.
 */
#include "platform/core/AlignedBox.h"

#include <gtest/gtest.h>

using namespace Revududu::Geometry;
using Eigen::Vector3d;

TEST(AlignedBoxTest, UnionGrowsTheBoxAndAnEmptyBoxChangesNothing)
{
    EXPECT_FALSE(AlignedBox().isValid());
    EXPECT_EQ(AlignedBox().extent(), Vector3d::Zero());

    const AlignedBox unit(Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    AlignedBox box = unit;
    box.addBox(AlignedBox());
    EXPECT_EQ(box.min(), unit.min());
    EXPECT_EQ(box.max(), unit.max());

    AlignedBox grown;
    grown.addBox(unit);
    EXPECT_EQ(grown, unit) << "the union of an empty box with a box is that box";
    // Each axis is widened separately: x becomes -2 to 1, y stays 0 to 1 and z becomes 0 to 3.
    grown.addBox(AlignedBox(Vector3d(-2, 0.5, 0.5), Vector3d(0.5, 0.5, 3)));
    EXPECT_EQ(grown.min(), Vector3d(-2, 0, 0));
    EXPECT_EQ(grown.max(), Vector3d(1, 1, 3));
    EXPECT_EQ(grown.extent(), Vector3d(3, 1, 3));
}
