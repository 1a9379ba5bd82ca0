#pragma once

#include "platform/imagemath/OneOperandGl.h"

namespace Revududu::ImageMath::internal
{
/// GPU face of DeviceStrategyWrapperTpl: adds no GLSL of its own; its text, names,
/// declarations and uploads are its operand's (see OneOperandGl).
class DeviceStrategyWrapperGl : public OneOperandGl
{
public:
    /// The operand's text (after a naming pass over the tree when `root`).
    std::string evalString(bool root) const override { return operandText(root); }
};
}    // namespace Revududu::ImageMath::internal
