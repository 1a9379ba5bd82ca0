#pragma once

#include "platform/algorithms/SimilarityMeasure.h"

namespace Revududu
{
/// The weighted normalised cross-correlation of fixed and moving values over the whole
/// overlap, as the cost −NCC (from −1 for a perfect linear match to 1 for an inverted one).
/// Invariant to brightness and contrast; not a number when either image is constant over the
/// overlap or no voxel has weight.
class NormalizedCrossCorrelation : public SimilarityMeasure
{
public:
    double cost(const RegistrationSamples& samples) const override;
};
}    // namespace Revududu
