/*
 * Chains two steps on the same pair of collections: point set extraction, then the ICP run on what
 * it left there. A failed step is logged and ends the run with false.
 */
#include "registration/ICP.h"

#include "platform/core/Log.h"

namespace Revududu::ASCRegistrationMethods
{
ICP::ICP()
{
    deformationModel.setAttribute("values", ICPUtils::deformationModelValues);
    correspondenceDirection.setAttribute("values", ICPUtils::correspondenceDirectionValues);
}

ICP::~ICP() = default;

bool ICP::computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving)
{
    // Copied on every call, not once in the constructor, so that values set on this method between
    // runs reach the inner one.
    m_registration.correspondenceDirection.setValue(correspondenceDirection.value());
    m_registration.deformationModel.setValue(deformationModel.value());
    m_registration.maxIterations.setValue(maxIterations.value());
    m_registration.minObjectInterdependence.setValue(minObjectInterdependence.value());
    if (!m_extraction.computeRegistration(fixed, moving))
    {
        Log::error("", "ICP: Point cloud extraction failed.");
        return false;
    }
    if (!m_registration.computeRegistration(fixed, moving))
    {
        Log::error("", "ICP: ICP registration failed.");
        return false;
    }
    return true;
}
}    // namespace Revududu::ASCRegistrationMethods
