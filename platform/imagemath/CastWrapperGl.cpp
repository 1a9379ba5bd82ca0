#include "platform/imagemath/CastWrapperGl.h"

#include "platform/imagemath/TagAndAssignNamesHelper.h"
#include "platform/imagemath/UnaryWrapperBase.h"

namespace Revududu::ImageMath::internal
{
namespace
{
// The node carries this face and a UnaryWrapperBase in one object: a cross-cast.
const UnaryWrapperBase& nodeOf(const CastWrapperGl& face)
{
    return dynamic_cast<const UnaryWrapperBase&>(face);
}

UnaryWrapperBase& nodeOf(CastWrapperGl& face)
{
    return dynamic_cast<UnaryWrapperBase&>(face);
}
}    // namespace

std::string CastWrapperGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    const UnaryWrapperBase& node = nodeOf(*this);
    const int channels = node.imgDesc().channels;
    const std::string type = channels == 1 ? m_castType : "vec" + std::to_string(channels);
    return type + "(" + node.operand().evalString(false) + ")";
}

std::vector<GlExprInterface*> CastWrapperGl::children()
{
    return {&nodeOf(*this).operand()};
}

std::vector<const GlExprInterface*> CastWrapperGl::children() const
{
    return {&nodeOf(*this).operand()};
}
}    // namespace Revududu::ImageMath::internal
