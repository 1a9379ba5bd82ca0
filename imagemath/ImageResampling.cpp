#include "imagemath/ImageResampling.h"

#include "imagemath/ArrayTypedImage.h"
#include "imagemath/ElementTypes.h"

namespace Revududu::ImageMath
{
ImageResamplingExpression imageResamplingExpression(SharedImage& source, const SharedImage& target,
                                                    const internal::ArraySettings& sourceSettings,
                                                    internal::OutsideSource outside)
{
    return ImageResamplingExpression(Array<const SharedImage>(&source, sourceSettings), source, target, outside);
}

void resampleImage(SharedImage& target, SharedImage& source, const internal::ArraySettings& sourceSettings,
                   bool targetRaw, internal::OutsideSource outside)
{
    // The CPU can read the source only in the target's element type; the GPU could read any,
    // so it is not asked either: both paths refuse alike.
    if (!internal::sameElementTypes(source.descriptor().pixelType, target.descriptor().pixelType))
    {
        internal::logRefusedAssignment();
        return;
    }
    Array<SharedImage>{target, targetRaw} = imageResamplingExpression(source, target, sourceSettings, outside);
}
}    // namespace Revududu::ImageMath
