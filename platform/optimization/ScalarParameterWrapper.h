#pragma once

#include "platform/optimization/ParameterWrapperBase.h"

#include <vector>

namespace Revududu
{
/// Exposes every element of a std::vector of doubles as one parameter, in order. The vector
/// belongs to the caller and must outlive the wrapper and its clones; its length is read anew
/// on every call.
class ScalarParameterWrapper : public ParameterWrapperBase
{
public:
    explicit ScalarParameterWrapper(std::vector<double>& values);

    int numberOfParameters() const override;
    Eigen::VectorXd parameters() const override;
    bool setParameters(const Eigen::VectorXd& values) override;
    std::unique_ptr<ParameterWrapperBase> clone() const override;

private:
    std::vector<double>* m_values;
};
}    // namespace Revududu
