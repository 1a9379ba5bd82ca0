/*
 * Checks the optimizer's search and the ways a run can end. setProblem() comes first and takes the
 * number of parameters and a cost function; run() then starts from the vector passed in, writes
 * the best point back into it and returns that point's cost. Several tests record the calls from
 * inside the cost function to check the first step, the closing evaluation and the cases where
 * nothing may be evaluated.
 */
#include "platform/core/TestProgress.h"
#include "platform/optimization/Optimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;

namespace
{
// A valley with its floor at (1, -2, 3, 0.5, -1, 2, 0), curved and coupled so that a search
// along the axes alone would not find it quickly.
double coupledValley(const std::vector<double>& x)
{
    // x may have at most as many entries as this vector, since the loop runs over the size of x.
    const std::vector<double> floor = {1, -2, 3, 0.5, -1, 2, 0};
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double d = x[i] - floor[i];
        // The weights 1 to 7 give each axis its own curvature, and the coupling of 0.5 is too weak
        // to outweigh them, so the floor is the single minimum, with cost 0. From the all-zero
        // start the squares add up to 66 and the couplings to -4.5, which makes 61.5.
        sum += (1.0 + double(i)) * d * d;
        if (i > 0)
            sum += 0.5 * d * (x[i - 1] - floor[i - 1]);
    }
    return sum;
}

}    // namespace

TEST(OptimizerTest, FindsTheMinimumAndEndsByEvaluatingIt)
{
    std::vector<double> lastEvaluated;
    Optimizer optimizer;
    optimizer.setProblem(7, [&](const std::vector<double>& x) {
        // Overwritten on each call, so the last point tried remains after the run.
        lastEvaluated = x;
        return coupledValley(x);
    });
    std::vector<double> x(7, 0.0);
    const double cost = optimizer.run(x);

    EXPECT_EQ(optimizer.status(), Optimizer::Status::Converged);
    const std::vector<double> floor = {1, -2, 3, 0.5, -1, 2, 0};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(x[i], floor[i], 5e-3) << i;
    EXPECT_LT(cost, 1e-4);
    EXPECT_EQ(lastEvaluated, x) << "the last evaluation is at the best point";
    // Exact equality requires the returned cost to belong to the returned point and not to another
    // trial.
    EXPECT_EQ(cost, coupledValley(x));
    EXPECT_LT(optimizer.evaluations(), 600);
}

TEST(OptimizerTest, TheInitialStepIsTheFirstMoveInParameterUnits)
{
    // The cost only sees the first parameter; with a step of 1 the first trial points lie
    // one unit from the start.
    std::vector<double> trials;
    Optimizer optimizer;
    optimizer.setProblem(2, [&](const std::vector<double>& x) {
        trials.push_back(x[0]);
        return std::abs(x[0] - 0.3) + x[1] * x[1];
    });
    std::vector<double> x = {5.0, 0.0};
    optimizer.run(x);
    ASSERT_GE(trials.size(), 3u);
    EXPECT_EQ(trials[0], 5.0);
    // The second trial lies at 4 or 6 in the first parameter. No step was set, so this pins the
    // default.
    EXPECT_DOUBLE_EQ(std::abs(trials[1] - 5.0), 1.0);
    // The absolute value has a kink at 0.3, so the search has no smooth slope to rely on there.
    EXPECT_NEAR(x[0], 0.3, 2e-3);
}

TEST(OptimizerTest, StopsAtTheEvaluationCap)
{
    Optimizer optimizer;
    optimizer.setProblem(7, coupledValley);
    optimizer.setMaxEvaluations(20);
    std::vector<double> x(7, 0.0);
    const double cost = optimizer.run(x);
    EXPECT_EQ(optimizer.status(), Optimizer::Status::EvaluationLimit);
    // One above the cap leaves room for the closing evaluation at the best point.
    EXPECT_LE(optimizer.evaluations(), 21);
    // So few evaluations need not reach the floor, but they must improve on the 61.5 of the start.
    EXPECT_LT(cost, coupledValley(std::vector<double>(7, 0.0)));
}

