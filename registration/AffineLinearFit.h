#pragma once

#include "registration/ICPUtils.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu::ASCRegistrationMethods
{
/// One 4x4 homogeneous matrix (column vectors) for every point-set pair.
using AffineHypothesis = Eigen::Matrix4d;

/// The fit policy of the ICP engine that moves all point sets by one transform of `Model`: a
/// plain value holding one weight per point-set pair and the robust switch.
template <ICPUtils::DeformationModel Model>
struct AffineLinearFit
{
    using Hypothesis = AffineHypothesis;
    static constexpr ICPUtils::DeformationModel model = Model;

    /// n weights 1.0, robust.
    explicit AffineLinearFit(int pairs)
        : perSetWeights(std::size_t(pairs), 1.0)
    {
    }

    /// The hypothesis fitted to the listed correspondences, starting from `current`: with
    /// `robust`, two robust fits in a row, the second re-weighting by the residuals of the
    /// first (each from the plain weights); else one plain fit.
    AffineHypothesis fitStep(const ICPUtils::PairedPointsWithMetadataVector& paired, const AffineHypothesis& current,
                             const std::vector<ICPUtils::CorrespondenceIndex>& correspondences) const
    {
        AffineHypothesis fitted = current;
        ICPUtils::fitMatrixToPoints<Model>(paired, fitted, correspondences, fitted, perSetWeights, robust);
        if (robust)
            ICPUtils::fitMatrixToPoints<Model>(paired, fitted, correspondences, fitted, perSetWeights, robust);
        return fitted;
    }

    std::vector<double> perSetWeights;
    bool robust = true;
};
}    // namespace Revududu::ASCRegistrationMethods
