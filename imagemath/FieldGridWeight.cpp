/*
 * Resamples a crop weight image onto another image's grid, either as an expression or evaluated
 * into a new one-channel float image.
 */
#include "imagemath/FieldGridWeight.h"

#include "imagemath/ElementTypes.h"

namespace Revududu::ImageMath
{
FieldGridWeightExpression fieldGridWeightExpression(const SharedImage& cropWeight, const SharedImage& target)
{
    const CropWeightLeaf source(cropWeight, false, MagFilter::Linear, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    const internal::ResampleTpl<CropWeightLeaf, false> resampled(source, cropWeight.descriptorWorld(),
                                                                  target.descriptorWorld());
    // HalfFloat and Float count as equal here, so a HalfFloat weight on a Float target prefers the
    // GPU, while a Double weight stays on the CPU.
    const bool sameElementType =
        internal::sameElementTypes(cropWeight.descriptor().pixelType, target.descriptor().pixelType);
    return FieldGridWeightExpression(resampled, sameElementType ? DeviceStrategy::PreferGpu : DeviceStrategy::CpuOnly);
}

std::unique_ptr<SharedImage> fieldGridWeight(const SharedImage& cropWeight, const SharedImage& field)
{
    const ImageDescriptor f = field.descriptor();
    ImageDescriptor d(PixelType::Float, f.dimensions(), 1);
    d.setSpacing(f.spacing, f.isMetric);
    auto weight = std::make_unique<SharedImage>(std::make_shared<GlImage>(d));
    // The placement must be set before the expression is built, since that reads the new image's
    // descriptorWorld() to map its voxels into the crop weight.
    weight->setMatrix(field.matrix());
    Array<SharedImage> target(*weight, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    target = fieldGridWeightExpression(cropWeight, *weight);
    return weight;
}
}    // namespace Revududu::ImageMath
