#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "registration/refine/ASImageBasedRefine.h"

#include <memory>

namespace Revududu
{
/// What one computeRegistration works on: copies of the stored crops and descriptors, the
/// crop weights and the deformation it builds. Everything is released when the run returns.
struct ASImageBasedRefine::Run
{
    const AnatomicalStructure& fixed;
    AnatomicalStructure& moving;
    bool rigid;
    /// The result, starting as a copy of the initial deformation.
    AnatomicalStructureDeformation d;
    /// The initial global part.
    ScaledIso3 g = ScaledIso3();

    std::unique_ptr<SharedImageSet> fixedCrop = nullptr;
    std::unique_ptr<SharedImageSet> movingCrop = nullptr;
    std::unique_ptr<SharedImageSet> fixedDescriptor = nullptr;
    /// Moved with the moving crop (DISA).
    std::unique_ptr<SharedImageSet> movingDescriptor = nullptr;
    /// Not moved by g: the dense path moves and deforms it itself.
    std::unique_ptr<SharedImageSet> denseMovingDescriptor = nullptr;
    /// Whether the fixed descriptor's last image is a distance channel.
    bool fixedDescriptorHasDistanceChannel = false;
    std::unique_ptr<SharedImageSet> movingWeight = nullptr;
    std::unique_ptr<SharedImageSet> fixedWeight = nullptr;
};
}    // namespace Revududu
