#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu
{
class ASCRegistration;

/// The panel of a collection registration: the host's default panel (parameters and Compute),
/// resizable and left open after a compute. It refers to the registration and does not own it.
///
/// The sequence editor, the interpolation slider and the image buttons arrive with the
/// registration framework.
class ASCRegistrationController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit ASCRegistrationController(ASCRegistration* registration);
    ~ASCRegistrationController() override;
};
}    // namespace Revududu
