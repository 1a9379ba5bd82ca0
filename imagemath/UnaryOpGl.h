#pragma once

#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
class UnaryOpBase;

/// GPU face of unary nodes: the function's GLSL text around the operand's text. Names,
/// declarations and uploads are the operand's alone (see InnerNodeGl).
class UnaryOpGl : public InnerNodeGl
{
public:
    /// The function's text of the operand's text (after a naming pass over the tree when
    /// `root`; the operand is never asked to name again).
    std::string evalString(bool root) const override;
    /// The operand's GPU face alone.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

private:
    const UnaryOpBase& node() const;
    UnaryOpBase& node();
};
}    // namespace Revududu::ImageMath::internal
