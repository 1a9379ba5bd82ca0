/*
 * Checks the dialog that edits an optimizer's steps and evaluation limit. Its boxes start from the
 * given optimizer, the run button emits a signal, and createOptimizer makes a new optimizer from
 * the edited values, with or without the problem to solve.
 */
#include "platform/optimization/Optimizer.h"
#include "platform/ui/OptimizationDialog.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Revududu;

TEST(OptimizationDialogTest, RunEmitsAndNewOptimizersTakeTheEditedSettings)
{
    auto original = std::make_shared<Optimizer>();
    original->setProblem(2, [](const std::vector<double>& x) { return (x[0] - 1) * (x[0] - 1) + x[1] * x[1]; });
    original->setInitialStep(2.5);
    original->setText("Fitting");

    OptimizationDialog dialog(original);
    EXPECT_EQ(dialog.initialStepBox()->value(), 2.5);
    EXPECT_EQ(dialog.maxEvaluationsBox()->value(), original->maxEvaluations());

    QSignalSpy runs(&dialog, &OptimizationDialog::run);
    QTest::mouseClick(dialog.runButton(), Qt::LeftButton);
    EXPECT_EQ(runs.count(), 1);

    dialog.initialStepBox()->setValue(0.25);
    // A QDoubleSpinBox rounds to its number of decimals, so the box needs at least five for 1e-5
    // to come back.
    dialog.finalStepBox()->setValue(1e-5);
    dialog.maxEvaluationsBox()->setValue(50);
    const std::shared_ptr<Optimizer> made = dialog.createOptimizer(true);
    ASSERT_NE(made, original);
    EXPECT_EQ(made->initialStep(), 0.25);
    EXPECT_EQ(made->finalStep(), 1e-5);
    EXPECT_EQ(made->maxEvaluations(), 50);
    EXPECT_EQ(made->text(), "Fitting");
    EXPECT_EQ(original->initialStep(), 2.5) << "the dialog's optimizer is left as it was";
    std::vector<double> x = {0.0, 0.0};
    // Reaching the minimum at (1, 0) shows that the cost function was taken over along with the
    // settings.
    made->run(x);
    EXPECT_NEAR(x[0], 1.0, 1e-3);

    const std::shared_ptr<Optimizer> bare = dialog.createOptimizer(false);
    EXPECT_FALSE(bare->hasCostFunction());
    EXPECT_EQ(bare->initialStep(), 0.25);
}
