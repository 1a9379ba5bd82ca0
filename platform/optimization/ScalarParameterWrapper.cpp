/*
 * Maps a caller's vector of doubles one to one onto parameters, copying whole blocks in and out.
 * It keeps a pointer to the vector itself, not to its elements, so it still works after the vector
 * reallocates.
 */
#include "platform/optimization/ScalarParameterWrapper.h"

#include <fmt/format.h>

namespace Revududu
{
ScalarParameterWrapper::ScalarParameterWrapper(std::vector<double>& values, std::string name)
    : m_values(&values)
    , m_name(std::move(name))
{
}

int ScalarParameterWrapper::dim() const
{
    return int(m_values->size());
}

Eigen::VectorXd ScalarParameterWrapper::serialize() const
{
    return Eigen::Map<const Eigen::VectorXd>(m_values->data(), Eigen::Index(m_values->size()));
}

bool ScalarParameterWrapper::deserialize(const Eigen::VectorXd& values)
{
    if (values.size() != Eigen::Index(m_values->size()))
        return false;
    // Assigning to the temporary map writes into the caller's storage; the size test above keeps
    // the write within it.
    Eigen::Map<Eigen::VectorXd>(m_values->data(), values.size()) = values;
    return true;
}

std::string ScalarParameterWrapper::name(int index) const
{
    if (index < 0 || index >= dim())
        return invalidParameterName;
    return m_name.empty() ? fmt::format("{}", index) : fmt::format("{} {}", m_name, index);
}

std::unique_ptr<ParameterWrapperBase> ScalarParameterWrapper::clone() const
{
    // The copy takes over the pointer, so both wrappers write to the same vector.
    return std::make_unique<ScalarParameterWrapper>(*this);
}
}    // namespace Revududu
