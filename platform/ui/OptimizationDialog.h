#pragma once

#include <QDialog>

#include <memory>

class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

namespace Revududu
{
class Optimizer;

/// The host's dialog over an optimizer's settings: the initial and final trust-region radius
/// and the evaluation cap, and a "Run" button that emits run(). It keeps (shares) the
/// optimizer it was made with and never runs it: the caller runs what createOptimizer() makes.
class OptimizationDialog : public QDialog
{
    Q_OBJECT

public:
    /// The fields start at the optimizer's settings (the Optimizer defaults when null).
    explicit OptimizationDialog(std::shared_ptr<Optimizer> optimizer, QWidget* parent = nullptr);
    ~OptimizationDialog() override;

    /// A new optimizer with the dialog's current settings. With `keepProblem` it also takes
    /// the problem (dimension, cost function), progress, text and options of the optimizer
    /// the dialog was made with; without, it starts from the Optimizer defaults.
    std::shared_ptr<Optimizer> createOptimizer(bool keepProblem) const;

    const std::shared_ptr<Optimizer>& optimizer() const { return m_optimizer; }
    QPushButton* runButton() const { return m_runButton; }
    QDoubleSpinBox* initialStepBox() const { return m_initialStep; }
    QDoubleSpinBox* finalStepBox() const { return m_finalStep; }
    QSpinBox* maxEvaluationsBox() const { return m_maxEvaluations; }

signals:
    void run();

private:
    std::shared_ptr<Optimizer> m_optimizer;
    QDoubleSpinBox* m_initialStep;
    QDoubleSpinBox* m_finalStep;
    QSpinBox* m_maxEvaluations;
    QPushButton* m_runButton;
};
}    // namespace Revududu
