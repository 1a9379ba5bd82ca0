#pragma once

#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
class BinaryOpBase;

/// The host's GPU face of binary nodes: the operator's GLSL text around the operands' texts.
/// It holds no data and reads the node through its BinaryOpBase.
class BinaryOpGl : public InnerNodeGl
{
public:
    /// The operator tag's text of the two operand texts (after a naming pass when `root`).
    std::string evalString(bool root) const override;
    /// The left, then the right operand's GPU face.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

private:
    const BinaryOpBase& node() const;
    BinaryOpBase& node();
};
}    // namespace Revududu::ImageMath::internal
