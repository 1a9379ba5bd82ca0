/*
 * Writes a cast as a GLSL constructor call, choosing the constructor by channel count.
 */
#include "platform/imagemath/CastWrapperGl.h"

#include "platform/imagemath/ExprInterface.h"

namespace Revududu::ImageMath::internal
{
std::string CastWrapperGl::evalString(bool root) const
{
    const std::string operandValue = operandText(root);
    const int channels = exprInterface().imgDesc().channels;
    // Three channels give "vec3(x)"; the stored cast type counts for one channel alone.
    const std::string type = channels == 1 ? m_castType : "vec" + std::to_string(channels);
    return type + "(" + operandValue + ")";
}
}    // namespace Revududu::ImageMath::internal
