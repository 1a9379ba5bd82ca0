#pragma once

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <vector>

namespace Revududu::Testing
{
/// Expects as many points as expected, each within `tolerance` of its expected point.
inline void expectPointsNear(const std::vector<Eigen::Vector3d>& actual, const std::vector<Eigen::Vector3d>& expected,
                             double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE((actual[i] - expected[i]).norm(), tolerance) << "point " << i;
}
}    // namespace Revududu::Testing
