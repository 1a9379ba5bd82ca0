#pragma once

#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

#include <vector>

namespace Revududu::ImageMath::internal
{
/// Kind base of channel views, which show channels of their operand, in the order of a list
/// of operand channels, as their own channels: channel c of the view is operand channel
/// indices()[c]. The list may pick, repeat or reorder channels.
class ChannelSwizzleViewBase : public ExprInterface
{
public:
    ~ChannelSwizzleViewBase() override;
    /// The operand's layout, asked anew, with one channel per list entry.
    ImageDescriptor imgDesc() const override;

    virtual GlExprInterface& operand() = 0;
    virtual const GlExprInterface& operand() const = 0;

    const std::vector<unsigned long>& indices() const { return m_indices; }

protected:
    explicit ChannelSwizzleViewBase(std::vector<unsigned long> indices)
        : m_indices(std::move(indices))
    {
    }
    ChannelSwizzleViewBase(const ChannelSwizzleViewBase&) = default;
    ChannelSwizzleViewBase& operator=(const ChannelSwizzleViewBase&) = default;

private:
    std::vector<unsigned long> m_indices;
};
}    // namespace Revududu::ImageMath::internal
