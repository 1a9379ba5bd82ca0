/*
 * Logs the warning with which a typed leaf's assignFrom refuses an expression that readableFor
 * rejects, before any element is written.
 */
#include "imagemath/ArrayTypedImage.h"

#include "platform/core/Log.h"

namespace Revududu::ImageMath::internal
{
void logRefusedAssignment()
{
    constexpr int level = Log::Warning;
    Log::log(level, "ImageMath",
             "Expression not evaluated: an image it reads has no memory copy of the target's element type "
             "or another size than the target");
}
}    // namespace Revududu::ImageMath::internal
