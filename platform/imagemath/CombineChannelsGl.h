#pragma once

#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
class CombineChannelsBase;

/// The host's GPU face of channel combinations: a GLSL vector built from the operands' texts
/// ("vecN(a, b, ...)", N the combination's channel count; the operand's text alone for one
/// channel). It holds no data and reads the node through its CombineChannelsBase.
class CombineChannelsGl : public InnerNodeGl
{
public:
    std::string evalString(bool root) const override;
    /// The operands' GPU faces in operand order.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

private:
    const CombineChannelsBase& node() const;
    CombineChannelsBase& node();
};
}    // namespace Revududu::ImageMath::internal
