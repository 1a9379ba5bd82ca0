#pragma once

#include "registration/ASCRegistrationMethod.h"
#include "registration/ExtractPointClouds.h"
#include "registration/ICPUtils.h"
#include "registration/PointCloudICP.h"

#include "platform/core/Parameter.h"

namespace Revududu::ASCRegistrationMethods
{
/// Point-cloud ICP in one step: extracts the registration point sets (ExtractPointClouds with
/// its default settings), then runs PointCloudICP with this method's four parameters.
class ICP : public ASCRegistrationMethod
{
public:
    ICP();
    ~ICP() override;

    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    std::string identifier() const override { return "ICP"; }
    std::string name() const override { return "ICP"; }

    Parameter<ICPUtils::DeformationModel> deformationModel{"deformationModel", ICPUtils::DeformationModel::Rigid, this};
    Parameter<ICPUtils::CorrespondenceDirection> correspondenceDirection{
        "correspondenceDirection", ICPUtils::CorrespondenceDirection::Symmetric, this};
    Parameter<int> maxIterations{"maxIterations", 500, this};
    Parameter<double> minObjectInterdependence{"minObjectInterdependence", 1.0, this};

private:
    ExtractPointClouds m_extraction;
    PointCloudICP m_registration;
};
}    // namespace Revududu::ASCRegistrationMethods
