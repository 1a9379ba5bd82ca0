/*
 * Checks that the window frames one algorithm controller at a time. Showing a controller builds
 * its content and gives it a decorator, and showing another one or null takes the former out
 * again. The window does not own the controllers, so it has to notice when a shown one is
 * destroyed.
 */
#include "platform/ui/MainWindowBase.h"

#include "platform/algo/Algorithm.h"
#include "platform/ui/DefaultAlgorithmController.h"
#include "platform/ui/DefaultControllerDecorator.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <memory>

using namespace Revududu;

namespace
{
struct IdleAlgorithm : Algorithm
{
    void compute() override {}
};
}    // namespace

TEST(MainWindowBaseTest, ShowsOneControllerInItsFrameAndForgetsItWhenItGoes)
{
    MainWindowBase window;
    IdleAlgorithm algorithm;
    auto first = std::make_unique<DefaultAlgorithmController>(&algorithm);
    DefaultAlgorithmController second(&algorithm);

    window.showAlgorithmController(first.get());
    EXPECT_EQ(window.shownAlgorithmController(), first.get());
    auto* frame = dynamic_cast<DefaultControllerDecorator*>(first->getDecorator());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isExpanded()) << "as the host frames any controller";
    // The test never calls init, so the content must come from showing the controller.
    EXPECT_NE(first->layout()->count(), 0) << "its content was built";

    window.showAlgorithmController(&second);
    EXPECT_EQ(first->getDecorator(), nullptr) << "the replaced controller leaves the frame";
    ASSERT_NE(second.getDecorator(), nullptr);

    window.showAlgorithmController(first.get());
    // Destroyed while shown: the window has to drop its pointer, or the next call would reach a
    // dead controller.
    first.reset();
    EXPECT_EQ(window.shownAlgorithmController(), nullptr);
    window.showAlgorithmController(nullptr);
    EXPECT_EQ(window.shownAlgorithmController(), nullptr);
    EXPECT_EQ(second.getDecorator(), nullptr);
}
