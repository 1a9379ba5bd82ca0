#pragma once

#include "platform/algorithms/SimilarityMeasure.h"

namespace Revududu
{
/// The local normalised cross-correlation of fixed and moving values, as the cost −LNCC: the
/// correlation is taken in a Gaussian window (σ of `windowSigma` voxels of the fixed grid)
/// about every voxel, with the sample weights in the window's statistics, and averaged over
/// the voxels weighted by their own weight. Unlike the global correlation it follows contrast
/// that changes across the image. Windows where either image has no contrast count as 0; not a
/// number when no voxel has weight.
class LocalNormalizedCrossCorrelation : public SimilarityMeasure
{
public:
    static constexpr double windowSigma = 3.0;

    double cost(const RegistrationSamples& samples) const override;
};
}    // namespace Revududu
