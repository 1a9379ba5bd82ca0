/*
 * Builds a mask image from a structure's meshes, images or stored segmentation and attaches it to
 * the frames of an image set. compute() finds the structure and hands over to mask(), which
 * refuses an oversized grid before the heavy work, gets the image from maskImage() and passes it
 * to attachMask(). The size check and the distance computation share masksByDistance() and
 * distanceGrid(), so both decide on the same grid; a change to one of these helpers affects both.
 */
#include "processing/MaskAnatomicalStructure.h"

#include "imagemath/DistanceThresholdMask.h"
#include "imagemath/ImageResampling.h"
#include "imageutils/BoundingGrid.h"
#include "imageutils/DistanceImage.h"
#include "imageutils/FirstImageSet.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/StandardKeys.h"
#include "platform/algorithms/MeshToLabelMapAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/core/MemoryBudget.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"
#include "platform/image/DataListImages.h"
#include "platform/image/ExplicitIntensityMask.h"
#include "platform/image/ExplicitMask.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <algorithm>

namespace Revududu::AnatomicalStructureProcessing
{
namespace
{
using RivizedPlugin::ContentType;

// Comma-separated, in collection order: structures L1 and L2 give "L1,L2", an empty collection
// gives an empty string.
std::string joinedIdentifiers(const AnatomicalStructureCollection& collection)
{
    std::string values;
    for (int i = 0; i < collection.numAnatomicalStructures(); ++i)
    {
        if (i > 0)
            values += ",";
        values += collection.anatomicalStructure(i)->identifier();
    }
    return values;
}

// Rule 1: the host's scan conversion of the one mesh.
std::unique_ptr<SharedImageSet> rasterisedMesh(const AnatomicalStructure& structure)
{
    // Needs at least one mesh, since begin() is dereferenced unchecked; maskImage() calls this for
    // exactly one. The entry itself may still hold a null pointer.
    Mesh* mesh = structure.meshes().begin()->second.value().get();
    if (!mesh)
        return nullptr;
    MeshToLabelMapAlgorithm rasterisation(mesh, nullptr);
    rasterisation.compute();
    // Null here is no final failure: maskImage() then turns to the segmentation.
    if (rasterisation.status() != Algorithm::Success)
        return nullptr;
    return RivizedPluginUtils::firstImageSet(rasterisation.takeOutput());
}

// Whether the mask comes from the signed distance (rules 2 and 3) rather than from the scan
// conversion or the segmentation.
bool masksByDistance(const AnatomicalStructure& structure, double threshold)
{
    // The comparison with 0 is exact, so one mesh at 0.01 mm already takes the distance path. Two
    // meshes at 0 take it too, as does a structure without meshes at 5 mm.
    return threshold != 0.0 || structure.meshes().size() > 1;
}

// Rules 2 and 3: the 1 mm grid around the content, grown by the threshold where it is positive.
std::optional<ImageDescriptorWorld> distanceGrid(const AnatomicalStructure& structure, double threshold)
{
    // One kind of content only, so that images do not enlarge the grid of a structure that has
    // meshes.
    const ContentType content = structure.meshes().empty() ? ContentType::Images : ContentType::Meshes;
    // The margin is 5 mm for a threshold of 5 but 0 for -5: a shrunk region stays within the
    // content's own bounds.
    return RivizedPluginUtils::boundingImageDescriptorWorld(structure, 1.0, std::max(threshold, 0.0), std::nullopt,
                                                            {content});
}

// Why the grid of rules 2 and 3 cannot be made, or none.
std::optional<std::string> oversizedDistanceGrid(const AnatomicalStructure& structure, double threshold)
{
    if (!masksByDistance(structure, threshold))
        return std::nullopt;
    // Same grid as thresholdedDistance() will ask for, so the estimate fits the later allocation.
    // At 8 bytes a voxel, 300 x 300 x 400 voxels (36 million) come to 288 million bytes.
    const std::optional<ImageDescriptorWorld> grid = distanceGrid(structure, threshold);
    // Nothing to bound is no refusal; thresholdedDistance() reports that case through `noGrid`.
    if (!grid)
        return std::nullopt;
    // The distance volume and the mask made of it, single floats each.
    return MemoryBudget::gridRefusal(fmt::format("\"threshold\" {} mm", threshold),
                                     "a 1 mm mask grid for structure " + structure.identifier(),
                                     grid->dimensions().cast<double>(), 8.0);
}

// Rules 2 and 3: float(d ≤ t) of the signed distance on the grid around the content. `noGrid`
// tells that there was nothing to bound.
std::unique_ptr<SharedImageSet> thresholdedDistance(const AnatomicalStructure& structure, double threshold,
                                                    bool& noGrid, Progress* progress)
{
    const std::optional<ImageDescriptorWorld> grid = distanceGrid(structure, threshold);
    // Set before the first return, because the caller treats the two null results differently:
    // without a grid it stops, after a failed distance it tries the segmentation.
    noGrid = !grid;
    if (!grid)
        return nullptr;
    std::unique_ptr<SharedImage> distance = RivizedPluginUtils::distanceImage(structure, *grid, progress);
    if (!distance)
        return nullptr;
    // Works in place, so the distance image itself becomes the mask. At a threshold of -3, a voxel
    // at -5 mm turns into 1 and one at -1 mm into 0.
    ImageMath::thresholdDistanceMask(*distance, threshold);
    auto maskImages = std::make_unique<SharedImageSet>();
    maskImages->add(std::move(distance));
    return maskImages;
}

// The mask image copied onto the frame's grid: nearest voxel, stored values as they are, 0
// beyond the copy's extent on both paths (clamping to its edge would smear a mask whose edge
// voxels are set over the rest of the frame).
std::shared_ptr<SharedImage> resampledOnto(SharedImage& copy, const SharedImage& frame)
{
    const ImageDescriptorWorld frameGrid = frame.descriptorWorld();
    // Starts from the mask's descriptor to keep its channel count; size and spacing are then
    // replaced by the frame's, and the frame's matrix places the result in the world.
    ImageDescriptor layout = copy.descriptor();
    layout.setDimensions(frameGrid.dimensions(), layout.channels);
    layout.setSpacing(frameGrid.spacing, frameGrid.isMetric);
    auto resampled = std::make_shared<SharedImage>(ImageDescriptorWorld(layout, frameGrid.matrixToWorld));
    const ImageMath::internal::ArraySettings border{true, ImageMath::MagFilter::Nearest,
                                                    ImageMath::Wrap::ClampToBorder, Eigen::Vector4f::Zero()};
    ImageMath::resampleImage(*resampled, copy, border, true, ImageMath::internal::OutsideSource::BorderColor);
    return resampled;
}
}    // namespace

MaskAnatomicalStructure::MaskAnatomicalStructure(SharedImageSet& images, AnatomicalStructureCollection& collection)
    : m_images(images)
    , m_collection(collection)
{
    identifier.setType(PropertiesDetail::Choice);
    identifier.setAttribute("values", joinedIdentifiers(collection));
    if (collection.numAnatomicalStructures() > 0)
        identifier.setValue(collection.anatomicalStructure(0)->identifier());
    threshold.setAttribute("suffix", "mm");
    threshold.setBounds(-100.0, 100.0);
}

MaskAnatomicalStructure::~MaskAnatomicalStructure() = default;

bool MaskAnatomicalStructure::createCompatible(const DataList& data, Algorithm** out)
{
    // With the size fixed at two, finding one item of each kind below proves that the list holds
    // nothing else. The order of the two does not matter.
    if (data.size() != 2)
        return false;
    SharedImageSet* images = getImage(data);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (!images || collections.empty())
        return false;
    if (out)
        *out = new MaskAnatomicalStructure(*images, *collections.front());
    return true;
}

void MaskAnatomicalStructure::compute()
{
    if (!parametersWithinRange(""))
        return;
    // Error stands until a mask has been attached, so the returns below need not set it.
    setStatus(Error);
    const AnatomicalStructure* structure = m_collection.anatomicalStructureByIdentifier(identifier.value());
    if (!structure)
    {
        Log::error("", "Could not find anatomical structure with given identifier");
        return;
    }
    // Neither message ends the run: a structure without meshes can still be masked from its images
    // or its segmentation.
    if (structure->meshes().empty())
        Log::error("", "Could not find mesh");
    else if (structure->meshes().size() > 1)
        Log::warning("", "Found more than one mesh, using first one");
    if (mask(m_images, *structure, threshold.value(), Intensity, progress()))
        setStatus(Success);
}

SharedImage* MaskAnatomicalStructure::mask(SharedImageSet& images, const AnatomicalStructure& structure,
                                           double threshold, MaskAttachmentMode mode, Progress* progress)
{
    // Comes before the task and the distance volume, so a refused grid costs no large allocation
    // and leaves the frames' masks as they were.
    if (const std::optional<std::string> refusal = oversizedDistanceGrid(structure, threshold))
    {
        Log::error("", *refusal);
        return nullptr;
    }
    Progress::Task task(progress, 1, "Masking the image set");
    const std::unique_ptr<SharedImageSet> maskImages = maskImage(structure, threshold, progress);
    // Tested before the null check, as a cancelled computation also gives no image and would
    // otherwise be logged as a missing mesh or label map.
    if (task.wasCanceled())
        return nullptr;
    task.setCurrentStep(1);
    if (!maskImages)
    {
        Log::error("", "Failed to compute mask: no mesh or label map available in the anatomical structure");
        return nullptr;
    }
    // `maskImages` dies at this return; the frames keep working because attachMask() clones the
    // image for each of them.
    return attachMask(images, *maskImages, mode);
}

std::unique_ptr<SharedImageSet> MaskAnatomicalStructure::maskImage(const AnatomicalStructure& structure,
                                                                   double threshold, Progress* progress)
{
    std::unique_ptr<SharedImageSet> result;
    bool noGrid = false;
    // The order of the branches matters: one mesh at 2 mm must go by distance, and only at 0 does
    // it reach the scan conversion.
    if (masksByDistance(structure, threshold))
        result = thresholdedDistance(structure, threshold, noGrid, progress);
    else if (structure.meshes().size() == 1)
        result = rasterisedMesh(structure);
    // With `noGrid` set, `result` is null, so this also ends the search without trying the
    // segmentation.
    if (result || noGrid)
        return result;

    const std::string segmentationKey = Keys::Segmentation::key;
    if (!structure.images().has(segmentationKey))
        return nullptr;
    // The key can be present with a null image set. The clone gives the caller an object of its
    // own, apart from the structure's.
    const SharedImageSet* segmentation = structure.images()[segmentationKey].value().get();
    return segmentation ? segmentation->clone(SharedImageSet::CloneAll) : nullptr;
}

SharedImage* MaskAnatomicalStructure::attachMask(SharedImageSet& images, const SharedImageSet& maskImages,
                                                 MaskAttachmentMode mode)
{
    const SharedImage* source = maskImages.get(0);
    // Checked ahead of the loop, so a missing mask image leaves the existing masks in place.
    if (images.size() == 0 || !source)
        return nullptr;
    SharedImage* result = nullptr;
    for (int i = 0; i < images.size(); ++i)
    {
        // Empty slots are skipped; `result` then stays with the last frame that was masked, or
        // null if there was none.
        const std::shared_ptr<SharedImage> frame = images.getShared(i);
        if (!frame)
            continue;
        // A fresh clone per frame, because the mask object takes it over by move while `source`
        // must remain intact for the next frame. In the intensity mode, the range from 0.5 to 255
        // takes in a stored 1 and leaves out a stored 0.
        std::shared_ptr<SharedImage> copy = source->clone();
        std::shared_ptr<Mask> frameMask;
        if (mode == Explicit)
        {
            if (!copy->descriptorWorld().isSpatiallyCompatible(frame->descriptorWorld()))
                copy = resampledOnto(*copy, *frame);
            frameMask = ExplicitMask::convert(std::move(copy));
        }
        else
            frameMask = std::make_shared<ExplicitIntensityMask>(*frame, std::move(copy), 0.5f, 255.0f);
        // Has to be read before the next statement moves `frameMask` into the image set, which
        // from then on holds the mask.
        result = frameMask->maskImage();
        images.setMask(std::move(frameMask), i);
    }
    return result;
}
}    // namespace Revududu::AnatomicalStructureProcessing
