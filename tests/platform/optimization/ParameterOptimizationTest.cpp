#include "platform/optimization/ParameterOptimization.h"
#include "platform/optimization/ScalarParameterWrapper.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(ParameterOptimizationTest, EvaluatesTheCostAtGivenParameters)
{
    std::vector<double> shift = {0.0, 0.0};
    std::vector<double> scale = {1.0};
    int calls = 0;
    ParameterOptimization optimization(
        [&] {
            ++calls;
            return (shift[0] - 1) * (shift[0] - 1) + (shift[1] + 2) * (shift[1] + 2) + (scale[0] - 3) * (scale[0] - 3);
        },
        ScalarParameterWrapper(shift), ScalarParameterWrapper(scale));

    EXPECT_EQ(calls, 0) << "building the optimisation evaluates nothing";
    ASSERT_EQ(optimization.parameterWrapper().wrappers().size(), 2u);
    EXPECT_EQ(optimization.numberOfParameters(), 3);
    EXPECT_EQ(optimization.parameters(), Eigen::Vector3d(0, 0, 1));

    EXPECT_EQ(optimization.evaluate(Eigen::Vector3d(1, -2, 3)), 0.0);
    EXPECT_EQ(shift, (std::vector<double>{1, -2}));
    EXPECT_EQ(scale, (std::vector<double>{3}));
    EXPECT_EQ(optimization.evaluate(Eigen::Vector3d(0, -2, 5)), 5.0);
    EXPECT_EQ(calls, 2);

    EXPECT_EQ(optimization.evaluate(Eigen::Vector2d(0, 0)), std::nullopt);
    EXPECT_EQ(scale, (std::vector<double>{5}));
    EXPECT_EQ(calls, 2);
}

TEST(ParameterOptimizationTest, WithoutCostFunctionNothingIsEvaluated)
{
    std::vector<double> values = {1.0};
    ParameterOptimization optimization(nullptr, ScalarParameterWrapper(values));
    EXPECT_EQ(optimization.evaluate(Eigen::VectorXd::Constant(1, 4.0)), std::nullopt);
    EXPECT_EQ(values, (std::vector<double>{1.0}));
}
