/*
 * Compares a distance image with a threshold and writes the result over the same image.
 */
#include "imagemath/DistanceThresholdMask.h"

#include "imagemath/Operators.h"

namespace Revududu::ImageMath
{
DistanceThresholdMaskExpression distanceThresholdMaskExpression(SharedImage& distance, double threshold)
{
    const Array<SharedImage> d(distance, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    // With threshold 3, a distance of 3 gives 1 and 3.1 gives 0; a NaN fails the comparison and
    // gives 0.
    return DistanceThresholdMaskExpression(d <= Scalar<double>(threshold));
}

void thresholdDistanceMask(SharedImage& distance, double threshold)
{
    Array<SharedImage>{distance} = distanceThresholdMaskExpression(distance, threshold);
}
}    // namespace Revududu::ImageMath
