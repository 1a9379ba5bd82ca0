/*
 * Presents a list of cloned wrappers as one flat parameter vector. Reading, writing and naming all
 * walk the clones in insertion order and advance by each one's size, which keeps their indices in
 * agreement. Sizes are asked anew on each call, so a wrapper whose variables grow shifts the
 * parameters after it.
 */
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

int CombinedParameterWrapper::dim() const
{
    int count = 0;
    for (const auto& wrapper : m_wrappers)
        count += wrapper->dim();
    return count;
}

Eigen::VectorXd CombinedParameterWrapper::serialize() const
{
    Eigen::VectorXd values(dim());
    Eigen::Index start = 0;
    for (const auto& wrapper : m_wrappers)
    {
        const Eigen::VectorXd part = wrapper->serialize();
        values.segment(start, part.size()) = part;
        start += part.size();
    }
    return values;
}

bool CombinedParameterWrapper::deserialize(const Eigen::VectorXd& values)
{
    if (values.size() != dim())
        return false;
    Eigen::Index start = 0;
    for (const auto& wrapper : m_wrappers)
    {
        const int count = wrapper->dim();
        wrapper->deserialize(values.segment(start, count));
        start += count;
    }
    return true;
}

std::string CombinedParameterWrapper::name(int index) const
{
    // A negative index would pass the `<` test of the first wrapper, so it is kept out of the
    // loop.
    if (index >= 0)
        for (const auto& wrapper : m_wrappers)
        {
            if (index < wrapper->dim())
                return wrapper->name(index);
            // The index becomes relative to the next wrapper. With sizes 3 and 2, index 4 turns
            // into 1 and names the second wrapper's second parameter; index 5 ends as 0 after both
            // and is invalid.
            index -= wrapper->dim();
        }
    return invalidParameterName;
}

std::unique_ptr<ParameterWrapperBase> CombinedParameterWrapper::clone() const
{
    return std::make_unique<CombinedParameterWrapper>(*this);
}
}    // namespace Revududu
