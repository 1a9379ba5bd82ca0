/*
 * Writes a binary node as GLSL by asking both operands for their texts and handing these to the
 * operator tag, left operand first.
 */
#include "platform/imagemath/BinaryOpGl.h"

#include "platform/imagemath/BinaryOpBase.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
// The node carries this face and a BinaryOpBase in one object: a cross-cast.
const BinaryOpBase& BinaryOpGl::node() const
{
    return dynamic_cast<const BinaryOpBase&>(*this);
}

BinaryOpBase& BinaryOpGl::node()
{
    return dynamic_cast<BinaryOpBase&>(*this);
}

std::string BinaryOpGl::evalString(bool root) const
{
    // Names must be assigned before any text is built, since operand texts may contain them; the
    // operands then get false, so this pass isn't repeated.
    if (root)
        tagAndAssignNamesHelper(*this, "");
    const BinaryOpBase& n = node();
    return n.op().evalString(n.lhs().evalString(false), n.rhs().evalString(false));
}

std::vector<GlExprInterface*> BinaryOpGl::children()
{
    return {&node().lhs(), &node().rhs()};
}

std::vector<const GlExprInterface*> BinaryOpGl::children() const
{
    return {&node().lhs(), &node().rhs()};
}
}    // namespace Revududu::ImageMath::internal
