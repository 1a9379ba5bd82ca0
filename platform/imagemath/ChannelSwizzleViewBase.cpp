/*
 * Derives a channel view's layout from its operand's, replacing only the channel count: indices
 * {2, 0} give two channels.
 */
#include "platform/imagemath/ChannelSwizzleViewBase.h"

namespace Revududu::ImageMath::internal
{
ChannelSwizzleViewBase::~ChannelSwizzleViewBase() = default;

ImageDescriptor ChannelSwizzleViewBase::imgDesc() const
{
    ImageDescriptor d = operand().exprInterface().imgDesc();
    d.channels = static_cast<int>(m_indices.size());
    return d;
}
}    // namespace Revududu::ImageMath::internal
