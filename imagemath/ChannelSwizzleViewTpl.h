#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/ChannelSwizzleViewBase.h"
#include "platform/imagemath/ChannelSwizzleViewGl.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// Shows channels of its operand as its own: channel c of the view is operand channel
/// indices()[c] at the same voxel. Holds a full copy of the operand and the operand's layout
/// as it was when the view was built, from which it finds the operand's element of a voxel.
///
/// A list that names a channel the operand does not have is refused when the view is
/// assigned (nothing is written and a warning is logged), never read.
template <class E>
class ChannelSwizzleViewTpl : public ExprBaseTpl<ChannelSwizzleViewTpl<E>>,
                              public ChannelSwizzleViewBase,
                              public ChannelSwizzleViewGl
{
public:
    static constexpr bool readsVoxel = E::readsVoxel;
    static constexpr bool fixedElementType = E::fixedElementType;
    static constexpr int fixedChannels = 0;

    ChannelSwizzleViewTpl(const E& operand, const std::vector<unsigned long>& indices)
        : ChannelSwizzleViewBase(indices)
        , m_operand(operand)
        , m_operandDesc(m_operand.imgDesc())
        , m_leadingChannels(leadingChannels(indices))
    {
    }

    int numImgs() const override { return m_operand.numImgs(); }
    /// The operand's, and CpuOnly for views of more than four channels.
    DeviceStrategy deviceStrategy() const override
    {
        const DeviceStrategy limit = indices().size() <= 4 ? DeviceStrategy::FollowData : DeviceStrategy::CpuOnly;
        return combineStrategies({m_operand.deviceStrategy(), limit});
    }
    GlExprInterface& operand() override { return m_operand; }
    const GlExprInterface& operand() const override { return m_operand; }

    const E& viewed() const { return m_operand; }

    double eval(std::size_t, const Eigen::Vector4i& position) const
    {
        const int k = static_cast<int>(indices()[std::size_t(position[3])]);
        return m_operand.eval(operandVoxel(position) * std::size_t(m_operandDesc.channels) + std::size_t(k),
                              Eigen::Vector4i(position[0], position[1], position[2], k));
    }
    template <int N>
    [[gnu::always_inline]] void evalVoxel(std::size_t, const Eigen::Vector4i& position, int channels, double* out,
                                          VoxelFrame* frame = nullptr) const
    {
        const std::vector<unsigned long>& list = indices();
        if (m_operandDesc.channels > maxVoxelChannels)
        {
            for (int c = 0; c < channels; ++c)
                out[c] = eval(0, Eigen::Vector4i(position[0], position[1], position[2], c));
            return;
        }
        // A one-channel operand (a weight broadcast over channels) is read straight into a
        // register: every channel the view lists is its channel 0.
        if constexpr (E::fixedChannels == 0 || E::fixedChannels == 1)
        {
            if (m_operandDesc.channels == 1)
            {
                double value;
                m_operand.template evalVoxel<1>(operandVoxel(position), position, 1, &value, frame);
                forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = value; });
                return;
            }
        }
        // The leading channels in order (head<n>() of a homogeneous point or of a vector): the
        // operand's values are picked at places known at compile time, so they stay in
        // registers, and those of a shared operand come from the voxel frame without a store.
        if constexpr (E::fixedChannels == 0)
        {
            if (m_leadingChannels && m_operandDesc.channels == 4)
            {
                VoxelBuffer<4> leading;
                m_operand.template evalVoxel<4>(operandVoxel(position), position, 4, leading.data(), frame);
                forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = leading[std::size_t(c)]; });
                return;
            }
        }
        VoxelValues values;
        m_operand.template evalVoxel<E::fixedChannels>(operandVoxel(position), position, m_operandDesc.channels,
                                                       values.data(), frame);
        forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = values[list[std::size_t(c)]]; });
    }

    /// Readable when the target has no more channels than the view, every listed channel
    /// exists in the operand and the operand is readable on the target's grid.
    bool readableFor(const ImageDescriptor& grid) const
    {
        const std::vector<unsigned long>& list = indices();
        const auto operandChannels = static_cast<unsigned long>(std::max(m_operandDesc.channels, 0));
        ImageDescriptor operandGrid = grid;
        operandGrid.channels = m_operandDesc.channels;
        const bool countAsTyped = E::fixedChannels == 0 || E::fixedChannels == m_operandDesc.channels;
        return std::size_t(grid.channels) <= list.size() && countAsTyped &&
               std::all_of(list.begin(), list.end(), [&](unsigned long k) { return k < operandChannels; }) &&
               m_operand.readableFor(operandGrid);
    }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typed = m_operand.template convertToMemImgExpr<U>();
        return ChannelSwizzleViewTpl<decltype(typed)>(typed, indices());
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frame = m_operand.convertToSharedImgExpr(i);
        return ChannelSwizzleViewTpl<decltype(frame)>(frame, indices());
    }

private:
    // The operand's voxel at the position, in the operand's own layout.
    [[gnu::always_inline]] std::size_t operandVoxel(const Eigen::Vector4i& position) const
    {
        return (std::size_t(position[2]) * std::size_t(m_operandDesc.height) + std::size_t(position[1])) *
                   std::size_t(m_operandDesc.width) +
               std::size_t(position[0]);
    }

    // Whether the list is 0, 1, …, n − 1.
    static bool leadingChannels(const std::vector<unsigned long>& list)
    {
        for (std::size_t c = 0; c < list.size(); ++c)
            if (list[c] != c)
                return false;
        return true;
    }

    E m_operand;
    ImageDescriptor m_operandDesc;
    bool m_leadingChannels;
};
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
template <class Derived>
template <unsigned long N>
auto ExprBaseTpl<Derived>::head() const
{
    std::vector<unsigned long> indices(N);
    std::iota(indices.begin(), indices.end(), 0ul);
    return internal::ChannelSwizzleViewTpl<Derived>(derived(), indices);
}
}    // namespace Revududu::ImageMath
