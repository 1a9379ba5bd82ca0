/*
 * Exercises a table with one checkbox per row that sorts elements into named sets, and the
 * Properties it writes and reads. With two choices a checked row belongs to the first set, an
 * unchecked one to the second, and the header offers a default checkbox. The tests fill the rows
 * with setElements, change them by clicks or by configure, and read the outcome through
 * configuration or getSelections. The fixture counts the change signals, which tells a user's
 * click from a silent configure.
 */
#include "registration/ui/ListChoicesToSetsWidget.h"

#include "platform/core/Properties.h"
#include "registration/ui/CustomHeaderedTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::detail;

namespace
{
using Strings = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so the counter starts at zero. Qt needs a
// QApplication to exist before the widget member is constructed.
struct ListChoicesToSetsWidgetTest : testing::Test
{
    ListChoicesToSetsWidgetTest()
    {
        // The members declared below are already initialised when the constructor body runs, so
        // the widget can be connected here.
        widget.signalParametersChanged.connect([this] { ++changes; });
    }

    std::vector<bool> checked() const
    {
        std::vector<bool> states;
        for (const ListChoicesToSetsWidget::Row& row : widget.rows())
            states.push_back(row.checkbox->isChecked());
        return states;
    }
    // A missing parameter fails the test, while an empty list passes. That keeps "set not written"
    // apart from "set written without members".
    Strings listed(const Properties& properties, const std::string& name) const
    {
        Strings items;
        EXPECT_TRUE(properties.param(name, items)) << name;
        return items;
    }

    // The order matters: the first name is the set of the checked rows.
    ListChoicesToSetsWidget widget{{"selected", "not_selected"}, nullptr};
    int changes = 0;
};
}    // namespace

TEST_F(ListChoicesToSetsWidgetTest, ConfigurationListsEachSetInByteOrder)
{
    // Given out of order on purpose: configuration has to list L1 before L2, while the table keeps
    // the given order and shows L2's description in row 0.
    widget.setElements({"L2", "L1"}, {"second lumbar", "first lumbar"});
    for (const ListChoicesToSetsWidget::Row& row : widget.rows())
        row.checkbox->setChecked(true);
    Properties properties;
    widget.configuration(&properties);
    EXPECT_EQ(listed(properties, "selected"), (Strings{"L1", "L2"}));
    // A set without members is still written, as an empty list.
    EXPECT_EQ(listed(properties, "not_selected"), Strings{});
    EXPECT_TRUE(properties.hasParam("default"));

    EXPECT_EQ(widget.table().item(0, 0)->text(), "second lumbar");
    EXPECT_EQ(widget.table().item(0, 0)->toolTip(), "L2");
}

TEST_F(ListChoicesToSetsWidgetTest, ConfigureSetsListedRowsAndTheRestToTheDefault)
{
    widget.setElements({"L1", "L2", "L3"}, {"L1", "L2", "L3"});
    Properties properties;
    // L1 and L2 are listed and follow their lists. L3 is in neither, so it takes the default and
    // ends checked.
    properties.setParam("default", true);
    properties.setParam("selected", Strings{"L1"});
    properties.setParam("not_selected", Strings{"L2"});
    widget.configure(&properties);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(widget.defaultCheckbox()->isChecked());

    // Configuring from empty properties must not leave the earlier state behind, either in the
    // rows or in the default.
    const Properties empty;
    widget.configure(&empty);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, false})) << "without \"default\" all end unchecked";
    EXPECT_FALSE(widget.defaultCheckbox()->isChecked());
    EXPECT_EQ(changes, 0) << "configure announces nothing";
}

TEST_F(ListChoicesToSetsWidgetTest, EachClickAnnouncesOneChange)
{
    widget.setElements({"L1", "L2", "T12"}, {"L1", "L2", "T12"});
    // One click on the default checks three rows, yet listeners hear of it once and not once per
    // row.
    widget.defaultCheckbox()->click();
    EXPECT_EQ(checked(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(changes, 1);

    // Row 1 is L2, checked by the default before, so this click moves it to the second set.
    widget.rows()[1].checkbox->click();
    EXPECT_EQ(changes, 2);
    Properties properties;
    widget.configuration(&properties);
    EXPECT_EQ(listed(properties, "selected"), (Strings{"L1", "T12"}));
    EXPECT_EQ(listed(properties, "not_selected"), (Strings{"L2"}));
}

TEST_F(ListChoicesToSetsWidgetTest, TheHeaderNamesTheColumnsAndHoldsTheDefault)
{
    const CustomTableHeader& header = widget.table().header();
    EXPECT_EQ(header.itemWidget(0)->findChild<QLabel*>()->text(), "Structure");
    EXPECT_EQ(header.itemWidget(1)->findChild<QLabel*>()->text(), "Default");
    // Compares pointers: the checkbox in the header has to be the very one that the accessor hands
    // out.
    EXPECT_EQ(header.itemWidget(1)->findChild<QCheckBox*>(), widget.defaultCheckbox());
}

TEST_F(ListChoicesToSetsWidgetTest, ThreeChoicesHaveNoDefaultAndTheThirdStaysEmpty)
{
    ListChoicesToSetsWidget three({"a", "b", "c"}, nullptr);
    EXPECT_EQ(three.defaultCheckbox(), nullptr);
    three.setElements({"x", "y"}, {"x", "y"});
    // x is checked and goes to "a", y is unchecked and goes to "b". A checkbox has two states, so
    // nothing can reach "c".
    three.rows()[0].checkbox->setChecked(true);
    Properties properties;
    three.configuration(&properties);
    EXPECT_FALSE(properties.hasParam("default"));
    Strings a, b, c;
    // "c" must be present all the same, as an empty list.
    ASSERT_TRUE(properties.param("a", a) && properties.param("b", b) && properties.param("c", c));
    EXPECT_EQ(a, Strings{"x"});
    EXPECT_EQ(b, Strings{"y"});
    EXPECT_EQ(c, Strings{});
}

TEST_F(ListChoicesToSetsWidgetTest, CallerMistakesReadNothingPastTheLists)
{
    ListChoicesToSetsWidget single({"only"}, nullptr);
    // Three elements but one description: rows 1 and 2 fall back to the element's own name.
    single.setElements({"x", "y", "z"}, {"ex"});
    EXPECT_EQ(single.rows()[1].description, "y") << "a missing description shows the element";
    EXPECT_EQ(single.table().item(2, 0)->text(), "z");
    single.rows()[0].checkbox->setChecked(true);
    // y and z are unchecked and there is no second set, so they are missing from the map.
    EXPECT_EQ(single.getSelections(), (std::map<std::string, std::string>{{"x", "only"}}))
        << "with a single choice, unchecked rows go to no set";
}
