#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/ImgOps.h"
#include "imagemath/Operators.h"
#include "imagemath/UnaryOpBase.h"
#include "imagemath/UnaryOpGl.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"

#include <Eigen/Core>

#include <cstddef>

namespace Revududu::ImageMath::internal
{
/// Applies the one-operand function Op (a tag of ImgOps: exp, abs) to every element of its
/// operand: the value at an element is Op::apply(operand's value), in double precision, with
/// no clamping of its own. Its pixel type is double, whatever the operand's. Holds a full copy
/// of the operand; grid, channels and image count are the operand's.
template <class Op, class E>
class UnaryOpTpl : public ExprBaseTpl<UnaryOpTpl<Op, E>>, public UnaryOpBase, public UnaryOpGl
{
public:
    static constexpr bool readsVoxel = E::readsVoxel;
    static constexpr bool fixedElementType = true;
    static constexpr int fixedChannels = E::fixedChannels;

    explicit UnaryOpTpl(const E& operand, const Op& = Op())
        : UnaryOpBase(Utils::pixelTypeId<double>())
        , m_operand(operand)
    {
    }

    int numImgs() const override { return m_operand.numImgs(); }
    DeviceStrategy deviceStrategy() const override { return combineStrategies({m_operand.deviceStrategy()}); }
    const GlExprInterface& operand() const override { return m_operand; }
    GlExprInterface& operand() override { return m_operand; }
    const ImgOps::UnaryImgOpGl& op() const override { return m_op; }

    const E& argument() const { return m_operand; }

    double eval(std::size_t i, const Eigen::Vector4i& position) const { return Op::apply(m_operand.eval(i, position)); }
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int channels,
                                        double* out, VoxelFrame* frame = nullptr) const
    {
        m_operand.template evalVoxel<N>(voxel, position, channels, out, frame);
        forEachChannel<N>(channels, [&](int c) { out[c] = Op::apply(out[c]); });
    }
    bool readableFor(const ImageDescriptor& grid) const { return m_operand.readableFor(grid); }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typed = m_operand.template convertToMemImgExpr<U>();
        return UnaryOpTpl<Op, decltype(typed)>(typed, m_op);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frame = m_operand.convertToSharedImgExpr(i);
        return UnaryOpTpl<Op, decltype(frame)>(frame, m_op);
    }

private:
    E m_operand;
    Op m_op;
};
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
/// e^x of every element of `e`.
template <class E>
    requires internal::Expression<E>
internal::UnaryOpTpl<ImgOps::exp, E> exp(const E& e)
{
    return internal::UnaryOpTpl<ImgOps::exp, E>(e);
}

/// |x| of every element of `e` (see ImgOps::abs for −0.0).
template <class E>
    requires internal::Expression<E>
internal::UnaryOpTpl<ImgOps::abs, E> abs(const E& e)
{
    return internal::UnaryOpTpl<ImgOps::abs, E>(e);
}
}    // namespace Revududu::ImageMath
