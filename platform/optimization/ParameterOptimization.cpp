#include "platform/optimization/ParameterOptimization.h"

namespace Revududu
{
std::optional<double> ParameterOptimization::evaluate(const Eigen::VectorXd& values)
{
    if (!m_cost || !m_parameters->setParameters(values))
        return std::nullopt;
    return m_cost();
}
}    // namespace Revududu
