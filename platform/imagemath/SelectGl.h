#pragma once

#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
class SelectBase;

/// The host's GPU face of selections: a GLSL conditional that yields only the chosen operand,
/// "(float(c) != 0.0 ? vecN(l) : vecN(r))" with c the condition's text (its first channel
/// decides) and vecN the node's value type. Blending both operands instead (mix) would let a
/// NaN of the operand not chosen through. It holds no data and reads the node through its
/// SelectBase.
class SelectGl : public InnerNodeGl
{
public:
    std::string evalString(bool root) const override;
    /// The condition's, then lhs's, then rhs's GPU face.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

private:
    const SelectBase& node() const;
    SelectBase& node();
};
}    // namespace Revududu::ImageMath::internal
