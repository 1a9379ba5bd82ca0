#include "imagemath/UnaryOpGl.h"

#include "imagemath/UnaryOpBase.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
// The node carries this face and a UnaryOpBase in one object: a cross-cast, on every call.
const UnaryOpBase& UnaryOpGl::node() const
{
    return dynamic_cast<const UnaryOpBase&>(*this);
}

UnaryOpBase& UnaryOpGl::node()
{
    return dynamic_cast<UnaryOpBase&>(*this);
}

std::string UnaryOpGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    const UnaryOpBase& n = node();
    return n.op().evalString(n.operand().evalString(false));
}

std::vector<GlExprInterface*> UnaryOpGl::children()
{
    return {&node().operand()};
}

std::vector<const GlExprInterface*> UnaryOpGl::children() const
{
    return {&node().operand()};
}
}    // namespace Revududu::ImageMath::internal
