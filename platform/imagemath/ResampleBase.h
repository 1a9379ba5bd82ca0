#pragma once

#include "platform/image/Deformation.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/SharedImage.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// A deformation through which a resampling node samples its operand, with the image the
/// deformation belongs to. The node shares the deformation and refers to the image.
using DeformationBinding = std::pair<std::shared_ptr<Deformation>, std::reference_wrapper<SharedImage>>;

/// Kind base of resampling nodes, which present their operand's values on another world grid:
/// the host reaches the operand and the per-image grids and deformations through it.
class ResampleBase : public ExprInterface
{
public:
    virtual GlExprInterface& operand() = 0;
    virtual const GlExprInterface& operand() const = 0;
    /// The operand's grid and world placement, one per image.
    virtual const std::vector<ImageDescriptorWorld>& operandDesc() const = 0;
    /// The result's grid and world placement, one per image.
    virtual const std::vector<ImageDescriptorWorld>& resultDesc() const = 0;
    /// The deformations the operand is sampled through, one per image or none.
    virtual const std::vector<std::shared_ptr<Deformation>>& deformations() const = 0;
    /// The images the deformations belong to, parallel to deformations().
    virtual const std::vector<std::reference_wrapper<SharedImage>>& sharedImagesForDeformation() const = 0;
};
}    // namespace Revududu::ImageMath::internal
