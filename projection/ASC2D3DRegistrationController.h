#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu
{
class ASC2D3DRegistration;

/// The panel of the 2D/3D registration: the host's default panel (parameters, Compute and the
/// registration's actions), resizable and left open after a compute. It refers to the
/// registration and does not own it.
///
/// The embedded X-ray registration controller and the manual optimisation arrive with the
/// projection subsystem.
class ASC2D3DRegistrationController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit ASC2D3DRegistrationController(ASC2D3DRegistration& registration);
    ~ASC2D3DRegistrationController() override;
};
}    // namespace Revududu
