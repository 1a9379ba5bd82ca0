#include "platform/imagemath/ChannelSwizzleViewGl.h"

#include "platform/imagemath/ChannelSwizzleViewBase.h"
#include "platform/imagemath/GlslTypes.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <algorithm>

namespace Revududu::ImageMath::internal
{
// The node carries this face and a ChannelSwizzleViewBase in one object: a cross-cast.
const ChannelSwizzleViewBase& ChannelSwizzleViewGl::node() const
{
    return dynamic_cast<const ChannelSwizzleViewBase&>(*this);
}

ChannelSwizzleViewBase& ChannelSwizzleViewGl::node()
{
    return dynamic_cast<ChannelSwizzleViewBase&>(*this);
}

std::string ChannelSwizzleViewGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    const std::vector<unsigned long>& indices = node().indices();
    const std::string operand = "(" + node().operand().evalString(false) + ")";
    if (std::all_of(indices.begin(), indices.end(), [](unsigned long k) { return k < 4; }))
    {
        std::string text = operand + ".";
        for (unsigned long k : indices)
            text += "xyzw"[k];
        return text;
    }
    std::string text = glslValueType(static_cast<int>(indices.size())) + "(";
    for (std::size_t c = 0; c < indices.size(); ++c)
        text += (c ? ", " : "") + operand + "[" + std::to_string(indices[c]) + "]";
    return text + ")";
}

std::vector<GlExprInterface*> ChannelSwizzleViewGl::children()
{
    return {&node().operand()};
}

std::vector<const GlExprInterface*> ChannelSwizzleViewGl::children() const
{
    return {&node().operand()};
}
}    // namespace Revududu::ImageMath::internal
