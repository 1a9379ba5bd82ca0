#include "platform/ct/ui/Mesh2D3DRegistrationController.h"

#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"

#include <QVBoxLayout>

namespace Revududu::CT
{
Mesh2D3DRegistrationController::Mesh2D3DRegistrationController(Mesh2D3DRegistrationAlgorithm& algorithm)
    : DefaultAlgorithmController(&algorithm, "2D/3D registration")
    , m_registration(algorithm)
{
}

Mesh2D3DRegistrationController::~Mesh2D3DRegistrationController() = default;

void Mesh2D3DRegistrationController::init()
{
    DefaultAlgorithmController::init();
    if (m_initialised)
        return;
    m_initialised = true;
    // The X-ray registration's settings, in a panel of its own without a Compute button of its
    // own: the mesh registration's Compute runs it.
    auto* xray = new DefaultAlgorithmController(&m_registration.xrayRegistration(), "X-ray registration");
    xray->setObjectName("XRay2D3DRegistration");
    xray->init();
    layout()->addWidget(xray);
}
}    // namespace Revududu::CT
