#pragma once

#include "imagemath/ExprBase.h"
#include "platform/imagemath/ExprInterface.h"

#include <memory>

namespace Revududu::ImageMath::internal
{
/// The element-wise sum or product of two polymorphic expressions, as ExprBase::add and
/// ExprBase::mult build it. Shares both operands, which never change.
///
/// Evaluation into an image: each operand that is not a plain image leaf is first evaluated
/// into a temporary image on the target's grid, with the target's element type (the element
/// type every image an operand reads must have on the CPU), no intensity mapping and the
/// operand's own channel count; image leaves are read in place. The two are then combined
/// into the target, a one-channel operand repeated over the channels of the other. So an
/// operand may read the target itself (accumulator := displacement · weight + accumulator):
/// every element is computed from the target as it was. Values between the steps are stored
/// as the target's element type stores them (exact for double targets, rounded once more to
/// float for float targets). An operand without a layout (no ExprInterface) leaves the target
/// unchanged.
class PolyBinaryExpr final : public ExprBase, public ExprInterface
{
public:
    enum class Operation
    {
        Add,
        Multiply,
    };

    PolyBinaryExpr(Operation operation, std::shared_ptr<const ExprBase> left, std::shared_ptr<const ExprBase> right);

    std::unique_ptr<ExprBase> clone() const override;
    /// None, as for the wrappers of expressions without variables.
    std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImage& image) const override;
    std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImageSet& images) const override;
    /// The same operation of the operands' forms for frame i.
    std::unique_ptr<ExprBase> convertToSharedImgExpr(std::size_t i) const override;
    /// The larger of the operands' types.
    int exprType() const override;
    void evalImpl(Array<SharedImage, void, false>& target) const override;
    /// Fills every selected frame when both operands are constants; otherwise does nothing.
    void evalImpl(Array<SharedImageSet, void, false>& target) const override;

    /// The operands' layouts merged element by element.
    ImageDescriptor imgDesc() const override;
    int numImgs() const override;
    DeviceStrategy deviceStrategy() const override;

    Operation operation() const { return m_operation; }
    const ExprBase& left() const { return *m_left; }
    const ExprBase& right() const { return *m_right; }

private:
    Operation m_operation;
    std::shared_ptr<const ExprBase> m_left;
    std::shared_ptr<const ExprBase> m_right;
};
}    // namespace Revududu::ImageMath::internal
