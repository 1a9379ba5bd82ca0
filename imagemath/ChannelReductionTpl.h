#pragma once

#include "imagemath/ExprBaseTpl.h"
#include "imagemath/ImgOps.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelLanes.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/PixelType.h"
#include "platform/imagemath/ChannelReductionBase.h"
#include "platform/imagemath/ChannelReductionGl.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>

namespace Revududu::ImageMath::internal
{
/// Folds all channels of its operand into one channel with the operator Op (the system uses
/// ImgOps::add: a channel sum). Over a product of a vector field and a per-channel constant it
/// is one row of a matrix-vector product at every voxel.
///
/// The value at voxel v is ((x0 op x1) op x2) op ..., x_c being the operand's channel c at v:
/// strictly in channel order, starting with channel 0 (not with 0.0), so a one-channel operand
/// gives its value unchanged, −0.0 included. The operand's channel count n is read from its
/// layout when the node is built. Holds a full copy of the operand; a copy also keeps the GPU
/// face's name, a node built anew (a conversion) starts "uninitialized".
template <class Op, class E>
class ChannelReductionTpl : public ExprBaseTpl<ChannelReductionTpl<Op, E>>,
                            public ChannelReductionBase,
                            public ChannelReductionGl
{
public:
    static constexpr bool readsVoxel = E::readsVoxel;
    static constexpr bool fixedElementType = E::fixedElementType;
    static constexpr int fixedChannels = 1;

    explicit ChannelReductionTpl(const E& operand, const Op& = Op())
        : m_operand(operand)
        , m_channels(m_operand.imgDesc().channels)
    {
    }

    /// The operand's layout with one channel; the pixel type of double when the operand fixes
    /// its element type, else the operand's.
    ImageDescriptor imgDesc() const override
    {
        ImageDescriptor d = m_operand.imgDesc();
        d.channels = 1;
        if constexpr (fixedElementType)
            d.pixelType = Utils::pixelTypeId<double>();
        return d;
    }
    int numImgs() const override { return m_operand.numImgs(); }
    DeviceStrategy deviceStrategy() const override { return m_operand.deviceStrategy(); }
    GlExprInterface& operand() override { return m_operand; }
    const GlExprInterface& operand() const override { return m_operand; }
    const ImgOps::BinaryImgOpGl& op() const override { return m_op; }

    const E& folded() const { return m_operand; }
    /// The number of operand channels folded.
    int channels() const { return m_channels; }

    /// The fold at the voxel whose one-channel element index is i; the operand is read at
    /// i·n + c with the position's channel set to c.
    double eval(std::size_t i, const Eigen::Vector4i& position) const
    {
        // Three- and four-channel operands (vectors, homogeneous points) get an unrolled fold;
        // the order of the operations is the same.
        switch (m_channels)
        {
            case 3: return fold<3>(i, position);
            case 4: return fold<4>(i, position);
            default: return fold(m_channels, i, position);
        }
    }

    /// The fold at voxel `voxel`, from the operand's channels of that voxel read at once.
    template <int>
    [[gnu::always_inline]] void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int, double* out,
                                          VoxelFrame* frame = nullptr) const
    {
        constexpr int F = E::fixedChannels;
        if (m_channels > maxVoxelChannels)
        {
            out[0] = eval(voxel, position);
            return;
        }
        // The operand has a channel 0; the compiler cannot always see that it writes it.
        VoxelBuffer<F> values;
        values[0] = 0.0;
        m_operand.template evalVoxel<F>(voxel, position, m_channels, values.data(), frame);
        double accumulator = values[0];
        forEachChannel<F>(m_channels, [&](int c) RIVIZED_VOXEL_INLINE {
            if (c > 0)
                accumulator = Op::apply(accumulator, values[std::size_t(c)]);
        });
        out[0] = accumulator;
    }

    /// Lanes of the node that fold as many channels each: their operands as lanes, folded lane
    /// by lane.
    template <int, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalLanes(const Lanes<ChannelReductionTpl, K>& lanes, std::size_t voxel,
                                               const Eigen::Vector4i& position, int, double* out, int stride,
                                               VoxelFrame* frame)
    {
        constexpr int F = E::fixedChannels;
        const int n = lanes[0]->m_channels;
        if (n > maxVoxelChannels || !lanesAgree(lanes, [](const ChannelReductionTpl& r) { return r.m_channels; }))
            return forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
                lanes[std::size_t(k)]->template evalVoxel<1>(voxel, position, 1, out + k * stride, frame);
            });
        LaneBuffer<K, F> values;
        evalVoxelLanes<F, K>(laneOperands(lanes, [](const ChannelReductionTpl& r) -> const E& { return r.m_operand; }),
                             voxel, position, n, values.values.data(), values.stride, frame);
        forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
            const double* lane = values.values.data() + k * values.stride;
            double accumulator = lane[0];
            forEachChannel<F>(n, [&](int c) RIVIZED_VOXEL_INLINE {
                if (c > 0)
                    accumulator = Op::apply(accumulator, lane[c]);
            });
            out[k * stride] = accumulator;
        });
    }

    /// Readable for one-channel targets whose voxels hold n readable operand channels.
    bool readableFor(const ImageDescriptor& grid) const
    {
        ImageDescriptor operandGrid = grid;
        operandGrid.channels = m_channels;
        const bool countAsTyped = E::fixedChannels == 0 || E::fixedChannels == m_channels;
        return grid.channels == 1 && m_channels >= 1 && countAsTyped && m_operand.readableFor(operandGrid);
    }


    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typed = m_operand.template convertToMemImgExpr<U>();
        return ChannelReductionTpl<Op, decltype(typed)>(typed, m_op);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frame = m_operand.convertToSharedImgExpr(i);
        return ChannelReductionTpl<Op, decltype(frame)>(frame, m_op);
    }

private:
    double channel(std::size_t base, Eigen::Vector4i position, int c) const
    {
        position[3] = c;
        return m_operand.eval(base + std::size_t(c), position);
    }

    template <int N>
    double fold(std::size_t i, const Eigen::Vector4i& position) const
    {
        const std::size_t base = i * N;
        double accumulator = channel(base, position, 0);
        for (int c = 1; c < N; ++c)
            accumulator = Op::apply(accumulator, channel(base, position, c));
        return accumulator;
    }

    double fold(int n, std::size_t i, const Eigen::Vector4i& position) const
    {
        const std::size_t base = i * std::size_t(n);
        double accumulator = channel(base, position, 0);
        for (int c = 1; c < n; ++c)
            accumulator = Op::apply(accumulator, channel(base, position, c));
        return accumulator;
    }

    E m_operand;
    Op m_op;
    int m_channels;
};
}    // namespace Revududu::ImageMath::internal
