/*
 * Puts an optimizer's step sizes and evaluation cap into editable fields and makes new optimizers
 * from them. The optimizer given is read and copied but not written to, so edits show only in what
 * createOptimizer() returns.
 */
#include "platform/ui/OptimizationDialog.h"

#include "platform/optimization/Optimizer.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace Revududu
{
OptimizationDialog::OptimizationDialog(std::shared_ptr<Optimizer> optimizer, QWidget* parent)
    : QDialog(parent)
    , m_optimizer(std::move(optimizer))
    , m_initialStep(new QDoubleSpinBox(this))
    , m_finalStep(new QDoubleSpinBox(this))
    , m_maxEvaluations(new QSpinBox(this))
    , m_runButton(new QPushButton("Run", this))
{
    setWindowTitle("Optimization");
    const Optimizer defaults = m_optimizer ? *m_optimizer : Optimizer();
    // Decimals come before range and value because the box rounds both to them: with Qt's default
    // of 2, the minimum of 1e-4 would become 0.
    m_initialStep->setDecimals(4);
    m_initialStep->setRange(1e-4, 1e3);
    m_initialStep->setValue(defaults.initialStep());
    m_finalStep->setDecimals(6);
    m_finalStep->setRange(1e-6, 1e2);
    m_finalStep->setValue(defaults.finalStep());
    m_maxEvaluations->setRange(1, 1000000);
    m_maxEvaluations->setValue(defaults.maxEvaluations());

    auto* form = new QFormLayout(this);
    form->addRow("Initial step", m_initialStep);
    form->addRow("Final step", m_finalStep);
    form->addRow("Maximum evaluations", m_maxEvaluations);
    form->addRow(m_runButton);
    connect(m_runButton, &QPushButton::clicked, this, &OptimizationDialog::run);
}

OptimizationDialog::~OptimizationDialog() = default;

std::shared_ptr<Optimizer> OptimizationDialog::createOptimizer(bool keepProblem) const
{
    // With keepProblem but no optimizer there is nothing to copy, so a default one is made then
    // too. The setters below replace the copied settings with the fields' values.
    auto made = keepProblem && m_optimizer ? std::make_shared<Optimizer>(*m_optimizer) : std::make_shared<Optimizer>();
    made->setInitialStep(m_initialStep->value());
    made->setFinalStep(m_finalStep->value());
    made->setMaxEvaluations(m_maxEvaluations->value());
    return made;
}
}    // namespace Revududu
