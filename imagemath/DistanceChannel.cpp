/*
 * Builds a sum of two exponential decays over a set of distance images and assigns it back into
 * the same set.
 */
#include "imagemath/DistanceChannel.h"

namespace Revududu::ImageMath
{
DistanceChannelExpression distanceChannelExpression(SharedImageSet& distances)
{
    const Array<SharedImageSet> d(distances, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
    // A NaN fails d > 0 and so becomes 0 like a negative distance. For d = 2 the terms are exp(-1)
    // + exp(-0.2), about 1.19.
    const auto term = [&](double factor) { return exp(factor * select(d > 0.0, d, 0.0)); };
    return DistanceChannelExpression(term(-0.5) + term(-0.1), DeviceStrategy::PreferGpu);
}

void assignDistanceChannel(SharedImageSet& distances)
{
    Array<SharedImageSet>{distances} = distanceChannelExpression(distances);
}
}    // namespace Revududu::ImageMath
