/*
 * Connects an optimizer's plain vector of numbers to the caller's variables: each evaluation
 * writes the values through the wrappers and then calls the cost, which takes no arguments.
 * setupOptimizer() installs that path as the optimizer's cost, and paramBuffer() supplies the
 * vector to start from.
 */
#include "platform/optimization/ParameterOptimization.h"

#include <limits>

namespace Revududu
{
std::optional<double> ParameterOptimization::evaluate(const Eigen::VectorXd& values)
{
    if (!m_cost || !m_parameters->deserialize(values))
        return std::nullopt;
    return m_cost();
}

std::shared_ptr<Optimizer> ParameterOptimization::setupOptimizer(std::shared_ptr<Optimizer> optimizer,
                                                                  double initialStep, Progress* progress)
{
    if (!optimizer)
        optimizer = std::make_shared<Optimizer>();
    optimizer->setProblem(numberOfParameters(), [this](const std::vector<double>& values) {
        const Eigen::Map<const Eigen::VectorXd> vector(values.data(), Eigen::Index(values.size()));
        // A missing cost becomes NaN, which Optimizer::run() handles as a non-finite value.
        return evaluate(vector).value_or(std::numeric_limits<double>::quiet_NaN());
    });
    optimizer->setInitialStep(initialStep);
    if (progress)
        optimizer->setProgress(progress);
    m_optimizer = optimizer;
    return optimizer;
}

std::vector<double>& ParameterOptimization::paramBuffer()
{
    const Eigen::VectorXd values = m_parameters->serialize();
    // The same member is refilled each time, so a reference from an earlier call sees the new
    // values and loses an optimizer's result held there.
    m_buffer.assign(values.data(), values.data() + values.size());
    return m_buffer;
}
}    // namespace Revududu
