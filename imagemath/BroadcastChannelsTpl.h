#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/ChannelSwizzleViewBase.h"
#include "platform/imagemath/ChannelSwizzleViewGl.h"

#include <Eigen/Core>

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// Repeats channel 0 of its operand n times: every channel c < n of the broadcast is the
/// operand's channel 0 at the same voxel. A channel view whose list holds n zeros, so its
/// layout (the operand's with n channels) and its GPU text are the view's; an operand of
/// several channels gives only its first.
///
/// The operand is evaluated once per voxel for all n channels (through its voxel path), and
/// found by the voxel position in its own layout as it was when the node was built. Holds a
/// full copy of the operand.
template <class E>
class BroadcastChannelsTpl : public ExprBaseTpl<BroadcastChannelsTpl<E>>,
                             public ChannelSwizzleViewBase,
                             public ChannelSwizzleViewGl
{
public:
    static constexpr bool readsVoxel = E::readsVoxel;
    static constexpr bool fixedElementType = E::fixedElementType;
    static constexpr int fixedChannels = 0;

    /// The broadcast of `operand` to n channels (n = 0: none); a negative n throws
    /// std::length_error and builds nothing.
    BroadcastChannelsTpl(const E& operand, int n)
        : ChannelSwizzleViewBase(zeros(n))
        , m_operand(operand)
        , m_operandDesc(m_operand.imgDesc())
    {
    }

    int numImgs() const override { return m_operand.numImgs(); }
    /// The operand's, and CpuOnly for more than four channels.
    DeviceStrategy deviceStrategy() const override
    {
        const DeviceStrategy limit = indices().size() <= 4 ? DeviceStrategy::FollowData : DeviceStrategy::CpuOnly;
        return combineStrategies({m_operand.deviceStrategy(), limit});
    }
    GlExprInterface& operand() override { return m_operand; }
    const GlExprInterface& operand() const override { return m_operand; }

    const E& repeated() const { return m_operand; }
    /// The number of channels, n.
    int channels() const { return static_cast<int>(indices().size()); }

    double eval(std::size_t, const Eigen::Vector4i& position) const { return firstOperandChannel(position, nullptr); }
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t, const Eigen::Vector4i& position, int channels, double* out,
                                        VoxelFrame* frame = nullptr) const
    {
        const double value = firstOperandChannel(position, frame);
        forEachChannel<N>(channels, [&](int c) { out[c] = value; });
    }

    /// Readable when the target has no more channels than the broadcast, the operand has a
    /// channel 0 and is readable on the target's grid.
    bool readableFor(const ImageDescriptor& grid) const
    {
        ImageDescriptor operandGrid = grid;
        operandGrid.channels = m_operandDesc.channels;
        const bool countAsTyped = E::fixedChannels == 0 || E::fixedChannels == m_operandDesc.channels;
        return grid.channels <= channels() && m_operandDesc.channels >= 1 && countAsTyped &&
               m_operand.readableFor(operandGrid);
    }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typed = m_operand.template convertToMemImgExpr<U>();
        return BroadcastChannelsTpl<decltype(typed)>(typed, channels());
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frame = m_operand.convertToSharedImgExpr(i);
        return BroadcastChannelsTpl<decltype(frame)>(frame, channels());
    }

private:
    static std::vector<unsigned long> zeros(int n)
    {
        if (n < 0)
            throw std::length_error("a broadcast cannot have a negative number of channels");
        return std::vector<unsigned long>(static_cast<std::size_t>(n), 0ul);
    }

    // The operand's channel 0 at the position's voxel: from all its channels read at once, but
    // element by element beyond what a voxel buffer holds.
    RIVIZED_VOXEL_INLINE double firstOperandChannel(const Eigen::Vector4i& position, VoxelFrame* frame) const
    {
        const std::size_t voxel =
            (std::size_t(position[2]) * std::size_t(m_operandDesc.height) + std::size_t(position[1])) *
                std::size_t(m_operandDesc.width) +
            std::size_t(position[0]);
        const int operandChannels = m_operandDesc.channels;
        const Eigen::Vector4i first(position[0], position[1], position[2], 0);
        // A one-channel operand (a weight) is read straight into a register.
        if (operandChannels == 1 && (E::fixedChannels == 0 || E::fixedChannels == 1))
        {
            double value;
            m_operand.template evalVoxel<1>(voxel, first, 1, &value, frame);
            return value;
        }
        if (operandChannels > maxVoxelChannels)
            return m_operand.eval(voxel * std::size_t(operandChannels), first);
        // readableFor guarantees a channel 0; the compiler cannot see that the operand writes it.
        VoxelValues values;
        values[0] = 0.0;
        m_operand.template evalVoxel<E::fixedChannels>(voxel, first, operandChannels, values.data(), frame);
        return values[0];
    }

    E m_operand;
    ImageDescriptor m_operandDesc;
};
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
/// `e`'s channel 0 repeated into n channels (n ≥ 0; a negative n throws std::length_error).
template <class E>
    requires internal::Expression<E>
internal::BroadcastChannelsTpl<E> broadcast(const E& e, int n)
{
    return internal::BroadcastChannelsTpl<E>(e, n);
}
}    // namespace Revududu::ImageMath
