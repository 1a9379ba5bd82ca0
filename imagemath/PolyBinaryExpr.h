#pragma once

#include "imagemath/ExprBase.h"
#include "platform/imagemath/ExprInterface.h"

#include <memory>

namespace Revududu::ImageMath::internal
{
/// The element-wise sum or product of two polymorphic expressions, as ExprBase::add and
/// ExprBase::mult build it. Shares both operands, which never change.
///
/// Evaluation into an image: both operands are evaluated voxel by voxel on the target's grid,
/// their image leaves read with the target's element type, and combined in double precision; a
/// one-channel operand is repeated over the channels of the other. Each result is stored once,
/// through the target's intensity mapping and element type (rounded once). Every voxel is
/// computed from the target as it was, so an operand may read the target itself
/// (accumulator := displacement · weight + accumulator): at its own voxel directly, elsewhere
/// (through resampling) from values all evaluated before the first is stored. Operands that
/// are neither static expressions nor sums or products are evaluated into temporary images of
/// the target's element type first. Operands whose channel counts differ (other than one), or
/// that cannot be read on the target's grid, leave the target unchanged with a warning; so
/// does a target of more channels than the result. An operand without a layout (no
/// ExprInterface) leaves the target unchanged.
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
    /// The operands' rows combined.
    std::unique_ptr<VoxelRows> rows(const ImageDescriptor& grid, const SharedImage& target) const override;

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
