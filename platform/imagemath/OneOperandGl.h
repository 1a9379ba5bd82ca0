#pragma once

#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
/// Common part of the GPU faces of nodes of one operand (unary functions, wrappers, casts,
/// channel views): the operand is their only child, and its names, declarations and uploads
/// are theirs (see InnerNodeGl).
///
/// The node reaches its operand through operand(), which its kind base declares as well: the
/// node's one definition serves both, so the face needs no cast to the kind base.
class OneOperandGl : public InnerNodeGl
{
public:
    /// The operand's GPU face.
    virtual const GlExprInterface& operand() const = 0;
    virtual GlExprInterface& operand() = 0;

    /// The operand's GPU face alone.
    std::vector<GlExprInterface*> children() override { return {&operand()}; }
    std::vector<const GlExprInterface*> children() const override { return {&operand()}; }

protected:
    /// The operand's text, after a naming pass over the tree when `root` (the operand is never
    /// asked to name again).
    std::string operandText(bool root) const;
};
}    // namespace Revududu::ImageMath::internal
