#include "platform/optimization/ScalarParameterWrapper.h"

namespace Revududu
{
ScalarParameterWrapper::ScalarParameterWrapper(std::vector<double>& values)
    : m_values(&values)
{
}

int ScalarParameterWrapper::numberOfParameters() const
{
    return int(m_values->size());
}

Eigen::VectorXd ScalarParameterWrapper::parameters() const
{
    return Eigen::Map<const Eigen::VectorXd>(m_values->data(), Eigen::Index(m_values->size()));
}

bool ScalarParameterWrapper::setParameters(const Eigen::VectorXd& values)
{
    if (values.size() != Eigen::Index(m_values->size()))
        return false;
    Eigen::Map<Eigen::VectorXd>(m_values->data(), values.size()) = values;
    return true;
}

std::unique_ptr<ParameterWrapperBase> ScalarParameterWrapper::clone() const
{
    return std::make_unique<ScalarParameterWrapper>(*this);
}
}    // namespace Revududu
