#pragma once

#include "platform/image/PixelType.h"
#include "platform/imagemath/BinaryImgOpGl.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of binary nodes: the host reaches a node's operands and operator through it, and
/// it reports the node's layout once for all binary nodes.
///
/// The pixel type is fixed when the node is built (by the node, from its operator and
/// operands) and never changes.
class BinaryOpBase : public ExprInterface
{
public:
    /// The operands' layouts merged element by element (grid of the image operand, common
    /// channel count), with the node's own pixel type.
    ImageDescriptor imgDesc() const override;

    virtual GlExprInterface& lhs() = 0;
    virtual const GlExprInterface& lhs() const = 0;
    virtual GlExprInterface& rhs() = 0;
    virtual const GlExprInterface& rhs() const = 0;
    virtual const ImgOps::BinaryImgOpGl& op() const = 0;

    PixelType pixelType() const { return m_pixelType; }

protected:
    explicit BinaryOpBase(PixelType pixelType)
        : m_pixelType(pixelType)
    {
    }
    BinaryOpBase(const BinaryOpBase&) = default;
    BinaryOpBase& operator=(const BinaryOpBase&) = default;

private:
    PixelType m_pixelType;
};
}    // namespace Revududu::ImageMath::internal
