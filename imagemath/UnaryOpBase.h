#pragma once

#include "platform/image/PixelType.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/UnaryImgOpGl.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of unary nodes, which apply a one-operand function to every element of their
/// operand: the GPU face reaches the operand and the function through it, and it reports the
/// node's layout once for all unary nodes.
class UnaryOpBase : public ExprInterface
{
public:
    /// The operand's layout (asked anew) with the node's pixel type.
    ImageDescriptor imgDesc() const override;

    /// The operand's GPU face.
    virtual const GlExprInterface& operand() const = 0;
    virtual GlExprInterface& operand() = 0;
    virtual const ImgOps::UnaryImgOpGl& op() const = 0;

    PixelType pixelType() const { return m_pixelType; }

protected:
    explicit UnaryOpBase(PixelType pixelType)
        : m_pixelType(pixelType)
    {
    }
    UnaryOpBase(const UnaryOpBase&) = default;
    UnaryOpBase& operator=(const UnaryOpBase&) = default;

private:
    PixelType m_pixelType;
};
}    // namespace Revududu::ImageMath::internal
