/*
 * Builds a unary node's layout by copying its operand's and replacing the pixel type.
 */
#include "imagemath/UnaryOpBase.h"

namespace Revududu::ImageMath::internal
{
ImageDescriptor UnaryOpBase::imgDesc() const
{
    ImageDescriptor d = operand().exprInterface().imgDesc();
    d.pixelType = m_pixelType;
    return d;
}
}    // namespace Revududu::ImageMath::internal
