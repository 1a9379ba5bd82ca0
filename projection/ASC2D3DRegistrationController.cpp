/*
 * Passes the registration on to the host's default panel, which supplies the whole behaviour;
 * nothing is added to it here.
 */
#include "projection/ASC2D3DRegistrationController.h"

#include "projection/ASC2D3DRegistration.h"

namespace Revududu
{
ASC2D3DRegistrationController::ASC2D3DRegistrationController(ASC2D3DRegistration& registration)
    : DefaultAlgorithmController(&registration, "", true, false)
{
}

ASC2D3DRegistrationController::~ASC2D3DRegistrationController() = default;
}    // namespace Revududu
