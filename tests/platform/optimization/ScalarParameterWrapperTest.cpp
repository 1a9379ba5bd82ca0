/*
 * Checks that the wrapper is a live view of the caller's vector: reads and writes go straight
 * through, and a vector of the wrong length is refused without a partial write.
 */
#include "platform/optimization/ScalarParameterWrapper.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(ScalarParameterWrapperTest, ReadsAndWritesTheCallersVector)
{
    std::vector<double> values = {1.0, 2.0, 3.0};
    ScalarParameterWrapper wrapper(values);
    EXPECT_EQ(wrapper.dim(), 3);
    EXPECT_EQ(wrapper.serialize(), Eigen::Vector3d(1, 2, 3));

    EXPECT_TRUE(wrapper.deserialize(Eigen::Vector3d(4, 5, 6)));
    EXPECT_EQ(values, (std::vector<double>{4, 5, 6}));

    EXPECT_FALSE(wrapper.deserialize(Eigen::Vector2d(7, 8)));
    EXPECT_EQ(values, (std::vector<double>{4, 5, 6}));

    // A clone refers to the same vector, and sees its length change.
    auto clone = wrapper.clone();
    // Growing may move the storage, so a clone has to refer to the vector object, not to its
    // elements.
    values.push_back(9);
    EXPECT_EQ(clone->serialize(), Eigen::Vector4d(4, 5, 6, 9));
}
