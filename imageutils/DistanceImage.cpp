/*
 * Produces a signed distance image on a given grid by one of two routes. A structure with meshes
 * has each mesh turned into a distance volume on that grid, and the volumes are folded one after
 * another into a single result. A structure without meshes has its segmentation
 * distance-transformed on the segmentation's own grid and only then resampled. Both routes take
 * the algorithm's output into a local set, so what they return is a separate image. Null from
 * either route goes straight to the caller.
 */
#include "imageutils/DistanceImage.h"

#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/DistanceCombination.h"
#include "imageutils/FirstImageSet.h"
#include "imageutils/ResampleTo.h"
#include "model/AnatomicalStructure.h"
#include "model/StandardKeys.h"
#include "platform/algorithms/DistanceTransformAlgorithm.h"
#include "platform/algorithms/DistanceVolumeAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"
#include "platform/image/GlImage.h"
#include "platform/image/SharedImageSet.h"

#include <string>

namespace Revududu::RivizedPluginUtils
{
namespace
{
/// A zero float texture on the grid (a memory image standing in where there is no OpenGL).
std::unique_ptr<SharedImage> gridTexture(const ImageDescriptorWorld& grid)
{
    // The layout carries dimensions and spacing but no pose, so the matrix to world is set on the
    // finished image.
    ImageDescriptor layout(PixelType::Float, grid.dimensions(), 1);
    layout.setSpacing(grid.spacing, grid.isMetric);
    auto image = std::make_unique<SharedImage>(std::make_shared<GlImage>(layout));
    image->setMatrixToWorld(grid.matrixToWorld);
    return image;
}

// Runs one algorithm object over the meshes in turn, giving it a new mesh before each compute. Any
// early return drops the partly merged image.
std::unique_ptr<SharedImage> meshDistance(const AnatomicalStructure& structure, const ImageDescriptorWorld& grid,
                                          Progress* progress)
{
    std::unique_ptr<SharedImage> merged = gridTexture(grid);
    ImageMath::fillImage(*merged, 0.0);
    SharedImageSet reference;
    // The reference hands the target grid to the algorithm. With useResolution off, the volumes
    // follow it, so they can be merged voxel by voxel.
    reference.add(gridTexture(grid));
    DistanceVolumeAlgorithm distanceVolume(nullptr, &reference);
    distanceVolume.useResolution.setValue(false);
    distanceVolume.setProgress(progress);

    // The first volume has to replace the zero fill, because merging keeps the least magnitude and
    // 0 would win everywhere. With distances 5 and then -2 at a voxel, the copy gives 5 and the
    // merge gives -2.
    bool first = true;
    Progress::Task task(progress, int(structure.meshes().size()), "Computing the distances of the meshes");
    for (const auto& [key, entry] : structure.meshes())
    {
        distanceVolume.setMesh(entry.value().get());
        distanceVolume.compute();
        task.incrementStep();
        // Stopped by the user rather than failed.
        if (task.wasCanceled())
            return nullptr;
        if (distanceVolume.status() != Algorithm::Success)
        {
            Log::error("", "Failed to compute distance volume for mesh with key:" + key);
            return nullptr;
        }
        // The set owns this mesh's volume for one pass of the loop, so its values must be in the
        // merged image before the pass ends.
        const std::unique_ptr<SharedImageSet> distances = firstImageSet(distanceVolume.takeOutput());
        SharedImage* distance = distances ? distances->get(0) : nullptr;
        if (!distance)
            return nullptr;
        if (first)
            ImageMath::copyImage(*merged, *distance);
        else
            ImageMath::combineDistances(*merged, *distance);
        first = false;
    }
    return merged;
}

std::unique_ptr<SharedImage> segmentationDistance(const AnatomicalStructure& structure,
                                                  const ImageDescriptorWorld& grid)
{
    const std::string key = Keys::Segmentation::key;
    if (!structure.images().has(key))
        return nullptr;
    SharedImageSet* segmentation = structure.images()[key].value().get();
    if (!segmentation)
        return nullptr;
    DistanceTransformAlgorithm transform(*segmentation);
    // Signed millimetres give this route the same unit and sign convention as the mesh route.
    transform.distanceMode.setValue(DistanceTransformAlgorithm::DistanceMode::SignedMillimetres);
    transform.objectDefinition.setValue(DistanceTransformAlgorithm::ObjectDefinition::NonZero);
    transform.compute();
    if (transform.status() != Algorithm::Success)
    {
        Log::error("", "Failed to compute signed distance transform from segmentation");
        return nullptr;
    }
    const std::unique_ptr<SharedImageSet> distances = firstImageSet(transform.takeOutput());
    SharedImage* distance = distances ? distances->get(0) : nullptr;
    return distance ? resampleTo(*distance, grid) : nullptr;
}
}    // namespace

std::unique_ptr<SharedImage> distanceImage(const AnatomicalStructure& structure, const ImageDescriptorWorld& grid,
                                           Progress* progress)
{
    if (grid.numberOfElements() == 0)
        return nullptr;
    // The choice is final: when the mesh route fails, the segmentation is not tried instead.
    if (!structure.meshes().empty())
        return meshDistance(structure, grid, progress);
    return segmentationDistance(structure, grid);
}
}    // namespace Revududu::RivizedPluginUtils
