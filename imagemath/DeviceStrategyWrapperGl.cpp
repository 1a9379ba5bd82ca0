/*
 * Reaches the wrapped expression from the GPU face of a wrapper node and forwards text generation
 * and tree traversal to it, so the wrapper adds no GLSL.
 */
#include "imagemath/DeviceStrategyWrapperGl.h"

#include "platform/imagemath/TagAndAssignNamesHelper.h"
#include "platform/imagemath/UnaryWrapperBase.h"

namespace Revududu::ImageMath::internal
{
// The wrapper node carries this face and a UnaryWrapperBase in one object: a cross-cast.
const GlExprInterface& DeviceStrategyWrapperGl::operandGl() const
{
    // The reference form of the cast throws std::bad_cast, rather than giving null, when the
    // object has no UnaryWrapperBase part.
    return dynamic_cast<const UnaryWrapperBase&>(*this).operand();
}

GlExprInterface& DeviceStrategyWrapperGl::operandGl()
{
    return dynamic_cast<UnaryWrapperBase&>(*this).operand();
}

std::string DeviceStrategyWrapperGl::evalString(bool root) const
{
    // Names are assigned from the topmost node, before any text is built; the operand then gets
    // false so that it doesn't start a second pass.
    if (root)
        tagAndAssignNamesHelper(*this, "");
    return operandGl().evalString(false);
}

std::vector<GlExprInterface*> DeviceStrategyWrapperGl::children()
{
    return {&operandGl()};
}

std::vector<const GlExprInterface*> DeviceStrategyWrapperGl::children() const
{
    return {&operandGl()};
}
}    // namespace Revududu::ImageMath::internal
