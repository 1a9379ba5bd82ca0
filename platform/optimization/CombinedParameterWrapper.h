#pragma once

#include "platform/optimization/ParameterWrapperBase.h"

#include <vector>

namespace Revududu
{
/// Several wrappers seen as one: the parameters of the first, then those of the second, and so
/// on. It owns clones of the wrappers it was given (which still refer to the caller's variables).
class CombinedParameterWrapper : public ParameterWrapperBase
{
public:
    CombinedParameterWrapper() = default;
    CombinedParameterWrapper(const CombinedParameterWrapper& other);
    CombinedParameterWrapper& operator=(const CombinedParameterWrapper&) = delete;
    ~CombinedParameterWrapper() override;

    /// Appends a clone of `wrapper` (its own clone()).
    void addParamWrapper(const ParameterWrapperBase& wrapper);
    const std::vector<std::unique_ptr<ParameterWrapperBase>>& wrappers() const { return m_wrappers; }

    int dim() const override;
    /// Splits `values` over the wrappers in order; false, and nothing written, when the count
    /// does not match.
    bool deserialize(const Eigen::VectorXd& values) override;
    Eigen::VectorXd serialize() const override;
    /// The name that the wrapper holding that parameter gives it.
    std::string name(int index) const override;
    std::unique_ptr<ParameterWrapperBase> clone() const override;

private:
    std::vector<std::unique_ptr<ParameterWrapperBase>> m_wrappers;
};
}    // namespace Revududu