TEST(OptimizerTest, ANonFiniteStartStopsAtOnce)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        int calls = 0;
        Optimizer optimizer;
        optimizer.setProblem(2, [&](const std::vector<double>&) {
            ++calls;
            return bad;
        });
        std::vector<double> x = {1.0, 2.0};
        // One evaluation settles it: the start stays in x and the result is not finite either.
        const double cost = optimizer.run(x);
        EXPECT_EQ(optimizer.status(), Optimizer::Status::NonFiniteStart);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(x, (std::vector<double>{1.0, 2.0}));
        EXPECT_FALSE(std::isfinite(cost));
    }
}

TEST(OptimizerTest, NonFiniteCostsOnTheWayAreAvoided)
{
    // Beyond x0 = 2 the cost is not a number; the minimum of the defined part, 1, lies on its
    // edge at (2, 0). The search gets close without ever taking a NaN for a good value.
    Optimizer optimizer;
    optimizer.setProblem(2, [](const std::vector<double>& x) {
        // Comparisons with NaN are false, so a test such as cost >= best would let one of these
        // points pass as an improvement.
        return x[0] > 2.0 ? std::numeric_limits<double>::quiet_NaN() : (x[0] - 3) * (x[0] - 3) + x[1] * x[1];
    });
    std::vector<double> x = {0.0, 1.0};
    const double cost = optimizer.run(x);
    EXPECT_TRUE(std::isfinite(cost));
    EXPECT_LE(x[0], 2.0);
    EXPECT_LT(cost, 1.1) << "from 10 at the start";
}

TEST(OptimizerTest, ACancelKeepsTheBestPointSoFar)
{
    // Declared before the optimizer, which gets a plain pointer to it, so it is still alive
    // whenever the optimizer uses it.
    TestProgress progress(10);
    Optimizer optimizer;
    optimizer.setProblem(7, coupledValley);
    optimizer.setProgress(&progress);
    std::vector<double> x(7, 0.0);
    const double cost = optimizer.run(x);
    EXPECT_EQ(optimizer.status(), Optimizer::Status::Canceled);
    EXPECT_LT(optimizer.evaluations(), 15);
    // Equality is allowed because a cancel may come before any improvement, and the start is then
    // still the best point.
    EXPECT_LE(cost, coupledValley(std::vector<double>(7, 0.0)));
    ASSERT_EQ(progress.records().size(), 1u);
    EXPECT_EQ(progress.records()[0].description, "Optimizing");
}

TEST(OptimizerTest, AnInvalidProblemRunsNothing)
{
    Optimizer withoutCost;
    std::vector<double> x = {1.0};
    // The result is NaN because a number such as 0 could be mistaken for a real cost.
    EXPECT_TRUE(std::isnan(withoutCost.run(x)));
    EXPECT_EQ(withoutCost.status(), Optimizer::Status::InvalidProblem);

    int calls = 0;
    Optimizer wrongLength;
    // Three parameters are announced but x has one entry, so the cost function must not be called
    // and x must stay as it is.
    wrongLength.setProblem(3, [&](const std::vector<double>&) { return double(++calls); });
    EXPECT_TRUE(std::isnan(wrongLength.run(x)));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(x, std::vector<double>{1.0});
}

TEST(OptimizerTest, OneParameterAndNoParameters)
{
    Optimizer one;
    one.setProblem(1, [](const std::vector<double>& x) { return (x[0] + 4) * (x[0] + 4); });
    std::vector<double> x = {0.0};
    one.run(x);
    EXPECT_NEAR(x[0], -4.0, 2e-3);

    int calls = 0;
    Optimizer none;
    // The cost is the number of the call, so the result of 2 shows that run() returns the value of
    // the closing evaluation even when there is nothing to search.
    none.setProblem(0, [&](const std::vector<double>&) { return double(++calls); });
    std::vector<double> empty;
    EXPECT_EQ(none.run(empty), 2.0) << "the start, then the best point";
    EXPECT_EQ(none.status(), Optimizer::Status::Converged);
}
