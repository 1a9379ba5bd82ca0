#pragma once

#include "platform/imagemath/OneOperandGl.h"

namespace Revududu::ImageMath::internal
{
class ChannelSwizzleViewBase;

/// The host's GPU face of channel views: a GLSL swizzle of the operand's text ("(t).zx"); a
/// view that names a channel beyond the fourth builds its vector component by component
/// instead ("vec2((t)[5], (t)[0])"). It holds no data and reads the node through its
/// ChannelSwizzleViewBase.
class ChannelSwizzleViewGl : public OneOperandGl
{
public:
    std::string evalString(bool root) const override;
};
}    // namespace Revududu::ImageMath::internal
