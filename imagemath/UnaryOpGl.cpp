/*
 * Wraps the operand's shader text in the node's function; `root` goes only to the operand.
 */
#include "imagemath/UnaryOpGl.h"

#include "platform/imagemath/UnaryImgOpGl.h"

namespace Revududu::ImageMath::internal
{
std::string UnaryOpGl::evalString(bool root) const
{
    return op().evalString(operandText(root));
}
}    // namespace Revududu::ImageMath::internal
