#include "imageutils/CenterOfMassSums.h"

#include "imagemath/ReductionWrapperTpl.h"

// The only place where the thresholded tree is summed: its typed forms, one per element type,
// are compiled here once (the intensity-weighted tree's, in AffineFieldMoments.cpp).
namespace Revududu::ImageMath
{
namespace
{
MassPosition massPosition(const SharedImage& image)
{
    return combineChannels(makeCoordinates(image, CoordinateType::World), 1.0);
}
}    // namespace

ThresholdedMassTerms thresholdedMassTerms(const SharedImage& image, double threshold)
{
    return massPosition(image) * broadcast(Array<const SharedImage>(image) > threshold, 4);
}

IntensityMassTerms intensityMassTerms(const SharedImage& image)
{
    return weightedCoordinateSumsExpression(fieldCoordinates(image), momentImageLeaf(image));
}

Eigen::VectorXd centerOfMassSums(const SharedImage& image, std::optional<double> threshold)
{
    if (threshold)
        return thresholdedMassTerms(image, *threshold).sum();
    return intensityMassTerms(image).sum();
}
}    // namespace Revududu::ImageMath
