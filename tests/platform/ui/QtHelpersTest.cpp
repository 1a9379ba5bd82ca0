/*
 * Exercises Qt helpers on live widgets: icons built by name, an interface scale kept between
 * calls, and group boxes whose check mark shows or hides their content.
 */
#include "platform/ui/QtHelpers.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

using namespace Revududu;

TEST(QtHelpersTest, TheEditorsIconsDifferInColour)
{
    std::set<QRgb> colours;
    for (const char* name : {"IconDataVisible.png", "IconDataHidden2.png", "IconClose.png"})
    {
        const QIcon icon = QtHelpers::generateMultiSizeIcon(name);
        const QImage image = icon.pixmap(QSize(24, 24)).toImage();
        ASSERT_EQ(image.size(), QSize(24, 24)) << name;
        // Beside the letter, inside the disc.
        colours.insert(image.pixel(5, 12));
    }
    // A set drops equal values, so three entries mean that no two icons share the sampled colour.
    EXPECT_EQ(colours.size(), 3u);
}

TEST(QtHelpersTest, InterfaceScalingIsOneUntilSet)
{
    EXPECT_EQ(QtHelpers::customUiScaling(), 1.0);
    QtHelpers::setCustomUiScaling(1.5);
    EXPECT_EQ(QtHelpers::customUiScaling(), 1.5);
    // The scale persists between calls, so 1.0 is put back for the code that runs next.
    QtHelpers::setCustomUiScaling(1.0);
    EXPECT_EQ(QtHelpers::devicePixelRatio(), 1.0) << "the offscreen screen";
}

TEST(QtHelpersTest, AnExpandableBoxHidesItsContentWhileUncheckedAlsoContentAddedThen)
{
    QGroupBox box("Box");
    QtHelpers::makeExpandable(&box);
    EXPECT_TRUE(box.isCheckable());
    EXPECT_TRUE(box.isChecked());
    auto* layout = new QVBoxLayout(&box);
    auto* first = new QLabel("first");
    layout->addWidget(first);
    box.show();
    EXPECT_TRUE(first->isVisible());

    box.setChecked(false);
    EXPECT_FALSE(first->isVisible());
    auto* later = new QLabel("later");
    layout->addWidget(later);
    // Qt shows a widget added to a visible parent's layout through a queued call; without handling
    // events here, the label would count as hidden even if the box had ignored it.
    QApplication::processEvents();
    EXPECT_FALSE(later->isVisible());

    box.setChecked(true);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(later->isVisible());
}
