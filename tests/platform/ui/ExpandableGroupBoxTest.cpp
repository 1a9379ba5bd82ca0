#include "platform/ui/ExpandableGroupBox.h"

#include "platform/ui/QtHelpers.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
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
    box.show();
    EXPECT_EQ(box.widget(), content);
    EXPECT_EQ(content->parentWidget(), &box);
    EXPECT_TRUE(content->isVisible());

    box.setExpanded(false);
    box.setExpanded(false);
    EXPECT_FALSE(content->isVisible());
    box.findChild<QToolButton*>("ExpandableGroupBoxToggle")->click();
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(announced, (std::vector<bool>{false, true}));
    EXPECT_EQ(box.title(), "Panel");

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
    ASSERT_EQ(buttons.size(), 2);
    for (const QToolButton* button : buttons)
        EXPECT_TRUE(button->property("ExpandableGroupBoxButton").toBool());
    QToolButton* action = buttons[0]->defaultAction() == &close ? buttons[0] : buttons[1];
    action->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(close.icon().availableSizes().isEmpty());
}
