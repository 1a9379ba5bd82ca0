#pragma once

#include "platform/algorithms/SimilarityMeasure.h"

namespace Revududu
{
/// LC2, the linear correlation of linear combination, as the cost −LC2: it matches a fixed
/// image to a moving one whose intensities relate to it through both the moving intensity and
/// the moving gradient magnitude, as ultrasound relates to CT (echoes at tissue boundaries).
///
/// The fixed grid is cut into patches of `patchSize`³ voxels (whole tiles, the last ones along
/// each axis cut short by the border; flat axes stay one voxel). In each patch the fixed values
/// f are fitted in the weighted least-squares sense by α·m + β·|∇m| + γ, m the moving values
/// and |∇m| their gradient magnitude (gradientMagnitude(), per mm); the patch's score is the
/// share of the fixed variance the fit explains (R², in [0, 1]). LC2 is the mean of the patch
/// scores weighted by each patch's fixed variance times its total weight, so that flat patches
/// say nothing. A patch counts when at least `minimumSamples` of its voxels have weight and its
/// fixed values vary. Not a number when no patch counts.
///
/// The moments are taken about each patch's means, so that the score of an exact combination
/// is 1 up to rounding of the values themselves.
class LinearCorrelationOfLinearCombination : public SimilarityMeasure
{
public:
    static constexpr int patchSize = 7;
    static constexpr int minimumSamples = 16;

    double cost(const RegistrationSamples& samples) const override;

    /// |∇m| per mm at every voxel of `grid` for the values `values` (one per voxel): central
    /// differences along each axis, one-sided where a neighbour lies beyond the grid or has no
    /// weight, 0 along an axis where neither neighbour is usable. Voxels without weight get 0.
    static std::vector<double> gradientMagnitude(const ScalarGrid& grid, const std::vector<float>& values,
                                                 const std::vector<float>& weights);
};
}    // namespace Revududu
