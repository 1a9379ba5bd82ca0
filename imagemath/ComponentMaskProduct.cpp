/*
 * Multiplies an image by a byte mask of the same layout, in place. multiplyByComponentMask asks
 * fitsAsComponentMask first and only then assigns the product built by
 * componentMaskProductExpression, which checks nothing itself, back to the image it reads.
 */
#include "imagemath/ComponentMaskProduct.h"

#include "imagemath/Operators.h"
#include "platform/image/TypedImage.h"

namespace Revududu::ImageMath
{
ComponentMaskProductExpression componentMaskProductExpression(SharedImage& image, SharedImage& mask)
{
    const internal::ArraySettings nearestAtEdge{false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero()};
    const Array<SharedImage> i(&image, nearestAtEdge);
    const Array<SharedImage, unsigned char> m(&mask, nearestAtEdge);
    return i * m;
}

bool fitsAsComponentMask(const SharedImage& image, const SharedImage& mask)
{
    const ImageDescriptor d = image.descriptor();
    const ImageDescriptor m = mask.descriptor();
    // The cast gives null both for a mask without a memory copy and for one of another element
    // type, so either is refused.
    return m.pixelType == PixelType::UnsignedByte && dynamic_cast<const TypedImage<unsigned char>*>(mask.mem()) &&
           m.width == d.width && m.height == d.height && m.slices == d.slices && m.channels == d.channels;
}

bool multiplyByComponentMask(SharedImage& image, SharedImage& mask)
{
    // The mask is read at the image's element index: one of another layout would be read past
    // its end, or reinterpreted.
    if (!fitsAsComponentMask(image, mask))
        return false;
    Array<SharedImage>{image} = componentMaskProductExpression(image, mask);
    return true;
}
}    // namespace Revududu::ImageMath
