#pragma once

#include <Eigen/Core>

#include <memory>
#include <string>

namespace Revududu
{
/// Exposes variables owned elsewhere (a transform, a list of coefficients ...) to an optimiser
/// as one flat vector of parameters. A wrapper refers to its variables and does not own them:
/// a clone writes into the same variables.
class ParameterWrapperBase
{
public:
    /// What name() answers for an index that is not a parameter.
    static constexpr const char* invalidParameterName = "Invalid Parameter(!)";

    virtual ~ParameterWrapperBase() = default;

    /// The number of parameters.
    virtual int dim() const = 0;
    /// Writes `values` into the wrapped variables; false, and nothing written, when the count
    /// is not dim().
    virtual bool deserialize(const Eigen::VectorXd& values) = 0;
    /// The current values of the wrapped variables, dim() of them.
    virtual Eigen::VectorXd serialize() const = 0;
    /// The name of one parameter, for dialogs and logs; invalidParameterName outside 0 … dim()-1.
    virtual std::string name(int index) const = 0;
    virtual std::unique_ptr<ParameterWrapperBase> clone() const = 0;
};
}    // namespace Revududu
