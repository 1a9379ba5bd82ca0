#pragma once

#include <functional>
#include <vector>

namespace Revududu
{
/// Minimises a function of n numbers without derivatives by Powell's BOBYQA (NLopt's
/// LN_BOBYQA): a trust-region method over quadratic models that it fits to the values it has
/// seen, within optional box bounds. This is the host's one driver of NLopt; every optimiser
/// of the host goes through it.
///
/// The trust region starts at `initialStep` (in the units of the numbers) and the search stops
/// when it has shrunk to `finalStep`, after `maxEvaluations` evaluations (0: no cap), or when
/// `stopRequested` answers true before an evaluation.
struct BobyqaSearch
{
    enum class End
    {
        /// The trust region shrank to finalStep, or the values stopped changing.
        Converged,
        EvaluationLimit,
        /// stopRequested answered true.
        Stopped,
        /// NLopt refused the problem (no numbers, bounds that exclude the start ...).
        Failed,
    };

    /// Bounds per number; empty for none.
    std::vector<double> lower{};
    std::vector<double> upper{};
    double initialStep = 1.0;
    double finalStep = 1e-3;
    int maxEvaluations = 0;

    /// Searches from `x` and leaves the best point found in `x` and its value in `best`.
    /// Running out of memory inside `cost` throws std::bad_alloc, with `x` unspecified.
    End minimize(const std::function<double(const std::vector<double>&)>& cost, std::vector<double>& x,
                 double& best, const std::function<bool()>& stopRequested = {}) const;
};
}    // namespace Revududu
