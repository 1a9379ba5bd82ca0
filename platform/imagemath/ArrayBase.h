#pragma once

#include "platform/imagemath/ExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of image leaves (`Array`): how code that does not know a leaf's type recognises
/// one. It adds nothing to ExprInterface.
class ArrayBase : public ExprInterface
{
};
}    // namespace Revududu::ImageMath::internal
