/*
 * Checks the controller of a reading or writing algorithm, once per mode: the compute button is
 * labelled by the mode, and a location typed into the editor reaches the algorithm before compute
 * runs.
 */
#include "platform/ui/IoController.h"

#include "platform/algo/IoAlgorithm.h"
#include "platform/ui/PropertiesWidget.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
struct Io : IoAlgorithm
{
    using IoAlgorithm::IoAlgorithm;
    // Succeeds only with a location set, so the Success expected at the end depends on the edit
    // having arrived.
    void compute() override { setStatus(location().empty() ? Error : Success); }
};
}    // namespace

TEST(IoControllerTest, ButtonNamesTheModeAndTheEditorSetsTheLocation)
{
    for (auto mode : {IoAlgorithm::IoMode::Read, IoAlgorithm::IoMode::Write})
    {
        Io algorithm(mode, IoAlgorithm::FileLocation);
        IoController controller(&algorithm);
        controller.init();
        EXPECT_EQ(controller.ioAlgorithm(), &algorithm);
        // Only the text depends on the mode; the button is found under the name "compute" in both.
        EXPECT_EQ(controller.findChild<QPushButton*>("compute")->text(),
                  mode == IoAlgorithm::IoMode::Read ? "Load" : "Save");

        auto* location = qobject_cast<QLineEdit*>(controller.findChild<PropertiesWidget*>()->editor("location"));
        ASSERT_NE(location, nullptr);
        location->setText("/data/a.zip");
        emit location->editingFinished();
        EXPECT_EQ(algorithm.location(), "/data/a.zip");
        controller.onCompute();
        EXPECT_EQ(algorithm.status(), Algorithm::Success);
    }
}
