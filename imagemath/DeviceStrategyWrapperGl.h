#pragma once

#include "platform/imagemath/GlExprInterface.h"

namespace Revududu::ImageMath::internal
{
class UnaryWrapperBase;

/// GPU face of DeviceStrategyWrapperTpl: adds no GLSL of its own and forwards every operation
/// to its operand's GPU face.
class DeviceStrategyWrapperGl : public GlExprInterface
{
public:
    /// The operand's text (after a naming pass over the tree when `root`).
    std::string evalString(bool root) const override;
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;
    /// The operand's GPU face alone.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

private:
    const GlExprInterface& operandGl() const;
    GlExprInterface& operandGl();
};
}    // namespace Revududu::ImageMath::internal
