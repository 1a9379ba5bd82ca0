#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/CombineImageDescriptors.h"
#include "platform/imagemath/SelectBase.h"
#include "platform/imagemath/SelectGl.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstddef>

namespace Revududu::ImageMath::internal
{
/// Chooses voxel by voxel between two operands: where channel 0 of the condition at the voxel
/// is not 0 (a comparison that holds), every channel takes `lhs`'s value, elsewhere `rhs`'s.
/// The condition is read once per voxel, before any channel of it is computed, and only the
/// chosen operand is evaluated.
///
/// Both layouts are taken when the node is built and kept by copies: the condition's own (its
/// voxel is found by the position in that layout) and the node's, the merge of `lhs`'s, `rhs`'s
/// and the condition's grid with the larger channel count of `lhs` and `rhs`. `lhs` and `rhs`
/// are combined element by element, so an image operand must have the target's channel count
/// (a constant serves any). Holds full copies of the three operands.
template <class Condition, class Lhs, class Rhs>
class SelectTpl : public ExprBaseTpl<SelectTpl<Condition, Lhs, Rhs>>, public SelectBase, public SelectGl
{
public:
    static constexpr bool readsVoxel = Condition::readsVoxel || Lhs::readsVoxel || Rhs::readsVoxel;
    static constexpr bool fixedElementType =
        Condition::fixedElementType && Lhs::fixedElementType && Rhs::fixedElementType;
    static constexpr int fixedChannels = elementwiseChannels(Lhs::fixedChannels, Rhs::fixedChannels);

    SelectTpl(const Condition& condition, const Lhs& lhs, const Rhs& rhs)
        : m_condition(condition)
        , m_lhs(lhs)
        , m_rhs(rhs)
        , m_conditionDesc(m_condition.imgDesc())
        , m_desc(resultDescriptor(m_conditionDesc, m_lhs.imgDesc(), m_rhs.imgDesc()))
    {
    }

    /// The stored layout of the result.
    ImageDescriptor imgDesc() const override { return m_desc; }
    /// The largest image count of the three operands.
    int numImgs() const override
    {
        return std::max({0, m_condition.numImgs(), m_lhs.numImgs(), m_rhs.numImgs()});
    }
    DeviceStrategy deviceStrategy() const override
    {
        return combineStrategies({m_condition.deviceStrategy(), m_lhs.deviceStrategy(), m_rhs.deviceStrategy()});
    }
    GlExprInterface& lhs() override { return m_lhs; }
    const GlExprInterface& lhs() const override { return m_lhs; }
    GlExprInterface& rhs() override { return m_rhs; }
    const GlExprInterface& rhs() const override { return m_rhs; }
    GlExprInterface& condition() override { return m_condition; }
    const GlExprInterface& condition() const override { return m_condition; }

    const Condition& test() const { return m_condition; }
    const Lhs& whenTrue() const { return m_lhs; }
    const Rhs& whenFalse() const { return m_rhs; }
    /// The condition's layout when the node was built.
    const ImageDescriptor& conditionDesc() const { return m_conditionDesc; }

    double eval(std::size_t i, const Eigen::Vector4i& position) const
    {
        return holds(position) ? m_lhs.eval(i, position) : m_rhs.eval(i, position);
    }
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int channels,
                                        double* out, VoxelFrame* frame = nullptr) const
    {
        if (holds(position))
            m_lhs.template evalVoxel<N>(voxel, position, channels, out, frame);
        else
            m_rhs.template evalVoxel<N>(voxel, position, channels, out, frame);
    }

    /// Readable when both operands are readable on the target's grid and the condition, with a
    /// channel 0, on the same grid in its own channel count; a condition that reads voxels must
    /// lie on the target's grid, since its voxel is found in its own layout.
    bool readableFor(const ImageDescriptor& grid) const
    {
        const ImageDescriptor& c = m_conditionDesc;
        ImageDescriptor conditionGrid = grid;
        conditionGrid.channels = c.channels;
        const bool sameGrid =
            !Condition::readsVoxel || (c.width == grid.width && c.height == grid.height && c.slices == grid.slices);
        const bool countAsTyped = Condition::fixedChannels == 0 || Condition::fixedChannels == c.channels;
        return c.channels >= 1 && sameGrid && countAsTyped && m_condition.readableFor(conditionGrid) &&
               m_lhs.readableFor(grid) && m_rhs.readableFor(grid);
    }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typedCondition = m_condition.template convertToMemImgExpr<U>();
        auto typedLhs = m_lhs.template convertToMemImgExpr<U>();
        auto typedRhs = m_rhs.template convertToMemImgExpr<U>();
        return SelectTpl<decltype(typedCondition), decltype(typedLhs), decltype(typedRhs)>(typedCondition, typedLhs,
                                                                                          typedRhs);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frameCondition = m_condition.convertToSharedImgExpr(i);
        auto frameLhs = m_lhs.convertToSharedImgExpr(i);
        auto frameRhs = m_rhs.convertToSharedImgExpr(i);
        return SelectTpl<decltype(frameCondition), decltype(frameLhs), decltype(frameRhs)>(frameCondition, frameLhs,
                                                                                          frameRhs);
    }

private:
    // The operands' grids merged (lhs's first), with the larger channel count of lhs and rhs:
    // the condition's own count takes no part.
    static ImageDescriptor resultDescriptor(ImageDescriptor condition, const ImageDescriptor& lhs,
                                            const ImageDescriptor& rhs)
    {
        condition.channels = std::max(lhs.channels, rhs.channels);
        return combineImageDescriptors({lhs, rhs, condition}, false, std::nullopt);
    }

    // Channel 0 of the condition at the position's voxel is not 0 (NaN counts as not 0).
    RIVIZED_VOXEL_INLINE bool holds(const Eigen::Vector4i& position) const
    {
        const ImageDescriptor& c = m_conditionDesc;
        const std::size_t voxel =
            (std::size_t(position[2]) * std::size_t(c.height) + std::size_t(position[1])) * std::size_t(c.width) +
            std::size_t(position[0]);
        return m_condition.eval(voxel * std::size_t(c.channels), Eigen::Vector4i(position[0], position[1], position[2], 0)) !=
               0.0;
    }

    Condition m_condition;
    Lhs m_lhs;
    Rhs m_rhs;
    ImageDescriptor m_conditionDesc;
    ImageDescriptor m_desc;
};
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
/// Voxel by voxel `a` where channel 0 of `condition` is not 0, else `b`; a plain number among
/// the three enters as a Scalar<double>.
template <class C, class A, class B>
    requires(internal::Operand<C> && internal::Operand<A> && internal::Operand<B> &&
             (internal::Expression<C> || internal::Expression<A> || internal::Expression<B>))
auto select(const C& condition, const A& a, const B& b)
{
    return internal::SelectTpl<internal::OperandType<C>, internal::OperandType<A>, internal::OperandType<B>>(
        internal::asOperand(condition), internal::asOperand(a), internal::asOperand(b));
}
}    // namespace Revududu::ImageMath
