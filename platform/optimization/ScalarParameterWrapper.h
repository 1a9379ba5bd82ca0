#pragma once

#include "platform/optimization/ParameterWrapperBase.h"

#include <string>
#include <vector>

namespace Revududu
{
/// Exposes every element of a std::vector of doubles as one parameter, in order. The vector
/// belongs to the caller and must outlive the wrapper and its clones; its length is read anew
/// on every call. Parameter i is named after the wrapper: "<name> <i>", or "<i>" without name.
class ScalarParameterWrapper : public ParameterWrapperBase
{
public:
    explicit ScalarParameterWrapper(std::vector<double>& values, std::string name = "");

    int dim() const override;
    bool deserialize(const Eigen::VectorXd& values) override;
    Eigen::VectorXd serialize() const override;
    std::string name(int index) const override;
    std::unique_ptr<ParameterWrapperBase> clone() const override;

    /// The wrapper's own name; empty when none was given.
    const std::string& wrapperName() const { return m_name; }

private:
    std::vector<double>* m_values;
    std::string m_name;
};
}    // namespace Revududu
