#pragma once

#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

#include <vector>

namespace Revududu::ImageMath::internal
{
/// Kind base of channel combinations, which put the channels of their operands one after the
/// other: the host reaches the operands through it.
class CombineChannelsBase : public ExprInterface
{
public:
    /// The operands' GPU faces in operand order, in a new list on every call.
    virtual std::vector<GlExprInterface*> operands() = 0;
    virtual std::vector<const GlExprInterface*> operands() const = 0;
};
}    // namespace Revududu::ImageMath::internal
