#pragma once

#include "imagemath/Array.h"
#include "imagemath/ExprBase.h"
#include "imagemath/Scalar.h"
#include "imagemath/VoxelRows.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/GlExpressionEvaluator.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <concepts>
#include <memory>

namespace Revududu::ImageMath::internal
{
/// A static expression E behind the polymorphic ExprBase, and behind the two node interfaces,
/// so that the host can combine it with others, translate it for the GPU and evaluate it.
/// Holds a full copy of E (a copied image leaf starts "uninitialized", a constant keeps its
/// name) and never changes it but for the names of a naming pass.
///
/// Evaluating into an image is E's static assignment (GPU evaluator first, else the typed CPU
/// loop); as the operand of a sum or product, E's typed form is evaluated row by row where the
/// GPU evaluator is not offered it. Into an image set only an expression of
/// constants is evaluated (every selected frame filled); one that reads images leaves the set
/// unchanged. Sampling settings set on the wrapper do not reach E.
template <class E>
class PolyWrapper final : public ExprBase, public ExprInterface, public GlExprInterface
{
public:
    explicit PolyWrapper(const E& expression)
        : m_expression(expression)
    {
    }

    std::unique_ptr<ExprBase> clone() const override { return std::make_unique<PolyWrapper>(m_expression); }
    /// None: the wrapped expression has no variable.
    std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImage&) const override { return nullptr; }
    /// A copy: the wrapped expression has no variable.
    std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImageSet&) const override { return clone(); }
    /// The wrapper of E's form for frame i.
    std::unique_ptr<ExprBase> convertToSharedImgExpr(std::size_t i) const override
    {
        auto frame = m_expression.convertToSharedImgExpr(i);
        return std::make_unique<PolyWrapper<decltype(frame)>>(frame);
    }
    int exprType() const override { return m_expression.numImgs() > 0 ? 1 : 0; }
    void evalImpl(Array<SharedImage, void, false>& target) const override { target = m_expression; }
    void evalImpl(Array<SharedImageSet, void, false>& target) const override
    {
        if constexpr (!E::readsVoxel)
            target = m_expression;
    }
    /// E's typed form for the grid's element type, with E's own channel count; null when it
    /// cannot be read on the grid.
    std::unique_ptr<VoxelRows> rows(const ImageDescriptor& grid, const SharedImage& target) const override
    {
        // What the GPU evaluator takes into a new temporary, which has no GPU copy (all but
        // image leaves, read in place, and constants; by its strategy and its leaves' images) is
        // evaluated there as an operand too, into a single-precision temporary that holds its
        // values exactly: a tree's operands then read the values of one device (a weight and
        // the weight sum it is divided by, filtered alike).
        // The evaluator decides once: a tree it takes is evaluated on that decision, and one
        // that it then fails to evaluate (a program that does not compile) goes to the CPU loop
        // without a second attempt.
        ImageDescriptor layout = grid;
        layout.channels = m_expression.imgDesc().channels;
        if constexpr (E::readsVoxel && !std::derived_from<E, ArrayBase>)
            if (GlExpressionEvaluator::accepts(*this, nullptr))
                return evaluatedRows(grid, target, PixelType::Float, [&](Array<SharedImage>& temporary) {
                    const VoxelRegion whole = VoxelRegion::whole(grid.dimensions());
                    if (!m_expression.readableFor(layout) ||
                        !GlExpressionEvaluator::assignAccepted(*temporary.image(), false, *this, whole))
                        temporary.assignOnCpu(m_expression, whole);
                });
        const bool readsTargetElsewhere = readsThroughResampling(m_expression, target);
        std::unique_ptr<VoxelRows> result;
        visitPixelType(grid.pixelType, [&]<class U>() {
            const auto typed = m_expression.template convertToMemImgExpr<U>();
            if (!typed.readableFor(layout))
                return false;
            result = std::make_unique<TypedVoxelRows<std::remove_const_t<decltype(typed)>>>(typed, layout,
                                                                                              readsTargetElsewhere);
            return true;
        });
        return result;
    }

    /// E's text (after a naming pass over the wrapper when `root`).
    std::string evalString(bool root) const override
    {
        if (root)
            tagAndAssignNamesHelper(*this, "");
        return m_expression.evalString(false);
    }
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override
    {
        m_expression.tagAndAssignNames(tags, counters, prefix);
    }
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override
    {
        m_expression.getUniformDefinitionList(out, list, prefix);
    }
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override
    {
        m_expression.getVariableDefinitionList(out, list, prefix);
    }
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override
    {
        return m_expression.setArguments(program, list, prefix);
    }
    int numImgs() const override { return m_expression.numImgs(); }
    ImageDescriptor imgDesc() const override { return m_expression.imgDesc(); }
    DeviceStrategy deviceStrategy() const override { return m_expression.deviceStrategy(); }
    /// E's GPU face alone.
    std::vector<GlExprInterface*> children() override { return {&m_expression}; }
    std::vector<const GlExprInterface*> children() const override { return {&m_expression}; }

    const E& expression() const { return m_expression; }

private:
    E m_expression;
};

/// A shared polymorphic expression holding a copy of `expression`.
template <class E>
std::shared_ptr<ExprBase> makePolyWrapper(const E& expression)
{
    return std::make_shared<PolyWrapper<E>>(expression);
}

// Every subsystem wraps constants and image leaves; their evaluations (one typed loop per
// element type) are compiled once, in the library.
extern template class PolyWrapper<Scalar<double>>;
extern template class PolyWrapper<Array<SharedImage>>;
}    // namespace Revududu::ImageMath::internal
