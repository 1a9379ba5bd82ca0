#pragma once

#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of selections, which take, voxel by voxel, the value of `lhs` where channel 0 of
/// the condition is not 0 and the value of `rhs` elsewhere: the host reaches the three
/// operands through it.
class SelectBase : public ExprInterface
{
public:
    virtual GlExprInterface& lhs() = 0;
    virtual const GlExprInterface& lhs() const = 0;
    virtual GlExprInterface& rhs() = 0;
    virtual const GlExprInterface& rhs() const = 0;
    virtual GlExprInterface& condition() = 0;
    virtual const GlExprInterface& condition() const = 0;

protected:
    SelectBase() = default;
    SelectBase(const SelectBase&) = default;
    SelectBase& operator=(const SelectBase&) = default;
};
}    // namespace Revududu::ImageMath::internal
