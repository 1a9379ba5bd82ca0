#include "imagemath/LabelPainting.h"

#include "imagemath/ArrayTypedImage.h"
#include "imagemath/ElementTypes.h"
#include "imagemath/Operators.h"

namespace Revududu::ImageMath
{
LabelPaintingExpression labelPaintingExpression(SharedImage& labels, const SharedImage& mask, int label)
{
    const Array<const SharedImage> m(mask, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    const Array<SharedImage> l(labels, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    const internal::ResampleTpl<Array<const SharedImage>, false> resampled(m, mask.descriptorWorld(),
                                                                           labels.descriptorWorld());
    return select(resampled > Scalar<double>(0.5), Scalar<float>(static_cast<float>(label)), l);
}

void paintLabel(SharedImage& labels, const SharedImage& mask, int label)
{
    const ImageDescriptor m = mask.descriptor();
    if (!internal::sameElementTypes(m.pixelType, labels.descriptor().pixelType) || m.width < 1 || m.height < 1 ||
        m.slices < 1 || m.channels < 1)
    {
        internal::logRefusedAssignment();
        return;
    }
    Array<SharedImage>{labels} = labelPaintingExpression(labels, mask, label);
}
}    // namespace Revududu::ImageMath
