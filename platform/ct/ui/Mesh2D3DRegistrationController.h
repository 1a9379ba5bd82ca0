#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu::CT
{
class Mesh2D3DRegistrationAlgorithm;

/// The panel of the mesh-to-X-ray registration: the host's default panel over the algorithm
/// (its Compute and its actions) with the X-ray registration's own settings (levels, current
/// level) below. It refers to the algorithm and does not own it.
class Mesh2D3DRegistrationController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit Mesh2D3DRegistrationController(Mesh2D3DRegistrationAlgorithm& algorithm);
    ~Mesh2D3DRegistrationController() override;

    void init() override;

    Mesh2D3DRegistrationAlgorithm& registration() const { return m_registration; }

private:
    Mesh2D3DRegistrationAlgorithm& m_registration;
    bool m_initialised = false;
};
}    // namespace Revududu::CT
