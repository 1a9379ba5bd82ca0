#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelLanes.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/PixelType.h"
#include "platform/imagemath/BinaryOpBase.h"
#include "platform/imagemath/BinaryOpGl.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstddef>

namespace Revududu::ImageMath::internal
{
/// Combines two operands element by element with the operator Op (a tag of ImgOps): the value
/// at an element is Op::apply(left value, right value), in double precision, each result
/// rounded on its own. Holds full copies of both operands; has no channel logic of its own,
/// so image operands must have the channel count of the node's target.
///
/// Pixel type, fixed when the node is built (a copy fixes it again from the copied operands):
/// unsigned 8-bit for comparisons; double when both operand types fix their element type;
/// otherwise the left operand's.
template <class Op, class L, class R>
class BinaryOpTpl : public ExprBaseTpl<BinaryOpTpl<Op, L, R>>, public BinaryOpBase, public BinaryOpGl
{
public:
    static constexpr bool readsVoxel = L::readsVoxel || R::readsVoxel;
    static constexpr bool fixedElementType = L::fixedElementType && R::fixedElementType;
    static constexpr int fixedChannels = elementwiseChannels(L::fixedChannels, R::fixedChannels);

    BinaryOpTpl(const L& lhs, const R& rhs, const Op& = Op())
        : BinaryOpBase(resultPixelType(lhs))
        , m_lhs(lhs)
        , m_rhs(rhs)
    {
    }
    BinaryOpTpl(const BinaryOpTpl& other)
        : BinaryOpTpl(other.m_lhs, other.m_rhs, other.m_op)
    {
    }

    int numImgs() const override { return std::max(m_lhs.numImgs(), m_rhs.numImgs()); }
    DeviceStrategy deviceStrategy() const override
    {
        return combineStrategies({m_lhs.deviceStrategy(), m_rhs.deviceStrategy()});
    }
    GlExprInterface& lhs() override { return m_lhs; }
    const GlExprInterface& lhs() const override { return m_lhs; }
    GlExprInterface& rhs() override { return m_rhs; }
    const GlExprInterface& rhs() const override { return m_rhs; }
    const ImgOps::BinaryImgOpGl& op() const override { return m_op; }

    const L& left() const { return m_lhs; }
    const R& right() const { return m_rhs; }

    double eval(std::size_t i, const Eigen::Vector4i& position) const
    {
        return Op::apply(m_lhs.eval(i, position), m_rhs.eval(i, position));
    }
    template <int N>
    [[gnu::always_inline]] void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int channels,
                                          double* out, VoxelFrame* frame = nullptr) const
    {
        m_lhs.template evalVoxel<N>(voxel, position, channels, out, frame);
        if constexpr (!R::readsVoxel)
            forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
                out[c] = Op::apply(out[c], constantChannel(m_rhs, position, c));
            });
        else
        {
            VoxelBuffer<N> right;
            m_rhs.template evalVoxel<N>(voxel, position, channels, right.data(), frame);
            forEachChannel<N>(channels,
                              [&](int c) RIVIZED_VOXEL_INLINE { out[c] = Op::apply(out[c], right[std::size_t(c)]); });
        }
    }
    /// Lanes of the node: the left operands as lanes, then the right ones, combined lane by lane.
    /// Constant right operands (the rows of a matrix) are read where they are held, as
    /// evalVoxel reads them.
    template <int N, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalLanes(const Lanes<BinaryOpTpl, K>& lanes, std::size_t voxel,
                                               const Eigen::Vector4i& position, int channels, double* out, int stride,
                                               VoxelFrame* frame)
    {
        evalVoxelLanes<N, K>(laneOperands(lanes, [](const BinaryOpTpl& n) -> const L& { return n.m_lhs; }), voxel,
                             position, channels, out, stride, frame);
        if constexpr (!R::readsVoxel)
        {
            forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
                const R& constant = lanes[std::size_t(k)]->m_rhs;
                forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
                    out[k * stride + c] = Op::apply(out[k * stride + c], constantChannel(constant, position, c));
                });
            });
            return;
        }
        LaneBuffer<K, N> right;
        evalVoxelLanes<N, K>(laneOperands(lanes, [](const BinaryOpTpl& n) -> const R& { return n.m_rhs; }), voxel,
                             position, channels, right.values.data(), right.stride, frame);
        forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
            forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
                out[k * stride + c] = Op::apply(out[k * stride + c], right.values[std::size_t(k * right.stride + c)]);
            });
        });
    }
    bool readableFor(const ImageDescriptor& grid) const { return m_lhs.readableFor(grid) && m_rhs.readableFor(grid); }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typedLhs = m_lhs.template convertToMemImgExpr<U>();
        auto typedRhs = m_rhs.template convertToMemImgExpr<U>();
        return BinaryOpTpl<Op, decltype(typedLhs), decltype(typedRhs)>(typedLhs, typedRhs, m_op);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frameLhs = m_lhs.convertToSharedImgExpr(i);
        auto frameRhs = m_rhs.convertToSharedImgExpr(i);
        return BinaryOpTpl<Op, decltype(frameLhs), decltype(frameRhs)>(frameLhs, frameRhs, m_op);
    }

private:
    // Channel c of an operand that does not read voxels (a constant), read where it is held
    // rather than through a buffer.
    template <class C>
    RIVIZED_VOXEL_INLINE static double constantChannel(const C& constant, const Eigen::Vector4i& position, int c)
    {
        return constant.eval(std::size_t(c), Eigen::Vector4i(position[0], position[1], position[2], c));
    }

    static PixelType resultPixelType(const L& lhs)
    {
        if constexpr (Op::isComparison)
            return PixelType::UnsignedByte;
        else if constexpr (fixedElementType)
            return Utils::pixelTypeId<double>();
        else
            return lhs.imgDesc().pixelType;
    }

    L m_lhs;
    R m_rhs;
    Op m_op;
};
}    // namespace Revududu::ImageMath::internal
