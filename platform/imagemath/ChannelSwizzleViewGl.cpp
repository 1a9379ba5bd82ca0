/*
 * Writes a channel view as a GLSL selection on the operand's text, in the order of the index list.
 */
#include "platform/imagemath/ChannelSwizzleViewGl.h"

#include "platform/imagemath/ChannelSwizzleViewBase.h"
#include "platform/imagemath/GlslTypes.h"

#include <algorithm>

namespace Revududu::ImageMath::internal
{
std::string ChannelSwizzleViewGl::evalString(bool root) const
{
    // The parentheses make the selection apply to the whole text; on "a + b" a bare ".x" would
    // bind to b alone.
    const std::string operandValue = "(" + operandText(root) + ")";
    // The node carries this face and a ChannelSwizzleViewBase in one object: a cross-cast.
    const std::vector<unsigned long>& indices = dynamic_cast<const ChannelSwizzleViewBase&>(*this).indices();
    if (std::all_of(indices.begin(), indices.end(), [](unsigned long k) { return k < 4; }))
    {
        std::string text = operandValue + ".";
        for (unsigned long k : indices)
            text += "xyzw"[k];
        return text;
    }
    // Swizzle letters reach four components only, so here the operand's text is repeated for each
    // listed channel.
    std::string text = glslValueType(static_cast<int>(indices.size())) + "(";
    for (std::size_t c = 0; c < indices.size(); ++c)
        text += (c ? ", " : "") + operandValue + "[" + std::to_string(indices[c]) + "]";
    return text + ")";
}
}    // namespace Revududu::ImageMath::internal
