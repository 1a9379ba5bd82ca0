/*
 * Works out a binary node's layout from its operands' layouts at every call.
 */
#include "platform/imagemath/BinaryOpBase.h"

#include "platform/imagemath/CombineImageDescriptors.h"

namespace Revududu::ImageMath::internal
{
ImageDescriptor BinaryOpBase::imgDesc() const
{
    const std::vector<ImageDescriptor> operands{lhs().exprInterface().imgDesc(), rhs().exprInterface().imgDesc()};
    ImageDescriptor result = combineImageDescriptors(operands, false, std::nullopt);
    // The merge was given no type and so took the left operand's; the node's own replaces it.
    result.pixelType = m_pixelType;
    return result;
}
}    // namespace Revududu::ImageMath::internal
