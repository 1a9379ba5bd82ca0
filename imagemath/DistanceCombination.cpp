#include "imagemath/DistanceCombination.h"

#include "imagemath/ArrayTypedImage.h"
#include "imagemath/ElementTypes.h"
#include "imagemath/Operators.h"

namespace Revududu::ImageMath
{
DistanceCombinationExpression distanceCombinationExpression(SharedImage& merged, const SharedImage& distance)
{
    const internal::ArraySettings nearestAtEdge{false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero()};
    const Array<SharedImage> r(&merged, nearestAtEdge);
    const Array<const SharedImage> d(&distance, nearestAtEdge);
    return select(abs(r) < abs(d), r, d);
}

void combineDistances(SharedImage& merged, const SharedImage& distance)
{
    // The CPU can read d only in R's element type; the GPU could read any, so it is not asked
    // either: both paths refuse alike.
    if (!internal::sameElementTypes(distance.descriptor().pixelType, merged.descriptor().pixelType))
    {
        internal::logRefusedAssignment();
        return;
    }
    Array<SharedImage>{merged} = distanceCombinationExpression(merged, distance);
}
}    // namespace Revududu::ImageMath
