#pragma once

#include "platform/imagemath/OneOperandGl.h"

namespace Revududu::ImageMath::ImgOps
{
class UnaryImgOpGl;
}

namespace Revududu::ImageMath::internal
{
/// GPU face of unary nodes: the function's GLSL text around the operand's text. Names,
/// declarations and uploads are the operand's alone (see OneOperandGl).
class UnaryOpGl : public OneOperandGl
{
public:
    /// The function's text of the operand's text (after a naming pass over the tree when
    /// `root`; the operand is never asked to name again).
    std::string evalString(bool root) const override;

    /// The node's function (declared by UnaryOpBase too; the node's definition serves both).
    virtual const ImgOps::UnaryImgOpGl& op() const = 0;
};
}    // namespace Revududu::ImageMath::internal
