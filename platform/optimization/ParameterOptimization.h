#pragma once

#include "platform/optimization/CombinedParameterWrapper.h"
#include "platform/optimization/Optimizer.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Revududu
{
class Progress;

/// The assembly of a parameter optimisation: a cost function without arguments and the
/// variables it depends on, exposed through parameter wrappers. Evaluating a parameter vector
/// writes it into the caller's variables through the wrappers and calls the cost function.
///
/// It keeps a copy of the cost function and owns one CombinedParameterWrapper holding clones of
/// the given wrappers, in the given order. No optimiser is attached by construction:
/// setupOptimizer() binds one to the problem, and paramBuffer() holds the numbers it runs on.
class ParameterOptimization
{
public:
    template <std::derived_from<ParameterWrapperBase>... Wrappers>
    ParameterOptimization(std::function<double()> cost, const Wrappers&... wrappers)
        : m_cost(std::move(cost))
        , m_parameters(std::make_unique<CombinedParameterWrapper>())
    {
        (m_parameters->addParamWrapper(wrappers), ...);
    }

    const CombinedParameterWrapper& parameterWrapper() const { return *m_parameters; }
    int numberOfParameters() const { return m_parameters->dim(); }
    /// The current values of all wrapped variables, in wrapper order.
    Eigen::VectorXd parameters() const { return m_parameters->serialize(); }

    /// Writes `values` into the wrapped variables and returns the cost there; nothing (and no
    /// variable changed) when the count does not match, or when there is no cost function.
    std::optional<double> evaluate(const Eigen::VectorXd& values);

    /// Binds `optimizer` (a new one when null) to this problem: its dimension is the current
    /// parameter count, its cost evaluate(), its initial step `initialStep`; its progress
    /// becomes `progress` unless that is null. The optimizer is kept (optimizer()) and
    /// returned. It refers to this problem: run it only while the problem exists, and set it up
    /// again when the parameter count changes.
    std::shared_ptr<Optimizer> setupOptimizer(std::shared_ptr<Optimizer> optimizer, double initialStep,
                                              Progress* progress);
    const std::shared_ptr<Optimizer>& optimizer() const { return m_optimizer; }

    /// The buffer an optimizer runs on, refilled with the wrapped variables' current values.
    std::vector<double>& paramBuffer();

private:
    std::function<double()> m_cost;
    std::unique_ptr<CombinedParameterWrapper> m_parameters;
    std::shared_ptr<Optimizer> m_optimizer;
    std::vector<double> m_buffer;
};
}    // namespace Revududu
