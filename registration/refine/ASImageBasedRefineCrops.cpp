/*
 * Builds the image crops and, in the demons-based modes, the descriptor sets that a refinement
 * works on, and leaves them in the two structures' image stores. A grid on the moving side is
 * settled first: it decides whether stored entries can serve again, and the moving images are
 * resampled onto it. Resampling and descriptor computation happen in the moving frame, and the
 * fixed results are carried back to the fixed frame before they are stored. Descriptors enter the
 * stores ahead of the crops, so a stored moving crop marks a finished preparation.
 */
#include "registration/refine/ASImageBasedRefine.h"
#include "registration/refine/RegistrationDescriptor.h"

#include "imageutils/BoundingGrid.h"
#include "imageutils/DistanceImage.h"
#include "imageutils/ResampleTo.h"
#include "model/AnatomicalStructure.h"
#include "model/ApplyScaledIso3.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/image/ImageDescriptorComparison.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu
{
namespace
{
constexpr const char* category = "RivizedPlugin.ASImageBasedRefine";

using ImageStore = KeyValueStore<std::unique_ptr<SharedImageSet>>;

/// The grid that the stored crops are compared by: dimensions, spacing and matrix.
constexpr unsigned sameGrid = CompareDimensions | CompareSpacing | CompareMatrix;

/// Whether the descriptor entry under `key` carries both tags with these values.
bool tagsMatch(const ImageStore& images, const std::string& key, bool withDistanceChannel, int mode)
{
    // A tag that param() does not report fails the match, so the start values below do not decide
    // it.
    const Properties& tags = images[key].attributes();
    bool combined = false;
    int type = 0;
    return tags.param("combinedWithDistanceVolume", combined) && combined == withDistanceChannel &&
           tags.param("descriptorType", type) && type == mode;
}

/// Stores the descriptor under the descriptor key with its tags, "descriptorType" first; false
/// when there is nothing to store (the key is then removed).
bool storeDescriptor(ImageStore& images, std::unique_ptr<SharedImageSet> descriptor, int mode,
                     bool withDistanceChannel)
{
    ImageStore::Entry* entry = images.set(ASImageBasedRefine::descriptorKey, std::move(descriptor));
    if (!entry)
        return false;
    // Both tags are needed: tagsMatch rejects an entry that lacks either, and a later run then
    // recomputes.
    entry->modify([&](Properties& tags) {
        tags.setParam("descriptorType", mode);
        tags.setParam("combinedWithDistanceVolume", withDistanceChannel);
    });
    return true;
}
}    // namespace

bool ASImageBasedRefine::computeCropsAndDISA(AnatomicalStructure& fixed, AnatomicalStructure& moving,
                                             const AnatomicalStructureDeformation* initial) const
{
    // T carries the moving image's frame onto the fixed image's: what belongs to the fixed
    // side is brought into the moving frame by T⁻¹.
    const ScaledIso3 toFixed = initial ? initial->globalPart : ScaledIso3();
    // With T a shift of +5 mm in x, a fixed point at x = 25 is handled at x = 20 and returns to 25
    // once toFixed is applied.
    const ScaledIso3 toMoving = toFixed.inverse();
    // One flag serves both sides, so the two descriptors gain the distance channel together or not
    // at all; one structure without meshes switches it off for both.
    const bool withDistanceChannel =
        useDistanceVolumesAsTargetChannel.value() && !fixed.meshes().empty() && !moving.meshes().empty();
    const double spacing = cropResolution.value(), margin = cropMargin.value();
    const std::vector<RivizedPlugin::ContentType> meshes = {RivizedPlugin::ContentType::Meshes};
    const AlignmentMethod mode = similarityMeasure.value();

    std::optional<ImageDescriptorWorld> domain;
    if (!moving.meshes().empty())
        domain = RivizedPluginUtils::boundingImageDescriptorWorld(moving, spacing, margin, std::nullopt, meshes);
    // Also reached when the moving structure has meshes but no grid came of them.
    if (!domain && !fixed.meshes().empty())
    {
        if (const auto fixedGrid = RivizedPluginUtils::boundingImageDescriptorWorld(fixed, spacing, margin,
                                                                                   std::nullopt, meshes))
        {
            // The copy gives the optional a value, so that *domain may be written to; the next
            // line then overwrites it with the grid in the moving frame.
            domain = *fixedGrid;
            applyScaledIso3(*fixedGrid, toMoving, *domain, false);
        }
    }
    if (!domain)
    {
        Log::error(category, "Failed to estimate the domain of the moving image");
        return false;
    }

    ImageStore& fixedImages = fixed.images();
    ImageStore& movingImages = moving.images();
    if (movingImages.has(cropKey))
    {
        const SharedImageSet* stored = movingImages[cropKey].value().get();
        const SharedImage* storedCrop = stored ? stored->get(0) : nullptr;
        // The order of the conditions matters: hasAll guards the entry reads in tagsMatch.
        // Changing cropResolution from 1.0 to 0.5 alters the spacing and forces a rebuild, while a
        // new weightDecay touches neither grid nor tags and does not.
        const bool reusable = storedCrop && isApprox(storedCrop->descriptorWorld(), *domain, sameGrid) &&
                              movingImages.hasAll(descriptorKey, cropKey) &&
                              fixedImages.hasAll(descriptorKey, cropKey) &&
                              tagsMatch(movingImages, descriptorKey, withDistanceChannel, mode) &&
                              tagsMatch(fixedImages, descriptorKey, withDistanceChannel, mode);
        if (reusable)
        {
            Log::log(Log::Info, category, "Re-using old crops and descriptors");
            return true;
        }
        Log::log(Log::Info, category, "Recomputing crops and descriptors since settings changed");
        // The four go together, so that a new crop cannot end up beside a descriptor made under
        // other settings, for instance after a switch from DISA to LNCC, which writes no
        // descriptor.
        movingImages.take(cropKey);
        movingImages.take(descriptorKey);
        fixedImages.take(cropKey);
        fixedImages.take(descriptorKey);
    }

    // A moving structure whose distance cannot be had on the domain cannot be refined there.
    if (!moving.meshes().empty() && !RivizedPluginUtils::distanceImage(moving, *domain))
        return false;

    std::unique_ptr<SharedImageSet> movingCrop = RivizedPluginUtils::resampleTo(m_movingImages, *domain);
    std::optional<ImageDescriptorWorld> fixedGrid =
        RivizedPluginUtils::boundingImageDescriptorWorld(fixed, spacing, margin, std::nullopt, meshes);
    if (fixedGrid)
        applyScaledIso3(*fixedGrid, toMoving, *fixedGrid, false);
    else
    {
        Log::warning(category, "Failed to compute bounds of fixed image");
        // The domain already lies in the moving frame, so it needs no transform here.
        fixedGrid = domain;
    }
    std::unique_ptr<SharedImageSet> fixedCrop;
    {
        // The move is written in place, so it is made on a clone and the member set stays where it
        // is. The enclosing block frees the clone before the descriptors are computed.
        const std::unique_ptr<SharedImageSet> inMovingFrame = m_fixedImages.clone(SharedImageSet::CloneIndependent);
        applyScaledIso3(*inMovingFrame, toMoving, *inMovingFrame, std::nullopt);
        fixedCrop = RivizedPluginUtils::resampleTo(*inMovingFrame, *fixedGrid);
    }
    if (!fixedCrop)
    {
        Log::error(category, "Failed to resample fixed image");
        return false;
    }
    if (!movingCrop)
    {
        Log::error(category, "Failed to resample moving image");
        return false;
    }

    Progress::Task task(progress, 2, "Computing descriptors");
    if (mode == DISA || mode == DISA_DEMONS || mode == DEMONS)
    {
        // Both sets are computed before either is stored, so a failure here adds nothing to the
        // stores.
        std::unique_ptr<SharedImageSet> fixedDescriptor = detail::computeDescriptor(*fixedCrop, mode);
        std::unique_ptr<SharedImageSet> movingDescriptor = detail::computeDescriptor(*movingCrop, mode);
        if (!fixedDescriptor || !movingDescriptor)
        {
            Log::error(category, "Failed to compute descriptors");
            return false;
        }
        task.incrementStep();
        // This must precede the distance channel: the fixed meshes lie in the fixed frame, and the
        // descriptor has to be there too before it is combined with distances to them. The moving
        // descriptor is already in its structure's frame.
        applyScaledIso3(*fixedDescriptor, toFixed, *fixedDescriptor, std::nullopt);
        if (!storeDescriptor(fixedImages,
                             detail::combineWithDistanceChannel(*fixedDescriptor, fixed, withDistanceChannel), mode,
                             withDistanceChannel))
        {
            Log::error(category, "Failed to create descriptor for fixed image.");
            return false;
        }
        // A failure here leaves the new fixed descriptor in its store; with no moving crop stored,
        // the next run skips the reuse test and computes afresh.
        if (!storeDescriptor(movingImages,
                             detail::combineWithDistanceChannel(*movingDescriptor, moving, withDistanceChannel), mode,
                             withDistanceChannel))
        {
            Log::error(category, "Failed to create descriptor for moving image.");
            return false;
        }
        task.incrementStep();
    }

    // Held back until now because the fixed descriptor is computed from the crop as it lies in the
    // moving frame.
    applyScaledIso3(*fixedCrop, toFixed, *fixedCrop, std::nullopt);
    fixedImages[cropKey] = std::move(fixedCrop);
    // The moving crop goes in last, since its presence is what a later run checks first.
    movingImages[cropKey] = std::move(movingCrop);
    return true;
}
}    // namespace Revududu
