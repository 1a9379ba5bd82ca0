#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

#include <memory>

namespace Revududu
{
class ASC2D3DRegistration;
class OptimizationDialog;

namespace CT
{
class Mesh2D3DRegistrationController;
}    // namespace CT

/// The panel of the 2D/3D registration: the host's default panel (Compute and the action
/// "Reset current structure"), resizable and left open after a compute, with two additions:
/// - the CT library's own panel of the registration's 2D/3D algorithm, made anew whenever the
///   registration makes a new 2D/3D algorithm and handed to the main window, shown folded;
/// - a check box "Manual optimization" that shows the host's optimisation dialog over the
///   registration's optimizer (made the first time it is ticked while the registration has a
///   2D/3D algorithm and an optimizer, then only shown and hidden); each Run of the dialog
///   optimises the current structure once with the dialog's settings, which the registration
///   keeps for later computes.
///
/// It refers to the registration and does not own it; it owns the embedded panel and the
/// dialog. Runs on the user-interface thread; a manual run blocks it.
class ASC2D3DRegistrationController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit ASC2D3DRegistrationController(ASC2D3DRegistration& registration);
    ~ASC2D3DRegistrationController() override;

    void init() override;

    /// The CT library's panel of the registration's 2D/3D algorithm, or null.
    CT::Mesh2D3DRegistrationController* embeddedController() const { return m_embedded.get(); }
    /// Null until "Manual optimization" was first ticked with something to optimise.
    OptimizationDialog* optimizationDialog() const { return m_dialog.get(); }

private:
    void embed2D3DController();
    void toggleManualOptimization(bool ticked);
    void runManually();

    ASC2D3DRegistration& m_registration;
    bool m_initialised = false;
    std::unique_ptr<CT::Mesh2D3DRegistrationController> m_embedded;
    std::unique_ptr<OptimizationDialog> m_dialog;
};
}    // namespace Revududu
