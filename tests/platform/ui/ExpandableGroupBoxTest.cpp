/*
 * Checks a titled panel that folds its content away, owns that content, shows added actions as
 * header buttons and, as a floating sub-window, can be dragged and resized. The title button is
 * both fold toggle and drag handle, so a drag on it must not count as a click. FloatingPanel sets
 * up such a sub-window for the last two tests and can play a drag event by event.
 */
#include "platform/ui/ExpandableGroupBox.h"

#include "platform/ui/QtHelpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSizeGrip>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;

TEST(ExpandableGroupBoxTest, FoldsItsContentAwayAndAnnouncesEachChange)
{
    ExpandableGroupBox box;
    std::vector<bool> announced;
    QObject::connect(&box, &ExpandableGroupBox::expansionChanged, [&announced](bool on) { announced.push_back(on); });
    box.setTitle("Panel");
    auto* content = new QLabel("content");
    box.setWidget(content);
    // isVisible is true only once the parents are shown as well, so the box is shown before the
    // content is checked.
    box.show();
    EXPECT_EQ(box.widget(), content);
    EXPECT_EQ(content->parentWidget(), &box);
    EXPECT_TRUE(content->isVisible());

    box.setExpanded(false);
    // Repeating the state changes nothing and must announce nothing: the list ends as false, true,
    // not false, false, true.
    box.setExpanded(false);
    EXPECT_FALSE(content->isVisible());
    box.findChild<QToolButton*>("ExpandableGroupBoxToggle")->click();
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(announced, (std::vector<bool>{false, true}));
    EXPECT_EQ(box.title(), "Panel");

    // A QPointer turns null when its object is deleted. No event loop runs before the check, so
    // the old content has to be deleted at once.
    QPointer<QLabel> replaced = content;
    box.setWidget(new QLabel("other"));
    EXPECT_TRUE(replaced.isNull()) << "the panel owns its content";
}

TEST(ExpandableGroupBoxTest, ActionsAreHeaderButtonsMarkedForStyling)
{
    ExpandableGroupBox box;
    QAction close(QtHelpers::generateMultiSizeIcon("IconClose.png"), "Close");
    int triggered = 0;
    QObject::connect(&close, &QAction::triggered, [&triggered] { ++triggered; });
    box.addAction(&close);
    const QList<QToolButton*> buttons = box.findChildren<QToolButton*>();
    // The fold toggle and the button made for the action.
    ASSERT_EQ(buttons.size(), 2);
    for (const QToolButton* button : buttons)
        EXPECT_TRUE(button->property("ExpandableGroupBoxButton").toBool());
    // Picks the button by its action, so the test does not depend on the order of the children.
    QToolButton* action = buttons[0]->defaultAction() == &close ? buttons[0] : buttons[1];
    action->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(close.icon().availableSizes().isEmpty());
}

namespace
{
/// A floating panel as the editors make them: a frameless sub-window that stays on top.
struct FloatingPanel
{
    FloatingPanel()
    {
        box.setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        box.setTitle("Inspect");
        box.setWidget(new QLabel("content"));
        box.move(100, 100);
        box.show();
    }

    /// Presses the title, moves by `by` with the button held, releases.
    void dragTitle(QPoint by)
    {
        auto* title = box.findChild<QToolButton*>("ExpandableGroupBoxToggle");
        const QPoint start = title->rect().center();
        // Kept in screen coordinates, because positions local to the title shift as soon as the
        // panel moves.
        const QPoint startOnScreen = title->mapToGlobal(start);
        QTest::mousePress(title, Qt::LeftButton, {}, start);
        // The pointer moves on the screen; the title moves under it as the panel follows.
        for (int step = 1; step <= 2; ++step)
        {
            // Half way first, then all the way: for (40, 25) the second step gives (80, 50) / 2 =
            // (40, 25), so the drag ends exactly at the offset.
            const QPoint onScreen = startOnScreen + by * step / 2;
            // A move is caused by no button, hence NoButton, while the held left button goes into
            // the button state. The local position is worked out anew in each step, after
            // sendEvent has let the panel follow.
            QMouseEvent move(QEvent::MouseMove, title->mapFromGlobal(onScreen), onScreen, Qt::NoButton, Qt::LeftButton,
                             {});
            QApplication::sendEvent(title, &move);
        }
        QTest::mouseRelease(title, Qt::LeftButton, {}, title->mapFromGlobal(startOnScreen + by));
    }

    ExpandableGroupBox box;
};
}    // namespace

TEST(ExpandableGroupBoxTest, AFloatingPanelMovesByItsTitleOnlyWhenDraggable)
{
    FloatingPanel panel;
    panel.dragTitle(QPoint(40, 25));
    EXPECT_EQ(panel.box.pos(), QPoint(100, 100));

    panel.box.setDraggable(true);
    panel.dragTitle(QPoint(40, 25));
    // From the start at (100, 100) the offset (40, 25) leads to (140, 125).
    EXPECT_EQ(panel.box.pos(), QPoint(140, 125));
    EXPECT_TRUE(panel.box.isExpanded()) << "a drag is no click on the title";

    QTest::mouseClick(panel.box.findChild<QToolButton*>("ExpandableGroupBoxToggle"), Qt::LeftButton);
    EXPECT_FALSE(panel.box.isExpanded()) << "a click still folds the panel";
    EXPECT_EQ(panel.box.pos(), QPoint(140, 125));
}

TEST(ExpandableGroupBoxTest, AResizablePanelHasASizeGripBelowItsContent)
{
    FloatingPanel panel;
    auto* grip = panel.box.findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    // The grip exists from the start and is only shown or hidden, so the pointer found here serves
    // for the whole test.
    EXPECT_FALSE(grip->isVisible());

    panel.box.setResizable(true);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_GE(grip->geometry().top(), panel.box.widget()->geometry().bottom());

    panel.box.setResizable(false);
    EXPECT_FALSE(grip->isVisible());
}
