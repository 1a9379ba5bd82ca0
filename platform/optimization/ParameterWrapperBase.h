#pragma once

#include <Eigen/Core>

#include <memory>

namespace Revududu
{
/// Exposes variables owned elsewhere (a transform, a list of coefficients ...) to an optimiser
/// as one flat vector of parameters. A wrapper refers to its variables and does not own them:
/// a clone writes into the same variables.
class ParameterWrapperBase
{
public:
    virtual ~ParameterWrapperBase() = default;

    virtual int numberOfParameters() const = 0;
    /// The current values of the wrapped variables, numberOfParameters() of them.
    virtual Eigen::VectorXd parameters() const = 0;
    /// Writes `values` into the wrapped variables; false, and nothing written, when the count
    /// is not numberOfParameters().
    virtual bool setParameters(const Eigen::VectorXd& values) = 0;
    virtual std::unique_ptr<ParameterWrapperBase> clone() const = 0;
};
}    // namespace Revududu
