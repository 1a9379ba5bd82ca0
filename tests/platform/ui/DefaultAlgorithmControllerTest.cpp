/*
 * Checks how a controller turns an algorithm into a panel and carries data between the two. After
 * init the panel has a compute button, a button for the registered action and the parameter
 * editors. Finished edits reach the algorithm through configure, and the editors then show what it
 * kept. A compute click runs the algorithm, sets the status label and passes the output through
 * postprocessOutput to the receiver, which has to be set beforehand.
 */
#include "platform/ui/DefaultAlgorithmController.h"

#include "platform/core/Parameter.h"
#include "platform/algo/Algorithm.h"
#include "platform/data/DataList.h"
#include "platform/ui/PropertiesWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
struct OutputElement : Data
{
    using Data::Data;
    DataKind kind() const override { return DataKind::Any; }
};

/// Produces `count` elements per compute; refuses a negative count; offers one action.
struct Producer : Algorithm
{
    // The first name becomes the button's object name, by which the tests find it; the second is
    // its text.
    Producer() { registerAction<Producer>("bump", "Bump", &Producer::bump); }
    void compute() override
    {
        for (int i = 0; i < count.value(); ++i)
            output.add(std::make_unique<OutputElement>("out" + std::to_string(i)));
        // A count of 0 adds nothing and ends in Error, which gives the tests a failing compute
        // without a refused value.
        setStatus(count.value() > 0 ? Success : Error);
    }
    OwningDataList takeOutput() override { return std::move(output); }
    void configure(const Properties* properties) override
    {
        // The base call applies the new value at once, so the old one is saved first: with 5 held
        // and -1 given, the count ends at 5.
        const int before = count.value();
        Algorithm::configure(properties);
        if (count.value() < 0)
            count.setValue(before);
    }
    Status bump()
    {
        count.setValue(count.value() + 1);
        return Success;
    }

    Parameter<int> count{"count", 2, this};
    OwningDataList output;
};

/// Keeps only the first output element.
struct FirstOnly : DefaultAlgorithmController
{
    using DefaultAlgorithmController::DefaultAlgorithmController;
    OwningDataList postprocessOutput(OwningDataList output) override
    {
        OwningDataList kept;
        // take(0) needs an element to hand over, hence the check. The elements not taken go away
        // with the by-value parameter.
        if (!output.empty())
            kept.add(output.take(0));
        return kept;
    }
};

QLineEdit* countEditor(DefaultAlgorithmController& controller)
{
    return qobject_cast<QLineEdit*>(controller.findChild<PropertiesWidget*>()->editor("count"));
}
}    // namespace

TEST(DefaultAlgorithmControllerTest, PanelOffersComputeTheActionsAndTheParameters)
{
    Producer algorithm;
    DefaultAlgorithmController controller(&algorithm, "Produce", false, true);
    controller.init();
    // A second init must not build the panel again: the two buttons counted next are compute and
    // bump.
    controller.init();
    EXPECT_EQ(controller.findChildren<QPushButton*>().size(), 2);
    ASSERT_NE(controller.findChild<QPushButton*>("compute"), nullptr);
    EXPECT_EQ(controller.findChild<QPushButton*>("bump")->text(), "Bump");
    EXPECT_EQ(countEditor(controller)->text(), "2");
    // The controller's own layout() hides the one of QWidget, so the cast reaches the base
    // version; both have to give the same object.
    EXPECT_EQ(static_cast<QWidget&>(controller).layout(), static_cast<QLayout*>(controller.layout()));
    EXPECT_EQ(controller.supportedLocations(),
              (std::vector<Controller::Location>{Controller::MainPanel, Controller::SidePanel,
                                                 Controller::FloatingWindow}));
    controller.onSelectedDataChanged(DataList{});

    // The action changes the count from 2 to 3 inside the algorithm, not through the editor, so
    // the panel has to read it back.
    controller.findChild<QPushButton*>("bump")->click();
    EXPECT_EQ(algorithm.count.value(), 3);
    EXPECT_EQ(countEditor(controller)->text(), "3") << "the editor follows the algorithm";
}

TEST(DefaultAlgorithmControllerTest, EditsReachTheAlgorithmAndRefusedValuesRevert)
{
    Producer algorithm;
    DefaultAlgorithmController controller(&algorithm);
    controller.init();
    QLineEdit* editor = countEditor(controller);
    editor->setText("5");
    // QLineEdit::setText does not emit editingFinished, so the signal that commits an edit is sent
    // by hand.
    emit editor->editingFinished();
    EXPECT_EQ(algorithm.count.value(), 5);
    editor->setText("-1");
    emit editor->editingFinished();
    EXPECT_EQ(algorithm.count.value(), 5);
    // Looked up again, so the check also holds if the refresh replaced the editor.
    EXPECT_EQ(countEditor(controller)->text(), "5");
}

TEST(DefaultAlgorithmControllerTest, ComputeHandsThePostprocessedOutputToTheHost)
{
    struct Case
    {
        int count;
        bool closesAfterCompute;
        std::vector<std::string> received;
        int closeRequests;
        QString status;
    };
    // The last case asks to close after compute but fails: the panel then stays open, and the
    // receiver gets no elements.
    const Case cases[] = {
        {2, false, {"out0", "out1"}, 0, "Compute: done"},
        {2, true, {"out0", "out1"}, 1, "Compute: done"},
        {0, true, {}, 0, "Compute: failed (status 1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        Producer algorithm;
        algorithm.count.setValue(c.count);
        DefaultAlgorithmController controller(&algorithm, "", false, c.closesAfterCompute);
        controller.init();
        std::vector<std::string> received;
        controller.setOutputReceiver([&received](OwningDataList output) {
            for (std::size_t i = 0; i < output.size(); ++i)
                received.push_back(output[i]->name());
        });
        int closeRequests = 0;
        controller.signalCloseRequested.connect([&closeRequests] { ++closeRequests; });

        controller.findChild<QPushButton*>("compute")->click();
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(closeRequests, c.closeRequests);
        EXPECT_EQ(controller.findChild<QLabel*>("status")->text(), c.status);
    }

    Producer algorithm;
    FirstOnly controller(&algorithm);
    controller.init();
    std::size_t received = 0;
    controller.setOutputReceiver([&received](OwningDataList output) { received = output.size(); });
    // The default count of 2 produces two elements, so a received size of 1 shows that the
    // override sat between compute and receiver.
    controller.onCompute();
    EXPECT_EQ(received, 1u);
}
