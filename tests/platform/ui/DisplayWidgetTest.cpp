/*
 * Checks a display that counts redraws and refreshes separately, and modal dialogs that are
 * answered by installed handlers instead of a blocking loop. ScopedModalAnswers objects nest by
 * lifetime: the innermost one answers and records what is shown, and its destruction puts the
 * outer one back in charge.
 */
#include "platform/ui/DisplayWidget.h"
#include "platform/ui/ModalDialogs.h"
#include "platform/ui/ScopedModalAnswers.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Revududu;

TEST(DisplayWidgetTest, CountsRedrawsAndRefreshesApart)
{
    DisplayWidget display;
    GUI::DisplayBase& base = display;
    display.update();
    display.update();
    base.refresh();
    EXPECT_EQ(display.updateCount(), 2);
    EXPECT_EQ(display.refreshCount(), 1);
}

TEST(ModalDialogsTest, InstalledAnswersReplaceTheModalLoopAndNest)
{
    QMessageBox box(QMessageBox::Warning, "Title", "Text", QMessageBox::NoButton);
    QPushButton* keep = box.addButton("Keep", QMessageBox::AcceptRole);
    box.addButton("Drop", QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    QMenu menu;
    menu.addAction("First");
    QAction* second = menu.addAction("Second");

    ScopedModalAnswers outer;
    outer.onMessageBox(ScopedModalAnswers::clickButton("Keep"));
    {
        ScopedModalAnswers inner;
        inner.onMenu(ScopedModalAnswers::chooseAction("Second"));
        EXPECT_EQ(ModalDialogs::exec(menu, QPoint(1, 2)), second);
        // A missing handler does not fall back to the outer object: the box yields null and is
        // recorded by inner, which is why outer counts only one box later.
        EXPECT_EQ(ModalDialogs::exec(box), nullptr) << "the innermost answers; it has no box handler";
        ASSERT_EQ(inner.boxes().size(), 1u);
        EXPECT_EQ(inner.menus(), std::vector<QStringList>{QStringList({"First", "Second"})});
    }
    // inner is gone here, so the outer handler answers and picks the button by its text.
    EXPECT_EQ(ModalDialogs::exec(box), keep);
    ASSERT_EQ(outer.boxes().size(), 1u);
    const ScopedModalAnswers::ShownBox& shown = outer.boxes()[0];
    EXPECT_EQ(shown.title, "Title");
    EXPECT_EQ(shown.text, "Text");
    EXPECT_EQ(shown.icon, int(QMessageBox::Warning));
    EXPECT_EQ(shown.defaultButton, "Keep");
    EXPECT_TRUE(shown.buttons.contains("Keep") && shown.buttons.contains("Drop"));
    EXPECT_EQ(ModalDialogs::exec(menu, QPoint()), nullptr) << "no menu handler: no action";
}
