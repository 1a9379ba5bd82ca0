/*
 * Checks which leaves getVoidArrays collects from an expression tree, and in which order. Arrays
 * whose element type is fixed at compile time, coordinates and constants are passed over; what
 * remains are pointers to the nodes inside the tree, so they are valid only as long as the tree
 * is.
 */
#include "platform/imagemath/GetVoidArrays.h"

#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/Operators.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

TEST(GetVoidArraysTest, ListsTheLeavesOfRunTimeElementTypeDepthFirst)
{
    auto a = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    auto b = TestImages::makeImage<double>(Eigen::Vector3i(2, 2, 1));
    auto bytes = TestImages::makeImage<unsigned char>(Eigen::Vector3i(2, 2, 1));
    TypedImage<float> typed(a->descriptor());
    SharedImageSet set;
    set.add(a);

    // Only `b`, found beneath its broadcast view, and `set` qualify: the array over `bytes` names
    // unsigned char as its element type, and the one over `typed` is float by its image.
    const auto tree = (makeCoordinates(*a, CoordinateType::World) * Array<SharedImage, unsigned char>(*bytes) +
                       broadcast(Array<const SharedImage>(*b), 1) * Array<TypedImage<float>, float, false>(&typed)) *
                      Array<SharedImageSet>(set);
    const std::vector<const internal::GlExprInterface*> leaves = internal::getVoidArrays(tree);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0], &tree.left().right().left().viewed());
    EXPECT_EQ(leaves[1], &tree.right());

    const Array<SharedImage> alone(*a);
    // A tree that is a single leaf lists itself.
    EXPECT_EQ(internal::getVoidArrays(alone), std::vector<const internal::GlExprInterface*>{&alone});
    EXPECT_TRUE(internal::getVoidArrays(makeCoordinates(*a, CoordinateType::World) * 2.0).empty());
}
