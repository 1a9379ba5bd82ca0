#pragma once

#include "platform/optimization/CombinedParameterWrapper.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

namespace Revududu
{
/// The assembly of a parameter optimisation: a cost function without arguments and the
/// variables it depends on, exposed through parameter wrappers. Evaluating a parameter vector
/// writes it into the caller's variables through the wrappers and calls the cost function.
///
/// It keeps a copy of the cost function and owns one CombinedParameterWrapper holding clones of
/// the given wrappers, in the given order. No optimiser is attached by construction.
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
    int numberOfParameters() const { return m_parameters->numberOfParameters(); }
    /// The current values of all wrapped variables, in wrapper order.
    Eigen::VectorXd parameters() const { return m_parameters->parameters(); }

    /// Writes `values` into the wrapped variables and returns the cost there; nothing (and no
    /// variable changed) when the count does not match, or when there is no cost function.
    std::optional<double> evaluate(const Eigen::VectorXd& values);

private:
    std::function<double()> m_cost;
    std::unique_ptr<CombinedParameterWrapper> m_parameters;
};
}    // namespace Revududu
