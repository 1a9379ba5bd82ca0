#pragma once

#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
class UnaryWrapperBase;

/// GPU face of DeviceStrategyWrapperTpl: adds no GLSL of its own; its text, names,
/// declarations and uploads are its operand's (see InnerNodeGl).
class DeviceStrategyWrapperGl : public InnerNodeGl
{
public:
    /// The operand's text (after a naming pass over the tree when `root`).
    std::string evalString(bool root) const override;
    /// The operand's GPU face alone.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

private:
    const GlExprInterface& operandGl() const;
    GlExprInterface& operandGl();
};
}    // namespace Revududu::ImageMath::internal
