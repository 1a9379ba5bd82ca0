/*
 * Checks where CustomHeaderedTable puts the widgets in its header sections and which events place
 * them again. ShownTable builds a visible table with one widget per section. Its displaceAll()
 * moves them to a marker rectangle, so that after a resize, move or scroll placedAgain() tells
 * which were touched and expected() tells where they belong.
 */
#include "registration/ui/CustomHeaderedTable.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu::detail;

namespace
{
/// A table of `columns` columns and 50 rows, 300 x 200 pixels, header 30 high, with a widget in
/// every header section, shown.
struct ShownTable
{
    explicit ShownTable(int columns, int sectionWidth = 100)
    {
        table.setColumnCount(columns);
        table.setRowCount(50);
        table.resize(300, 200);
        table.header().setFixedHeight(30);
        for (int section = 0; section < columns; ++section)
        {
            // The table takes the widget into its header, which becomes its parent, so the vector
            // holds plain pointers and deletes nothing.
            widgets.push_back(new QWidget);
            table.setHorizontalHeaderItemWidget(section, widgets.back());
            table.header().resizeSection(section, sectionWidth);
        }
        table.show();
        // Handles the pending show and layout events, so that the tests start from settled
        // geometry.
        QApplication::processEvents();
    }

    /// Moves every header widget away, so that a later placement shows.
    void displaceAll()
    {
        for (QWidget* widget : widgets)
            widget->setGeometry(away);
    }
    std::vector<bool> placedAgain() const
    {
        std::vector<bool> placed;
        // Any geometry other than the marker counts, even a wrong one; the tests compare with
        // expected() for the exact place.
        for (QWidget* widget : widgets)
            placed.push_back(widget->geometry() != away);
        return placed;
    }
    QRect expected(int section) const
    {
        const CustomTableHeader& header = table.header();
        // Follows the default margins: a section 100 wide at 0 in a header 30 high gives x 2, y 2,
        // width 95 and height 25. The viewport position includes the sideways scroll.
        return QRect(header.sectionViewportPosition(section) + 2, 2, header.sectionSize(section) - 5,
                     header.height() - 5);
    }

    const QRect away{1000, 1000, 7, 7};
    CustomHeaderedTable table{nullptr};
    std::vector<QWidget*> widgets;
};
}    // namespace

TEST(CustomHeaderedTableTest, PlacesEachWidgetInsideItsSectionByItsMargins)
{
    ShownTable shown(3);
    EXPECT_EQ(shown.widgets[0]->geometry(), QRect(2, 2, 95, 25));
    EXPECT_EQ(shown.widgets[0]->parentWidget(), &shown.table.header());
    EXPECT_TRUE(shown.widgets[0]->isVisible());

    CustomTableHeader& header = shown.table.header();
    header.setFixedHeight(24);
    header.resizeSection(0, 40);
    shown.table.setHorizontalHeaderItemMargins(1, CustomTableHeader::Margins(5, 5, 0, 0));
    header.resizeSection(1, 80);
    // Section 0 is now 40 wide, so x is 40 + 5 = 45. The width is 80 - 5 - 5 - 1 = 69 and the
    // height 24 - 0 - 0 - 1 = 23.
    EXPECT_EQ(shown.widgets[1]->geometry(), QRect(45, 0, 69, 23));
}

TEST(CustomHeaderedTableTest, ShowingGivesSectionsWithoutAWidgetAnEmptyOne)
{
    CustomHeaderedTable table(nullptr);
    table.setColumnCount(3);
    auto* middle = new QWidget;
    table.setHorizontalHeaderItemWidget(1, middle);
    table.show();
    QApplication::processEvents();
    for (int section = 0; section < 3; ++section)
    {
        QWidget* widget = table.header().itemWidget(section);
        ASSERT_NE(widget, nullptr) << section;
        EXPECT_TRUE(widget->isVisible()) << section;
        EXPECT_EQ(widget->parentWidget(), &table.header());
    }
    EXPECT_EQ(table.header().itemWidget(1), middle);

    auto* late = new QWidget;
    // This replaces the empty widget that showing the table gave section 2. Qt keeps a child added
    // to a visible parent hidden until it is shown.
    table.setHorizontalHeaderItemWidget(2, late);
    EXPECT_FALSE(late->isVisible()) << "shown at the header's next show event only";
}

TEST(CustomHeaderedTableTest, ResizingPlacesTheSectionAndThoseToItsRightOnly)
{
    ShownTable shown(4);
    shown.displaceAll();
    shown.table.header().resizeSection(1, 130);
    // Sections 2 and 3 shift right by 30 and must follow, while section 0 keeps its place and its
    // marker.
    EXPECT_EQ(shown.placedAgain(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(shown.widgets[2]->geometry(), shown.expected(2));

    shown.displaceAll();
    shown.table.header().resizeSection(3, 60);
    EXPECT_EQ(shown.placedAgain(), (std::vector<bool>{false, false, false, true}));
}

TEST(CustomHeaderedTableTest, MovingPlacesFromTheSmallerVisualPositionOn)
{
    ShownTable shown(5, 50);
    shown.displaceAll();
    // The arguments are visual positions, while the widgets stay indexed by logical section.
    shown.table.header().moveSection(3, 1);
    // Visual order is now 0, 3, 1, 2, 4: every section from visual position 1 on is placed.
    EXPECT_EQ(shown.placedAgain(), (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(shown.widgets[3]->geometry(), shown.expected(3));
    // Section 3 now follows section 0, which is 50 wide, so x is 50 + 2.
    EXPECT_EQ(shown.widgets[3]->geometry().x(), 52);
}

TEST(CustomHeaderedTableTest, OnlyASidewaysScrollPlacesTheWidgetsAgain)
{
    // Six sections of 100 exceed the width of 300, so there is room to scroll sideways.
    ShownTable shown(6);
    shown.displaceAll();
    shown.table.verticalScrollBar()->setValue(10);
    EXPECT_EQ(shown.placedAgain(), std::vector<bool>(6, false));

    shown.table.horizontalScrollBar()->setValue(2);
    // Makes sure that the scroll really moved the sections; otherwise the checks below would prove
    // nothing about scrolling.
    ASSERT_NE(shown.table.header().sectionViewportPosition(0), 0);
    EXPECT_EQ(shown.placedAgain(), std::vector<bool>(6, true));
    for (int section = 0; section < 6; ++section)
        EXPECT_EQ(shown.widgets[std::size_t(section)]->geometry(), shown.expected(section)) << section;
}
