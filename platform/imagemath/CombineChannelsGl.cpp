/*
 * Writes a channel combination as one GLSL constructor call whose arguments are the operands'
 * texts in operand order. The constructor takes its components from the arguments one after the
 * other, so the operand order decides the channel order.
 */
#include "platform/imagemath/CombineChannelsGl.h"

#include "platform/imagemath/CombineChannelsBase.h"
#include "platform/imagemath/GlslTypes.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
// The node carries this face and a CombineChannelsBase in one object: a cross-cast.
const CombineChannelsBase& CombineChannelsGl::node() const
{
    return dynamic_cast<const CombineChannelsBase&>(*this);
}

CombineChannelsBase& CombineChannelsGl::node()
{
    return dynamic_cast<CombineChannelsBase&>(*this);
}

std::string CombineChannelsGl::evalString(bool root) const
{
    // Naming runs over the tree before any operand text is read, because those texts may contain
    // the assigned names.
    if (root)
        tagAndAssignNamesHelper(*this, "");
    const std::vector<const GlExprInterface*> operands = node().operands();
    const int channels = node().imgDesc().channels;
    // GLSL has no one-component vector, so a single one-channel operand passes through without a
    // constructor.
    if (channels == 1 && operands.size() == 1)
        return operands.front()->evalString(false);
    std::string text = glslValueType(channels) + "(";
    for (std::size_t k = 0; k < operands.size(); ++k)
        text += (k ? ", " : "") + operands[k]->evalString(false);
    return text + ")";
}

std::vector<GlExprInterface*> CombineChannelsGl::children()
{
    return node().operands();
}

std::vector<const GlExprInterface*> CombineChannelsGl::children() const
{
    return node().operands();
}
}    // namespace Revududu::ImageMath::internal
