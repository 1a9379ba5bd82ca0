#pragma once

#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of nodes that wrap one operand and pass its value through (device-strategy and
/// cast wrappers): their GPU faces reach the operand through it.
class UnaryWrapperBase : public ExprInterface
{
public:
    /// The operand's GPU face.
    virtual const GlExprInterface& operand() const = 0;
    virtual GlExprInterface& operand() = 0;
};
}    // namespace Revududu::ImageMath::internal
