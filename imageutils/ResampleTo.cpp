/*
 * Resamples images onto a grid through the host's algorithm; the single-image form wraps its image
 * in a temporary set and goes through the set form.
 */
#include "imageutils/ResampleTo.h"

#include "imageutils/FirstImageSet.h"
#include "platform/algorithms/ImageResamplingAlgorithm.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu::RivizedPluginUtils
{
std::unique_ptr<SharedImageSet> resampleTo(SharedImageSet& images, const ImageDescriptorWorld& grid)
{
    if (grid.numberOfElements() == 0)
        return nullptr;
    ImageResamplingAlgorithm resampling(images, {grid});
    // Without this setting the result would not be bound to the input's pixel type.
    resampling.keepPixelType.setValue(true);
    resampling.compute();
    return firstImageSet(resampling.takeOutput());
}

std::unique_ptr<SharedImage> resampleTo(SharedImage& image, const ImageDescriptorWorld& grid)
{
    SharedImageSet borrowed;
    // The caller keeps the image: the set's pointer to it deletes nothing.
    borrowed.add(std::shared_ptr<SharedImage>(&image, [](SharedImage*) {}));
    const std::unique_ptr<SharedImageSet> resampled = resampleTo(borrowed, grid);
    if (!resampled || resampled->size() == 0)
        return nullptr;
    // The resampled set owns its image and dies on return, so the caller gets a clone.
    return resampled->get(0)->clone();
}
}    // namespace Revududu::RivizedPluginUtils
