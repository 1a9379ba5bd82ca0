/*
 * Minimises a cost from a given start and finishes by evaluating the best point again. run()
 * checks the problem, measures the start, then gives BobyqaSearch a wrapper around the cost that
 * counts calls, reports progress, replaces non-finite values and records the best point itself.
 * The result is taken from that record, not from the search's own output. setProblem() has to come
 * before run().
 */
#include "platform/optimization/Optimizer.h"

#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/optimization/BobyqaSearch.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

namespace Revududu
{
namespace
{
constexpr std::string_view category = "Optimizer";
}    // namespace

void Optimizer::setProblem(int dimension, CostFunction cost)
{
    m_dimension = dimension;
    m_cost = std::move(cost);
}

double Optimizer::run(std::vector<double>& x)
{
    m_evaluations = 0;
    if (!m_cost || int(x.size()) != m_dimension)
    {
        m_status = Status::InvalidProblem;
        Log::logLazily(Log::Error, category, [&] {
            return m_cost ? fmt::format("{}: {} start values for {} parameters", m_text, x.size(), m_dimension)
                          : fmt::format("{}: no cost function", m_text);
        });
        return std::numeric_limits<double>::quiet_NaN();
    }

    // A task gets at least one step, even when maxEvaluations is 0 and means no cap.
    Progress::Task task(m_progress, std::max(m_maxEvaluations, 1), m_text);
    const double start = m_cost(x);
    m_evaluations = 1;
    if (!std::isfinite(start))
    {
        m_status = Status::NonFiniteStart;
        Log::logLazily(Log::Warning, category, [&] {
            return fmt::format("{}: the cost at the start is {}, nothing optimised", m_text, start);
        });
        return start;
    }

    // A cost that is not a number somewhere on the way must not break the quadratic models: it
    // reads as the worst cost seen so far, a plateau the search turns away from.
    double worstCost = start;
    // Seeded with the start, so a search that finds nothing lower gives back the start.
    std::vector<double> best = x;
    double bestCost = start;
    // The flag is cleared by the first call whether or not it is at the start, so a later visit to
    // the start is evaluated normally. `x` must stay unchanged until the search ends, because the
    // wrapper compares against it.
    bool startPending = true;
    const Optimizer::CostFunction counted = [&](const std::vector<double>& at) {
        // NLopt begins at the start, whose cost is known.
        if (std::exchange(startPending, false) && at == x)
            return start;
        ++m_evaluations;
        // The count can exceed the task's steps when there is no cap, hence the clamp.
        task.setCurrentStep(std::min(m_evaluations, task.steps()));
        const double cost = m_cost(at);
        if (!std::isfinite(cost))
            return worstCost;
        // Only finite costs get here. With a start of 5 and then a cost of 8, a following NaN is
        // reported to the search as 8.
        worstCost = std::max(worstCost, cost);
        if (cost < bestCost)
        {
            bestCost = cost;
            best = at;
        }
        return cost;
    };

    BobyqaSearch search;
    search.initialStep = m_initialStep;
    search.finalStep = m_finalStep;
    // The evaluation of the start uses up one of the budget, so 2000 leaves 1999. A budget of 1 or
    // less becomes 1, because the search would read 0 as no cap.
    search.maxEvaluations = m_maxEvaluations > 1 ? m_maxEvaluations - 1 : 1;
    double found = start;
    std::vector<double> searched = x;
    BobyqaSearch::End end = BobyqaSearch::End::Converged;
    // Without parameters the search would answer Failed for an empty vector; skipping it leaves
    // the end at Converged.
    if (m_dimension > 0)
        end = search.minimize(counted, searched, found, [&] { return task.wasCanceled(); });
    m_status = end == BobyqaSearch::End::Stopped           ? Status::Canceled
               : end == BobyqaSearch::End::EvaluationLimit ? Status::EvaluationLimit
                                                           : Status::Converged;

    x = best;
    const double final = m_cost(x);
    ++m_evaluations;
    Log::logLazily(m_logResults ? Log::Info : Log::Debug, category, [&] {
        return fmt::format("{}: cost {} -> {} after {} evaluations", m_text, start, final, m_evaluations);
    });
    return final;
}
}    // namespace Revududu
