#pragma once

#include "registration/ASCRegistrationMethod.h"
#include "registration/ICPUtils.h"

#include "platform/core/Parameter.h"

namespace Revududu::ASCRegistrationMethods
{
/// Registers the moving collection onto the fixed one by iterative closest point on point
/// clouds: every point cloud of a fixed structure is paired with the moving point cloud of the
/// same key in the moving structure of the same identifier (the first one of that identifier),
/// all pairs run through one ICP engine of "deformationModel", and the movement of the moving
/// clouds becomes a collection deformation applied to the moving collection (frozen structures
/// stay). "minObjectInterdependence" 1.0 fits one transform for all pairs; any other value one
/// per pair, the other pairs entering each fit with that weight.
///
/// Clouds are paired in world coordinates. Moving structures whose "_contributesToRegistration"
/// is false take no part.
class PointCloudICP : public ASCRegistrationMethod
{
public:
    PointCloudICP();
    ~PointCloudICP() override;

    /// False, with the moving collection unchanged, when no pair is found.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    std::string identifier() const override { return "PointCloudICP"; }
    std::string name() const override { return "PointCloudICP"; }

    Parameter<ICPUtils::DeformationModel> deformationModel{"deformationModel", ICPUtils::DeformationModel::Rigid, this};
    Parameter<ICPUtils::CorrespondenceDirection> correspondenceDirection{
        "correspondenceDirection", ICPUtils::CorrespondenceDirection::Symmetric, this};
    Parameter<int> maxIterations{"maxIterations", 500, this};
    Parameter<double> minObjectInterdependence{"minObjectInterdependence", 1.0, this};
};
}    // namespace Revududu::ASCRegistrationMethods
