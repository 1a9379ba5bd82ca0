/*
 * Extends the default panel with a replaceable embedded 2D/3D panel and a check box for manual
 * optimisation. The registration's algorithm-changed signal drives embed2D3DController(), which
 * swaps the embedded panel, while the check box opens a dialog whose run signal leads to
 * runManually().
 */
#include "projection/ui/ASC2D3DRegistrationController.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/ui/Mesh2D3DRegistrationController.h"
#include "platform/optimization/Optimizer.h"
#include "platform/optimization/ParameterOptimization.h"
#include "platform/ui/DefaultControllerDecorator.h"
#include "platform/ui/MainWindowBase.h"
#include "platform/ui/OptimizationDialog.h"
#include "projection/ASC2D3DRegistration.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace Revududu
{
ASC2D3DRegistrationController::ASC2D3DRegistrationController(ASC2D3DRegistration& registration)
    : DefaultAlgorithmController(&registration, "", true, false)
    , m_registration(registration)
{
}

// The dialog goes first, then the embedded panel (both declared after the rest).
ASC2D3DRegistrationController::~ASC2D3DRegistrationController() = default;

void ASC2D3DRegistrationController::init()
{
    DefaultAlgorithmController::init();
    // A repeated init() stops here; otherwise the signal would be connected twice and a second
    // check box added.
    if (m_initialised)
        return;
    m_initialised = true;
    m_registration.signal2D3DAlgorithmChanged.connect(this, [this] { embed2D3DController(); });
    // The registration normally made its 2D/3D algorithm while it was constructed, before this
    // panel existed.
    if (m_registration.registration2D3D())
        m_registration.signal2D3DAlgorithmChanged.emitSignal();

    auto* box = new QCheckBox("Manual optimization");
    connect(box, &QAbstractButton::clicked, this, &ASC2D3DRegistrationController::toggleManualOptimization);
    layout()->addWidget(box, 0, Qt::Alignment());
}

void ASC2D3DRegistrationController::embed2D3DController()
{
    std::unique_ptr<AlgorithmController> made(
        FactoryRegistry::get().createAlgorithmController(m_registration.registration2D3D()));
    // The cast settles ownership. When it succeeds, both pointers hold the same object until the
    // first one lets go; when it fails, the first one still owns the panel and deletes it on
    // return.
    std::unique_ptr<CT::Mesh2D3DRegistrationController> embedded(
        dynamic_cast<CT::Mesh2D3DRegistrationController*>(made.get()));
    if (embedded)
        made.release();
    // The window must not show the previous panel once it is gone.
    if (MainWindowBase* window = mainWindow())
        window->showAlgorithmController(embedded.get());
    m_embedded = std::move(embedded);
    if (!m_embedded)
        return;
    if (auto* frame = dynamic_cast<DefaultControllerDecorator*>(m_embedded->getDecorator()))
    {
        frame->setResizable(false);
        frame->setExpanded(false);
    }
}

void ASC2D3DRegistrationController::toggleManualOptimization(bool ticked)
{
    if (m_dialog)
    {
        m_dialog->setVisible(ticked);
        return;
    }
    // With nothing to optimise yet, the box stays ticked without a dialog, and the user has to
    // untick and tick it again for another try.
    if (!ticked || !m_registration.registration2D3D() || !m_registration.optimizer())
        return;
    m_dialog = std::make_unique<OptimizationDialog>(m_registration.optimizer(), this);
    m_dialog->show();
    connect(m_dialog.get(), &OptimizationDialog::run, this, &ASC2D3DRegistrationController::runManually);
}

void ASC2D3DRegistrationController::runManually()
{
    // The dialog exists whenever this runs, because the slot is connected only to that dialog's
    // own run signal.
    const std::shared_ptr<Optimizer> optimizer = m_dialog->createOptimizer(true);
    optimizer->setProgress(m_registration.progress());
    optimizer->setText("Optimizing manually");
    optimizer->setLogResults(true);
    // The registration keeps it: later computes run with these settings too.
    m_registration.setOptimizer(optimizer);
    // The order matters: the new optimizer is already set on the registration when its preparation
    // step runs, and the parameter buffer is fetched only after that step.
    m_registration.beforeOptimization();
    optimizer->run(m_registration.optimizationProblem()->paramBuffer());
    m_registration.afterOptimization();
}
}    // namespace Revududu
