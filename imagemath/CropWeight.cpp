/*
 * Builds the crop weight as one expression and assigns it over the distance image it reads.
 */
#include "imagemath/CropWeight.h"

namespace Revududu::ImageMath
{
CropWeightExpression cropWeightExpression(SharedImage& distance, double weightMargin, double weightDecay)
{
    const Array<SharedImage> d(distance, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    const double k = -1.0 / weightDecay;
    // With margin 2 and decay 10, k is −0.1: d = 5 gives exp(−0.5) ≈ 0.61, while d = 1 selects 0
    // and gives 1.
    return exp(k * select((d - weightMargin) > 0.0, d, 0.0));
}

void assignCropWeight(SharedImage& distance, double weightMargin, double weightDecay)
{
    Array<SharedImage>{distance} = cropWeightExpression(distance, weightMargin, weightDecay);
}
}    // namespace Revududu::ImageMath
