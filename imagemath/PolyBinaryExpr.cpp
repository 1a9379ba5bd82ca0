#include "imagemath/PolyBinaryExpr.h"

#include "imagemath/Array.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/PolyWrapper.h"
#include "platform/imagemath/CombineImageDescriptors.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace Revududu::ImageMath::internal
{
namespace
{
const ExprInterface* layoutOf(const ExprBase& expression)
{
    return dynamic_cast<const ExprInterface*>(&expression);
}

// What the combination reads of one operand: the image of an image leaf in place (each target
// element reads the same element of it, so the target itself may be one), or a temporary the
// operand is evaluated into on the target's grid, of the target's element type, without
// intensity mapping.
struct OperandImage
{
    std::unique_ptr<SharedImage> temporary;
    const SharedImage* image = nullptr;
    ArraySettings settings;
};

OperandImage operandImage(const ExprBase& operand, const SharedImage& target)
{
    if (const auto* leaf = dynamic_cast<const PolyWrapper<Array<SharedImage>>*>(&operand))
        return {nullptr, leaf->expression().image(), leaf->expression().settings()};
    const ExprInterface* layout = layoutOf(operand);
    if (!layout)
        return {};
    ImageDescriptor grid = target.descriptor();
    grid.channels = layout->imgDesc().channels;
    grid.shift = 0.0;
    grid.scale = 1.0;
    OperandImage result;
    result.temporary = std::make_unique<SharedImage>(ImageDescriptorWorld(grid, target.matrixToWorld()));
    result.image = result.temporary.get();
    Array<SharedImage> leaf(*result.temporary);
    operand.evalImpl(leaf);
    return result;
}

// The operand's channels as `channels` channels: a one-channel operand repeated.
ChannelSwizzleViewTpl<Array<const SharedImage>> spread(const OperandImage& operand, int channels)
{
    const int own = operand.image->descriptor().channels;
    std::vector<unsigned long> indices(std::size_t(own == 1 ? channels : own), 0ul);
    if (own != 1)
        std::iota(indices.begin(), indices.end(), 0ul);
    return {Array<const SharedImage>(operand.image, operand.settings), indices};
}
}    // namespace

PolyBinaryExpr::PolyBinaryExpr(Operation operation, std::shared_ptr<const ExprBase> left,
                               std::shared_ptr<const ExprBase> right)
    : m_operation(operation)
    , m_left(std::move(left))
    , m_right(std::move(right))
{
}

std::unique_ptr<ExprBase> PolyBinaryExpr::clone() const
{
    return std::make_unique<PolyBinaryExpr>(*this);
}

std::unique_ptr<ExprBase> PolyBinaryExpr::substituteVariableWithImg(const SharedImage&) const
{
    return nullptr;
}

std::unique_ptr<ExprBase> PolyBinaryExpr::substituteVariableWithImg(const SharedImageSet&) const
{
    return clone();
}

std::unique_ptr<ExprBase> PolyBinaryExpr::convertToSharedImgExpr(std::size_t i) const
{
    return std::make_unique<PolyBinaryExpr>(m_operation, m_left->convertToSharedImgExpr(i),
                                            m_right->convertToSharedImgExpr(i));
}

int PolyBinaryExpr::exprType() const
{
    return std::max(m_left->exprType(), m_right->exprType());
}

void PolyBinaryExpr::evalImpl(Array<SharedImage, void, false>& target) const
{
    SharedImage* image = target.image();
    if (!image || !image->mem())
        return;
    const OperandImage left = operandImage(*m_left, *image);
    const OperandImage right = operandImage(*m_right, *image);
    if (!left.image || !right.image)
        return;
    const int channels = std::max(left.image->descriptor().channels, right.image->descriptor().channels);
    if (m_operation == Operation::Add)
        target = spread(left, channels) + spread(right, channels);
    else
        target = spread(left, channels) * spread(right, channels);
}

void PolyBinaryExpr::evalImpl(Array<SharedImageSet, void, false>& target) const
{
    if (exprType() != 0)
        return;
    SharedImageSet& set = *target.image();
    const Selection selection = set.selection();
    for (int i = 0; i < set.size(); ++i)
    {
        if (!selection.isSelected(i, Selection::AllIfNone))
            continue;
        Array<SharedImage> frame(set.get(i), target.settings());
        convertToSharedImgExpr(std::size_t(i))->evalImpl(frame);
    }
}

ImageDescriptor PolyBinaryExpr::imgDesc() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    if (!left || !right)
        return {};
    return combineImageDescriptors({left->imgDesc(), right->imgDesc()}, false, std::nullopt);
}

int PolyBinaryExpr::numImgs() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    return std::max(left ? left->numImgs() : 0, right ? right->numImgs() : 0);
}

DeviceStrategy PolyBinaryExpr::deviceStrategy() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    if (!left || !right)
        return DeviceStrategy::CpuOnly;
    return std::min(left->deviceStrategy(), right->deviceStrategy());
}
}    // namespace Revududu::ImageMath::internal
