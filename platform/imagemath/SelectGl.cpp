#include "platform/imagemath/SelectGl.h"

#include "platform/imagemath/GlslTypes.h"
#include "platform/imagemath/SelectBase.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
// The node carries this face and a SelectBase in one object: a cross-cast.
const SelectBase& SelectGl::node() const
{
    return dynamic_cast<const SelectBase&>(*this);
}

SelectBase& SelectGl::node()
{
    return dynamic_cast<SelectBase&>(*this);
}

std::string SelectGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    const SelectBase& n = node();
    // A conversion to the node's type gives each operand the node's channel count (a constant
    // is repeated) and any condition type (float, bool, vectors) its first channel.
    const std::string type = glslValueType(n.imgDesc().channels);
    return "(float(" + n.condition().evalString(false) + ") != 0.0 ? " + type + "(" + n.lhs().evalString(false) +
           ") : " + type + "(" + n.rhs().evalString(false) + "))";
}

std::vector<GlExprInterface*> SelectGl::children()
{
    return {&node().condition(), &node().lhs(), &node().rhs()};
}

std::vector<const GlExprInterface*> SelectGl::children() const
{
    return {&node().condition(), &node().lhs(), &node().rhs()};
}
}    // namespace Revududu::ImageMath::internal
