#include "imagemath/LabelPainting.h"

#include "imagemath/ArrayTypedImage.h"
#include "imagemath/ElementTypes.h"
#include "imagemath/MaskReach.h"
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
    // Beyond the mask's reach the expression gives L's own values back: only the reach is
    // evaluated, so a mesh's mask costs its own box, not the whole map.
    const VoxelRegion reach = maskReach(mask, labels.descriptorWorld(), 0.5);
    Array<SharedImage>{labels}.assign(labelPaintingExpression(labels, mask, label), reach);
}
}    // namespace Revududu::ImageMath
