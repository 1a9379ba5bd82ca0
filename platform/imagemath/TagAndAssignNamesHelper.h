#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <string>

namespace Revududu::ImageMath::internal
{
/// One GLSL naming pass over the tree below `root`, with fresh tagging and counter maps:
/// afterwards every node of the tree has its identifier.
void tagAndAssignNamesHelper(const GlExprInterface& root, const std::string& prefix);
}    // namespace Revududu::ImageMath::internal
