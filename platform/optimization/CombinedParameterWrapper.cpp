#include "platform/optimization/CombinedParameterWrapper.h"

namespace Revududu
{
CombinedParameterWrapper::CombinedParameterWrapper(const CombinedParameterWrapper& other)
{
    for (const auto& wrapper : other.m_wrappers)
        addParamWrapper(*wrapper);
}

CombinedParameterWrapper::~CombinedParameterWrapper() = default;

void CombinedParameterWrapper::addParamWrapper(const ParameterWrapperBase& wrapper)
{
    m_wrappers.push_back(wrapper.clone());
}

int CombinedParameterWrapper::numberOfParameters() const
{
    int count = 0;
    for (const auto& wrapper : m_wrappers)
        count += wrapper->numberOfParameters();
    return count;
}

Eigen::VectorXd CombinedParameterWrapper::parameters() const
{
    Eigen::VectorXd values(numberOfParameters());
    Eigen::Index start = 0;
    for (const auto& wrapper : m_wrappers)
    {
        const Eigen::VectorXd part = wrapper->parameters();
        values.segment(start, part.size()) = part;
        start += part.size();
    }
    return values;
}

bool CombinedParameterWrapper::setParameters(const Eigen::VectorXd& values)
{
    if (values.size() != numberOfParameters())
        return false;
    Eigen::Index start = 0;
    for (const auto& wrapper : m_wrappers)
    {
        const int count = wrapper->numberOfParameters();
        wrapper->setParameters(values.segment(start, count));
        start += count;
    }
    return true;
}

std::unique_ptr<ParameterWrapperBase> CombinedParameterWrapper::clone() const
{
    return std::make_unique<CombinedParameterWrapper>(*this);
}
}    // namespace Revududu
