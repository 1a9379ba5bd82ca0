#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <vector>

namespace Revududu::ImageMath::internal
{
/// The image leaves of the tree below `root` (root included) whose element type is known only
/// at run time, depth first in operand order (through children()): the leaves whose images
/// decide the element type of a CPU evaluation.
std::vector<const GlExprInterface*> getVoidArrays(const GlExprInterface& root);
}    // namespace Revududu::ImageMath::internal
