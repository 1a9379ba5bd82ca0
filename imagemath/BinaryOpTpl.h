#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/PixelType.h"
#include "platform/imagemath/BinaryOpBase.h"
#include "platform/imagemath/BinaryOpGl.h"

#include <Eigen/Core>

#include <algorithm>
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
                                          double* out) const
    {
        VoxelValues right;
        m_lhs.template evalVoxel<N>(voxel, position, channels, out);
        m_rhs.template evalVoxel<N>(voxel, position, channels, right.data());
        forEachChannel<N>(channels, [&](int c) { out[c] = Op::apply(out[c], right[std::size_t(c)]); });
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
