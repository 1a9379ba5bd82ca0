/*
 * Words the default panel's Compute button after the algorithm's mode. The base init() must run
 * first, as it creates the button that is then looked up by its object name.
 */
#include "platform/ui/IoController.h"

#include "platform/algo/IoAlgorithm.h"

#include <QPushButton>

namespace Revududu
{
IoController::IoController(IoAlgorithm* algorithm, bool resizable, bool closesAfterCompute, QWidget* parent)
    : DefaultAlgorithmController(algorithm, "", resizable, closesAfterCompute, parent)
    , m_ioAlgorithm(algorithm)
{
}

IoController::~IoController() = default;

void IoController::init()
{
    DefaultAlgorithmController::init();
    if (!m_ioAlgorithm)
        return;
    // May find nothing: after omitComputeButton() the base adds no Compute button.
    if (auto* compute = findChild<QPushButton*>("compute"))
        compute->setText(m_ioAlgorithm->ioMode() == IoAlgorithm::IoMode::Read ? tr("Load") : tr("Save"));
}
}    // namespace Revududu
