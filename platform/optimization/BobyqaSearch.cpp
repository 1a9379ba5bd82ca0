/*
 * Runs one minimisation through NLopt and translates its result codes and exceptions into an End
 * value. minimize() configures the optimizer and registers an Objective on its own stack, which
 * NLopt calls for each evaluation and which asks about a stop before it calls the cost. The point
 * and its value travel through `x` and `best`, which NLopt updates in place.
 */
#include "platform/optimization/BobyqaSearch.h"

#include <nlopt.hpp>

#include <limits>
#include <new>

namespace Revududu
{
namespace
{
// Holds references only, so it must not outlive the minimize() call that creates it.
struct Objective
{
    const std::function<double(const std::vector<double>&)>& cost;
    const std::function<bool()>& stopRequested;
    nlopt::opt& optimizer;
    bool stopped = false;

    double operator()(const std::vector<double>& x)
    {
        if (stopRequested && stopRequested())
        {
            // force_stop() only raises a flag that NLopt reads once this call has returned, so a
            // value is still needed; the largest double cannot pass for an improvement. `stopped`
            // keeps the cause, however optimize() ends.
            stopped = true;
            optimizer.force_stop();
            return std::numeric_limits<double>::max();
        }
        return cost(x);
    }
};
}    // namespace

BobyqaSearch::End BobyqaSearch::minimize(const std::function<double(const std::vector<double>&)>& cost,
                                         std::vector<double>& x, double& best,
                                         const std::function<bool()>& stopRequested) const
{
    // With an empty `x` the caller gets this NaN back along with Failed.
    best = std::numeric_limits<double>::quiet_NaN();
    if (x.empty())
        return End::Failed;
    nlopt::opt optimizer(nlopt::LN_BOBYQA, unsigned(x.size()));
    if (!lower.empty())
        optimizer.set_lower_bounds(lower);
    if (!upper.empty())
        optimizer.set_upper_bounds(upper);
    optimizer.set_initial_step(initialStep);
    optimizer.set_xtol_abs(finalStep);
    if (maxEvaluations > 0)
        optimizer.set_maxeval(maxEvaluations);
    Objective objective{cost, stopRequested, optimizer};
    // NLopt takes a plain function pointer here, so the lambda captures nothing and reaches the
    // Objective through `data`.
    optimizer.set_min_objective(
        [](const std::vector<double>& at, std::vector<double>&, void* data) {
            return (*static_cast<Objective*>(data))(at);
        },
        &objective);

    try
    {
        const nlopt::result result = optimizer.optimize(x, best);
        if (objective.stopped)
            return End::Stopped;
        return result == nlopt::MAXEVAL_REACHED ? End::EvaluationLimit : End::Converged;
    }
    catch (const nlopt::roundoff_limited&)
    {
        // The best point so far is in `x`; rounding only stopped further progress.
        best = optimizer.last_optimum_value();
        return objective.stopped ? End::Stopped : End::Converged;
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc is also a std::exception; without this earlier handler the last one would
        // turn it into Failed.
        throw;
    }
    catch (const nlopt::forced_stop&)
    {
        best = optimizer.last_optimum_value();
        return End::Stopped;
    }
    catch (const std::exception&)
    {
        // NLopt leaves the best point it evaluated in `x`.
        best = optimizer.last_optimum_value();
        return objective.stopped ? End::Stopped : End::Failed;
    }
}
}    // namespace Revududu
