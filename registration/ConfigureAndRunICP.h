#pragma once

#include "registration/ICPUtils.h"

#include <vector>

namespace Revududu::ASCRegistrationMethods
{
/// Runs the ICP engine once with a fit of `Model`: one transform for all point-set pairs
/// (AffineLinearFit, robust, with `perSetWeights`), or with `PerObject` one per pair
/// (PerObjectAffineLinearFit, robust, "weights" `perSetWeights` and "outsideInfluence"
/// `minObjectInterdependence`). The moving sets are moved in place; pair i joins fixed[i] with
/// moving[i], `pairs` of them.
template <ICPUtils::DeformationModel Model, bool PerObject>
void configureAndRunICP(const std::vector<ICPUtils::PointsWithMetadata>& fixed,
                        std::vector<ICPUtils::PointsWithMetadata>& moving, int pairs, int maxIterations,
                        ICPUtils::CorrespondenceDirection direction, const std::vector<double>& perSetWeights,
                        double minObjectInterdependence);

/// The instance of configureAndRunICP for a model chosen at run time; a model outside the five
/// runs nothing.
void configureAndRunICP(ICPUtils::DeformationModel model, bool perObject,
                        const std::vector<ICPUtils::PointsWithMetadata>& fixed,
                        std::vector<ICPUtils::PointsWithMetadata>& moving, int pairs, int maxIterations,
                        ICPUtils::CorrespondenceDirection direction, const std::vector<double>& perSetWeights,
                        double minObjectInterdependence);
}    // namespace Revududu::ASCRegistrationMethods
