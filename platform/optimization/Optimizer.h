#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Revududu
{
class Progress;

/// A derivative-free local optimiser of a cost over n numbers, on NLopt's BOBYQA (BobyqaSearch).
///
/// initialStep is the first trust-region radius in the numbers' own units (a parameter
/// wrapper scales them so that 1 is a sensible first move: 1 mm, 10°, a tenth of e in
/// scale ...). The run stops when the radius has shrunk to finalStep, after maxEvaluations, or
/// when its progress task is cancelled, and ends by evaluating the best point found once more,
/// so that whatever the cost function changes as a side effect shows that point. A start whose
/// cost is not a finite number stops the run at once: the numbers stay as they were.
///
/// A plain value: copies share nothing but the cost function (a copy runs the same problem).
/// The progress sink is not owned.
class Optimizer
{
public:
    enum class Status
    {
        NotRun,
        Converged,
        EvaluationLimit,
        Canceled,
        /// The cost at the start was not a finite number.
        NonFiniteStart,
        /// No cost function, or a start of another length than dimension().
        InvalidProblem,
    };

    using CostFunction = std::function<double(const std::vector<double>&)>;

    /// The problem: the number of parameters and the cost at a parameter vector.
    void setProblem(int dimension, CostFunction cost);
    int dimension() const { return m_dimension; }
    bool hasCostFunction() const { return bool(m_cost); }

    double initialStep() const { return m_initialStep; }
    void setInitialStep(double step) { m_initialStep = step; }
    double finalStep() const { return m_finalStep; }
    void setFinalStep(double step) { m_finalStep = step; }
    int maxEvaluations() const { return m_maxEvaluations; }
    void setMaxEvaluations(int count) { m_maxEvaluations = count; }

    /// Where a run reports its evaluations (a task of maxEvaluations steps named text()); may
    /// be null.
    Progress* progress() const { return m_progress; }
    void setProgress(Progress* progress) { m_progress = progress; }
    const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    /// "logResults": every run logs its start and end cost at info level (category
    /// "Optimizer").
    bool logResults() const { return m_logResults; }
    void setLogResults(bool on) { m_logResults = on; }

    /// Minimises from `x`, leaves the best point in `x` and returns its cost (the last
    /// evaluation). Returns the start cost and leaves `x` untouched when the start is not
    /// finite; NaN for an invalid problem.
    double run(std::vector<double>& x);

    Status status() const { return m_status; }
    /// The cost evaluations of the last run, the final one included.
    int evaluations() const { return m_evaluations; }

private:
    int m_dimension = 0;
    CostFunction m_cost;
    double m_initialStep = 1.0;
    double m_finalStep = 1e-3;
    int m_maxEvaluations = 2000;
    Progress* m_progress = nullptr;
    std::string m_text = "Optimizing";
    bool m_logResults = false;
    Status m_status = Status::NotRun;
    int m_evaluations = 0;
};
}    // namespace Revududu
