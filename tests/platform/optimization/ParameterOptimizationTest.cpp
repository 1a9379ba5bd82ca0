/*
 * Checks that a cost over caller-owned vectors can be driven as a function of one flat parameter
 * vector. The wrappers are joined in argument order, evaluate writes the given values through them
 * into the vectors before the cost runs, and an optimizer set up on the problem takes the same
 * path. The lambdas and wrappers refer to the vectors, so these must outlive the optimization
 * object.
 */
#include "platform/core/TestProgress.h"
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
    // Squared distance from (1, -2, 3): 1 + 0 + (5 - 3)^2 = 5, exact in doubles, so plain equality
    // will do.
    EXPECT_EQ(optimization.evaluate(Eigen::Vector3d(0, -2, 5)), 5.0);
    EXPECT_EQ(calls, 2);

    // Two values for three parameters are refused before anything is written: scale keeps the 5 of
    // the last evaluation and the cost is not called.
    EXPECT_EQ(optimization.evaluate(Eigen::Vector2d(0, 0)), std::nullopt);
    EXPECT_EQ(scale, (std::vector<double>{5}));
    EXPECT_EQ(calls, 2);
}

TEST(ParameterOptimizationTest, WithoutCostFunctionNothingIsEvaluated)
{
    std::vector<double> values = {1.0};
    ParameterOptimization optimization(nullptr, ScalarParameterWrapper(values));
    // The length is right here, so the null cost alone leads to nullopt, and the variables must
    // stay unwritten too.
    EXPECT_EQ(optimization.evaluate(Eigen::VectorXd::Constant(1, 4.0)), std::nullopt);
    EXPECT_EQ(values, (std::vector<double>{1.0}));
}

TEST(ParameterOptimizationTest, AnOptimizerSetUpOnTheProblemMovesTheWrappedVariables)
{
    std::vector<double> shift = {0.0, 0.0};
    std::vector<double> scale = {1.0};
    ParameterOptimization optimization(
        [&] { return (shift[0] - 1) * (shift[0] - 1) + (shift[1] + 2) * (shift[1] + 2) + (scale[0] - 3) * (scale[0] - 3); },
        ScalarParameterWrapper(shift), ScalarParameterWrapper(scale));

    TestProgress progress;
    const std::shared_ptr<Optimizer> optimizer = optimization.setupOptimizer(nullptr, 0.5, &progress);
    ASSERT_NE(optimizer, nullptr);
    EXPECT_EQ(optimization.optimizer(), optimizer);
    EXPECT_EQ(optimizer->dimension(), 3);
    EXPECT_EQ(optimizer->initialStep(), 0.5);
    EXPECT_EQ(optimizer->progress(), &progress);

    std::vector<double>& buffer = optimization.paramBuffer();
    EXPECT_EQ(buffer, (std::vector<double>{0, 0, 1}));
    // The cost reads shift and scale, not the buffer, so the run can only converge if each trial
    // point is written through the wrappers.
    optimizer->run(buffer);
    EXPECT_NEAR(shift[0], 1.0, 2e-3);
    EXPECT_NEAR(shift[1], -2.0, 2e-3);
    EXPECT_NEAR(scale[0], 3.0, 2e-3);

    // The buffer follows the variables when asked again, and a given optimizer is rebound to a
    // parameter count that changed, keeping its progress unless a new one is given.
    shift = {7.0, 8.0};
    scale.push_back(4.0);
    // The optimizer left scale[0] only close to 3, so it is compared with itself.
    EXPECT_EQ(optimization.paramBuffer(), (std::vector<double>{7, 8, scale[0], 4}));
    const auto again = optimization.setupOptimizer(optimizer, 1.0, nullptr);
    EXPECT_EQ(again, optimizer);
    EXPECT_EQ(again->dimension(), 4);
    EXPECT_EQ(again->progress(), &progress);
}
