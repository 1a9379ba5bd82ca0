/*
 * Operand text contains assigned names, so a root call runs the naming pass, with an empty prefix,
 * first.
 */
#include "platform/imagemath/OneOperandGl.h"

#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
std::string OneOperandGl::operandText(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    return operand().evalString(false);
}
}    // namespace Revududu::ImageMath::internal
