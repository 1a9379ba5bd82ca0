#pragma once

#include "platform/optimization/ParameterWrapperBase.h"

#include <string>

namespace Revududu
{
class ScaledIso3;

/// Exposes a similarity transform to an optimiser as seven numbers, scaled so that a step of 1
/// is a comparable move in each: 10 ln(scale), the translation in mm (x, y, z), and the Euler
/// angles of Pose::matToEuler in tens of degrees (x, y, z). The identity is seven zeros.
///
/// It refers to its target and does not own it (a clone writes the same target), and it never
/// touches the target's centre.
class ScaledIso3ParameterWrapper : public ParameterWrapperBase
{
public:
    ScaledIso3ParameterWrapper(std::string name, ScaledIso3& target);

    int dim() const override { return 7; }
    bool deserialize(const Eigen::VectorXd& values) override;
    Eigen::VectorXd serialize() const override;
    /// The wrapper's name followed by " scale", " translation X" … " rotation Z".
    std::string name(int index) const override;
    std::unique_ptr<ParameterWrapperBase> clone() const override;

    ScaledIso3& target() const { return *m_target; }

private:
    std::string m_name;
    ScaledIso3* m_target;
};
}    // namespace Revududu
