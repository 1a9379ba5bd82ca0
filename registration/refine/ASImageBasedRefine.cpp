/*
 * Refines the placement of one structure by aligning image crops around it with those of the fixed
 * structure. computeRegistration first has the crops computed and stored in the structures, then
 * copies them into a Run, places the moving copies by the start transform and chooses a
 * registration by the similarity measure. The dense descriptor measures return their own result.
 * For the others, the change in the moving crop's world matrix is read off at the end and turned
 * into the deformation.
 */
#include "registration/refine/ASImageBasedRefine.h"
#include "registration/refine/ASImageBasedRefineRun.h"
#include "registration/refine/DeformationFromCropMotion.h"

#include "imagemath/CropWeight.h"
#include "imageutils/BoundingGrid.h"
#include "imageutils/DistanceImage.h"
#include "model/AnatomicalStructure.h"
#include "model/ApplyScaledIso3.h"
#include "model/StandardKeys.h"
#include "platform/data/LinkPose.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/LU>

namespace Revududu
{
// The prefix keeps these entries apart from images stored under the plain standard keys.
const std::string ASImageBasedRefine::cropKey = "Registration::" + std::string(Keys::Crop::key);
const std::string ASImageBasedRefine::descriptorKey =
    "Registration::" + std::string(Keys::RegistrationDescriptor::key);

namespace
{
// A null set gives a null copy, so callers can test the copy alone.
std::unique_ptr<SharedImageSet> copyOf(const SharedImageSet* set)
{
    return set ? set->clone(SharedImageSet::CloneIndependent) : nullptr;
}
}    // namespace

ASImageBasedRefine::ASImageBasedRefine(SharedImageSet& fixedImages, SharedImageSet& movingImages)
    : m_fixedImages(fixedImages)
    , m_movingImages(movingImages)
{
    similarityMeasure.setAttribute("values", alignmentMethodValues);
    cropResolution.setAttribute("suffix", " mm");
    cropMargin.setAttribute("suffix", " mm");
    similarityMeasure.setType(PropertiesDetail::Enumeration);
}

ASImageBasedRefine::~ASImageBasedRefine() = default;

// Judges by what the structures hold at the moment of the call, so the answer can change once the
// crop step has stored its images. Only DISA also demands a descriptor on both sides.
bool ASImageBasedRefine::canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                                     const AnatomicalStructureDeformation*) const
{
    const bool crops = fixed.images().has(cropKey) && moving.images().has(cropKey);
    if (similarityMeasure.value() != DISA)
        return crops;
    return crops && moving.images().has(descriptorKey) && fixed.images().has(descriptorKey);
}

// Builds the weight from the distance to the structure's meshes on a grid around them. Null when
// there are no meshes, no grid or no distance image; DISA cannot run without the moving weight.
std::unique_ptr<SharedImageSet> ASImageBasedRefine::computeWeightImage(const AnatomicalStructure& structure) const
{
    if (structure.meshes().empty())
        return nullptr;
    const std::optional<ImageDescriptorWorld> grid = RivizedPluginUtils::boundingImageDescriptorWorld(
        structure, cropResolution.value(), cropMargin.value(), std::nullopt, {RivizedPlugin::ContentType::Meshes});
    if (!grid)
        return nullptr;
    std::shared_ptr<SharedImage> distance = RivizedPluginUtils::distanceImage(structure, *grid);
    if (!distance)
        return nullptr;
    // Works in place: from here on the image holds weights, no longer distances.
    ImageMath::assignCropWeight(*distance, weightMargin.value(), weightDecay.value());
    auto weight = std::make_unique<SharedImageSet>();
    weight->add(std::move(distance));
    return weight;
}

std::optional<AnatomicalStructureDeformation> ASImageBasedRefine::computeRegistration(
    const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
    const AnatomicalStructureDeformation* initial) const
{
    // The start deformation is cloned because the run changes its own and the caller's is const.
    Run run{fixed, moving, rigid, initial ? initial->clone() : AnatomicalStructureDeformation(ScaledIso3())};
    // The crop step keeps its crops and descriptors in the fixed structure too: its image store
    // is the one thing of the fixed structure a refinement writes.
    computeCropsAndDISA(const_cast<AnatomicalStructure&>(fixed), moving, initial);
    // Can only be asked after the crop step, which supplies the images it looks for.
    if (!canRegister(fixed, moving, rigid, initial))
        return std::nullopt;
    run.g = run.d.globalPart;

    // Independent copies, so that placing and registering them leaves the images stored in the
    // structures where they are.
    run.fixedCrop = copyOf(fixed.images()[cropKey].value().get());
    run.movingCrop = copyOf(moving.images()[cropKey].value().get());
    // The pose is read from image 0 further down, so the moving crop needs at least one image.
    if (!run.fixedCrop || !run.movingCrop || run.movingCrop->size() == 0)
        return std::nullopt;
    if (moving.images().has(descriptorKey) && fixed.images().has(descriptorKey))
    {
        // Two copies of the moving descriptor: the start transform is applied to the second one
        // only, the dense one keeps its stored pose.
        run.denseMovingDescriptor = copyOf(moving.images()[descriptorKey].value().get());
        run.movingDescriptor = copyOf(run.denseMovingDescriptor.get());
        run.fixedDescriptor = copyOf(fixed.images()[descriptorKey].value().get());
        const Properties& tags = fixed.images()[descriptorKey].attributes();
        tags.param("combinedWithDistanceVolume", run.fixedDescriptorHasDistanceChannel);
    }
    // Read before the start transform is applied, so that the motion computed at the end includes
    // it.
    const Eigen::Matrix4d before = run.movingCrop->get(0)->matrixToWorld();

    applyScaledIso3(*run.movingCrop, run.g, *run.movingCrop, std::nullopt);
    if (run.movingDescriptor)
        applyScaledIso3(*run.movingDescriptor, run.g, *run.movingDescriptor, std::nullopt);
    // Created after crop and descriptor have each been placed; linked earlier, one could carry the
    // other along and be placed twice. The named object keeps the link alive until the function
    // returns.
    const LinkPose link(DataList{run.movingCrop.get(), run.movingDescriptor.get()});

    // The weight is built at the structure's own pose and then placed like the crop, so the two
    // overlap. The fixed weight needs no such step.
    run.movingWeight = computeWeightImage(moving);
    if (run.movingWeight)
        applyScaledIso3(*run.movingWeight, run.g, *run.movingWeight, std::nullopt);
    run.fixedWeight = computeWeightImage(fixed);

    switch (similarityMeasure.value())
    {
    case DISA_DEMONS:
    case DEMONS: return registerDescriptorsDensely(run);
    case DISA:
        if (!run.movingWeight || !registerDescriptorsAffinely(run))
            return std::nullopt;
        break;
    case LNCC:
    case LC2:
    case NCC:
        if (!registerCropsParametrically(run))
            return std::nullopt;
        break;
    // Nothing moves the crop further, so the result comes from the start transform alone.
    case NONE: break;
    default: return std::nullopt;
    }

    // The motion takes the old pose to the new one. If the start shifts the crop by 5 mm along x
    // and the registration by 2 mm more, it is a shift of 7 mm.
    const Eigen::Matrix4d motion = run.movingCrop->get(0)->matrixToWorld() * before.inverse();
    detail::deformationFromCropMotion(motion, moving, rigid, run.d);
    // A member of a local object is not moved implicitly on return, hence the explicit move.
    return std::move(run.d);
}
}    // namespace Revududu
