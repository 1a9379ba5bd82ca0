#include "platform/imagemath/GlExprInterface.h"

#include "platform/imagemath/ExprInterface.h"

namespace Revududu::ImageMath::internal
{
const ExprInterface& GlExprInterface::exprInterface() const
{
    // Both faces are bases of one node object: a cross-cast.
    return dynamic_cast<const ExprInterface&>(*this);
}
}    // namespace Revududu::ImageMath::internal
