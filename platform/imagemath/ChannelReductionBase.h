#pragma once

#include "platform/imagemath/BinaryImgOpGl.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of channel reductions, which fold all channels of their operand into one: the
/// host reaches the operand and the fold step through it.
class ChannelReductionBase : public ExprInterface
{
public:
    virtual GlExprInterface& operand() = 0;
    virtual const GlExprInterface& operand() const = 0;
    /// The fold step.
    virtual const ImgOps::BinaryImgOpGl& op() const = 0;
};
}    // namespace Revududu::ImageMath::internal
