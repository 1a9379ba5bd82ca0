/*
 * Stands in for a method that cannot run yet: it keeps the given identifier and name, and running
 * it logs the name and returns false.
 */
#include "registration/PendingMethod.h"

#include "model/ComputationNotBuilt.h"

#include <utility>

namespace Revududu::ASCRegistrationMethods
{
PendingMethod::PendingMethod(std::string identifier, std::string name)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
{
}

bool PendingMethod::computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&)
{
    logComputationNotBuilt(m_name);
    return false;
}
}    // namespace Revududu::ASCRegistrationMethods
