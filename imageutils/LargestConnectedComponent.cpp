/*
 * Labels the foreground of an image, asks for one component to be kept, and multiplies the image
 * by the resulting mask in place.
 */
#include "imageutils/LargestConnectedComponent.h"

#include "imagemath/ComponentMaskProduct.h"
#include "imageutils/FirstImageSet.h"
#include "platform/algorithms/ConnectedComponentsAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu::RivizedPluginUtils
{
bool setZeroOutsideOfLargestConnectedComponent(SharedImage& image, double threshold)
{
    SharedImageSet images;
    // The empty deleter lends the caller's image to the set, which would otherwise delete it on
    // leaving the function.
    images.add(std::shared_ptr<SharedImage>(&image, [](SharedImage*) {}));
    ConnectedComponentsAlgorithm components(images);
    components.threshold.setValue(static_cast<float>(threshold));
    components.componentsKept.setValue(1);
    components.fullConnectivity.setValue(false);
    components.compute();
    const std::unique_ptr<SharedImageSet> masks = firstImageSet(components.takeOutput());
    // The checks run left to right, so the image is multiplied only once exactly one mask image is
    // known to exist.
    if (masks && masks->size() == 1 && ImageMath::multiplyByComponentMask(image, *masks->get(0)))
        return true;
    Log::log(Log::Error, "", "Failed to compute connected components");
    return false;
}
}    // namespace Revududu::RivizedPluginUtils
