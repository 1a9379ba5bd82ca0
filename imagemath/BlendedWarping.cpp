/*
 * Builds the blend formulas as expressions and assigns them to the target images. The expression
 * functions return a formula over images they refer to, and the void functions wrap the target in
 * an Array and assign or add such a formula. Order matters: distances must become weights before
 * they are summed, and the sum needs its background weight before a share divides by it, since a
 * voxel outside every weight grid would otherwise give 0 / 0.
 */
#include "imagemath/BlendedWarping.h"

#include <type_traits>

namespace Revududu::ImageMath
{
namespace
{
// The weight image as the blend reads it: interpolated on the GPU, 0 outside its grid on both
// devices, so that a structure adds nothing where its weight grid ends.
ResampledWeight resampledWeight(const SharedImage& weight, const SharedImage& weightSum)
{
    const WeightLeaf leaf(weight, false, MagFilter::Linear, Wrap::ClampToBorder, Eigen::Vector4f::Zero());
    return ResampledWeight(leaf, weight.descriptorWorld(), weightSum.descriptorWorld(), std::nullopt,
                           internal::OutsideSource::BorderColor);
}
}    // namespace

InverseDistanceWeight inverseDistanceWeightExpression(SharedImage& distance, double margin, double power)
{
    // The floor of 0.5 keeps the base of the power positive, so no voxel divides by zero. With
    // margin 2 and power 3, distance 4 gives 1 / 2^3 = 0.125, and distance 1 gives 1 / 0.5^3 = 8.
    const Array<SharedImage> d(distance);
    return Scalar<double>(1.0) / ImageMath::pow(ImageMath::max(d - margin, 0.5), power);
}

void turnDistanceIntoWeight(SharedImage& distance, double margin, double power)
{
    Array<SharedImage> d(distance);
    // The distances are overwritten, so a second call would take the weights for distances.
    d = inverseDistanceWeightExpression(distance, margin, power);
}

void clearWeightSum(SharedImage& weightSum)
{
    Array<SharedImage> sum(weightSum);
    sum = Scalar<double>(0.0);
}

WeightSumIncrement weightSumIncrement(SharedImage& weightSum, const SharedImage& weight)
{
    const internal::DeviceStrategyWrapperTpl<ResampledWeight> capped(resampledWeight(weight, weightSum),
                                                                    DeviceStrategy::PreferGpu);
    return WeightSumIncrement(Array<SharedImage>(weightSum), capped);
}

void addWeight(SharedImage& weightSum, const SharedImage& weight)
{
    Array<SharedImage> sum(weightSum);
    sum = weightSumIncrement(weightSum, weight);
}

void addBackgroundWeight(SharedImage& weightSum, double backgroundWeight)
{
    Array<SharedImage> sum(weightSum);
    sum += backgroundWeight;
}

NormalisedWeight normalisedWeightExpression(const SharedImage& weight, const SharedImage& weightSum, int channels)
{
    const Array<const SharedImage> sum(weightSum);
    // Dividing before broadcasting lets one quotient per voxel serve all channels.
    return broadcast(resampledWeight(weight, weightSum) / sum, channels);
}

std::shared_ptr<ExprBase> normalisedWeight(const SharedImage& weight, const SharedImage& weightSum)
{
    // The shared pointer owns the expression but not the two images, which must outlive it.
    return internal::makePolyWrapper(normalisedWeightExpression(weight, weightSum, 3));
}

BackgroundShare backgroundShareExpression(const SharedImage& background, const SharedImage& weightSum,
                                          double backgroundWeight)
{
    const Array<const SharedImage> g(background);
    const Array<const SharedImage> sum(weightSum);
    const auto share = broadcast(Scalar<double>(backgroundWeight) / sum, 3);
    return g * internal::DeviceStrategyWrapperTpl<std::decay_t<decltype(share)>>(share, DeviceStrategy::PreferGpu);
}

void addBackgroundDisplacement(SharedImage& field, const SharedImage& background, const SharedImage& weightSum,
                               double backgroundWeight)
{
    Array<SharedImage> f(field);
    f += backgroundShareExpression(background, weightSum, backgroundWeight);
}

template class internal::PolyWrapper<NormalisedWeight>;
}    // namespace Revududu::ImageMath
