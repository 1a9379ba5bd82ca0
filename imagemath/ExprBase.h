#pragma once

#include "imagemath/ArrayFwd.h"
#include "platform/image/PixelType.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace Revududu
{
class SharedImage;
class SharedImageSet;
struct ImageDescriptor;
}    // namespace Revududu

namespace Revududu::ImageMath::internal
{
class VoxelRows;
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
/// An image expression of any shape behind one polymorphic interface, for code that must hold
/// expressions whose types it does not know (a weight passed in by a caller, a sum built at
/// run time). Static expressions become ExprBase through PolyWrapper; add() and mult() combine
/// two into a new one; eval() evaluates into an image.
///
/// Polymorphic expressions live on the heap: clone(), convertToSharedImgExpr(), add() and
/// mult() return a new, uniquely owned expression; callers that share one hold it by shared
/// pointer. Evaluation is one virtual call per expression, never one per element: it ends in
/// the static assignment of the wrapped expression.
///
/// This is the host's polymorphic expression. It lives with the engine because its operations
/// are engine assignments (its signatures name the engine's image leaf); the host runtime in
/// platform/imagemath never needs it.
class ExprBase
{
public:
    virtual ~ExprBase() = default;

    /// An independent copy.
    virtual std::unique_ptr<ExprBase> clone() const = 0;
    /// The expression with its image variable replaced by `image`; none when it has no variable.
    virtual std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImage& image) const = 0;
    /// The expression with its image variable replaced by `images`.
    virtual std::unique_ptr<ExprBase> substituteVariableWithImg(const SharedImageSet& images) const = 0;
    /// The expression for frame i of an image set.
    virtual std::unique_ptr<ExprBase> convertToSharedImgExpr(std::size_t i) const = 0;
    /// 0 for an expression of constants only, 1 for one that reads images.
    virtual int exprType() const = 0;
    /// Evaluates the expression into every element of the target's image.
    virtual void evalImpl(Array<SharedImage, void, false>& target) const = 0;
    /// Evaluates the expression into every selected frame of the target's set; expressions
    /// that read images do nothing here.
    virtual void evalImpl(Array<SharedImageSet, void, false>& target) const = 0;
    /// The expression's values on `grid` (a target's layout, whose element type its image
    /// leaves are read with), in double precision, row by row, for sums and products to
    /// evaluate their operands together into `target`; null when they cannot be read there.
    /// By default the expression is first evaluated into a temporary image of the grid's
    /// element type; static expressions and sums and products evaluate their rows directly,
    /// but for those that prefer the GPU (see PolyWrapper).
    virtual std::unique_ptr<internal::VoxelRows> rows(const ImageDescriptor& grid, const SharedImage& target) const;

    /// The element-wise sum of this expression and `other` (a one-channel operand is repeated
    /// over the other's channels). The result keeps a copy of this expression and shares
    /// `other`; a null `other` gives a copy of this expression.
    std::unique_ptr<ExprBase> add(std::shared_ptr<ExprBase> other) const;
    /// The element-wise product, as add() does the sum.
    std::unique_ptr<ExprBase> mult(std::shared_ptr<ExprBase> other) const;
    /// Evaluates the expression into every element of the target's image.
    void eval(Array<SharedImage, void, false>& target) const { evalImpl(target); }

protected:
    ExprBase() = default;
    /// The rows of a temporary image on `grid`, of element type `type` and the expression's
    /// channels, that `evaluate` has evaluated the expression into (given the temporary's leaf).
    std::unique_ptr<internal::VoxelRows>
    evaluatedRows(const ImageDescriptor& grid, const SharedImage& target, PixelType type,
                  const std::function<void(Array<SharedImage, void, false>&)>& evaluate) const;
    ExprBase(const ExprBase&) = default;
    ExprBase& operator=(const ExprBase&) = default;
};
}    // namespace Revududu::ImageMath
