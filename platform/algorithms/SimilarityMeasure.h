#pragma once

#include "platform/algorithms/ScalarGrid.h"

#include <vector>

namespace Revududu
{
/// What a similarity measure compares at one pyramid level: the fixed image's values, the
/// moving image resampled onto the fixed grid at the pose being tried, and a weight per fixed
/// voxel. A weight of 0 leaves the voxel out (outside the overlap, say); weights also carry
/// whatever per-voxel importance the registration was given.
struct RegistrationSamples
{
    const ScalarGrid& fixed;
    const std::vector<float>& moving;
    const std::vector<float>& weights;
};

/// The cost that a parametric image registration minimises: lower is better. Measures compare
/// the samples as a whole, so that local measures (windowed statistics, patch fits) can use
/// the grid. A cost that is not a number means the samples cannot be compared (no voxel, no
/// contrast).
class SimilarityMeasure
{
public:
    virtual ~SimilarityMeasure() = default;
    virtual double cost(const RegistrationSamples& samples) const = 0;
};
}    // namespace Revududu
