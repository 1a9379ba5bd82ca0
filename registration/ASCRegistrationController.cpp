/*
 * Passes fixed options to the default controller when the panel is built and adds no behaviour of
 * its own.
 */
#include "registration/ASCRegistrationController.h"

#include "registration/ASCRegistration.h"

namespace Revududu
{
ASCRegistrationController::ASCRegistrationController(ASCRegistration* registration)
    : DefaultAlgorithmController(registration, "", true, false)
{
}

ASCRegistrationController::~ASCRegistrationController() = default;
}    // namespace Revududu
