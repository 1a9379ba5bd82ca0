/*
 * Combines polymorphic expressions into sums and products, and supplies the default way to read an
 * expression row by row. That default evaluates the expression into a temporary image through
 * evalImpl() and hands out the image's rows together with its ownership.
 */
#include "imagemath/ExprBase.h"

#include "imagemath/PolyBinaryExpr.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/VoxelRows.h"

namespace Revududu::ImageMath
{
namespace
{
std::unique_ptr<ExprBase> combined(internal::PolyBinaryExpr::Operation operation, const ExprBase& self,
                                   std::shared_ptr<ExprBase> other)
{
    if (!other)
        return self.clone();
    // This expression is cloned because the caller keeps the original, while the other operand is
    // only shared, so it must not be changed afterwards.
    return std::make_unique<internal::PolyBinaryExpr>(operation, std::shared_ptr<const ExprBase>(self.clone()),
                                                      std::move(other));
}

// The rows of an image the expression was evaluated into, which they keep alive.
class TemporaryRows final : public internal::VoxelRows
{
public:
    TemporaryRows(std::unique_ptr<SharedImage> image, std::unique_ptr<internal::VoxelRows> rows)
        : m_image(std::move(image))
        , m_rows(std::move(rows))
    {
    }
    int channels() const override { return m_rows->channels(); }
    // The values come from the separate temporary, so writing the target can't disturb them.
    bool readsTargetElsewhere() const override { return false; }
    std::unique_ptr<Cursor> cursor() const override { return m_rows->cursor(); }

private:
    std::unique_ptr<SharedImage> m_image;
    // Declared after the image so that it is destroyed first: the rows read that image.
    std::unique_ptr<internal::VoxelRows> m_rows;
};
}    // namespace

std::unique_ptr<ExprBase> ExprBase::add(std::shared_ptr<ExprBase> other) const
{
    return combined(internal::PolyBinaryExpr::Operation::Add, *this, std::move(other));
}

std::unique_ptr<ExprBase> ExprBase::mult(std::shared_ptr<ExprBase> other) const
{
    return combined(internal::PolyBinaryExpr::Operation::Multiply, *this, std::move(other));
}

std::unique_ptr<internal::VoxelRows> ExprBase::rows(const ImageDescriptor& grid, const SharedImage& target) const
{
    // The image leaves of an expression are read with the target's element type on the CPU, so
    // the temporary has that type too (and no intensity mapping).
    return evaluatedRows(grid, target, grid.pixelType, [this](Array<SharedImage>& temporary) { evalImpl(temporary); });
}

std::unique_ptr<internal::VoxelRows>
ExprBase::evaluatedRows(const ImageDescriptor& grid, const SharedImage& target, PixelType type,
                        const std::function<void(Array<SharedImage, void, false>&)>& evaluate) const
{
    // The channel count comes from the ExprInterface side of the object; without one there is no
    // layout for the temporary, and the caller gets null.
    const auto* layout = dynamic_cast<const ExprInterface*>(this);
    if (!layout)
        return nullptr;
    ImageDescriptor d = grid;
    d.pixelType = type;
    d.channels = layout->imgDesc().channels;
    // With shift 0 and scale 1 the stored numbers are the values themselves, subject only to the
    // precision of the element type.
    d.shift = 0.0;
    d.scale = 1.0;
    // The temporary takes the target's placement, as the grid carries only a layout.
    auto temporary = std::make_unique<SharedImage>(ImageDescriptorWorld(d, target.matrixToWorld()));
    Array<SharedImage> leaf(*temporary);
    evaluate(leaf);
    // Takes d, not grid, because the temporary may differ from the grid in type, channels, shift
    // and scale.
    std::unique_ptr<internal::VoxelRows> rows = internal::PolyWrapper<Array<SharedImage>>(leaf).rows(d, target);
    if (!rows)
        return nullptr;
    return std::make_unique<TemporaryRows>(std::move(temporary), std::move(rows));
}
}    // namespace Revududu::ImageMath
