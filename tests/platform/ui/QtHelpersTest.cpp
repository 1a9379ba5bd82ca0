#include "platform/ui/QtHelpers.h"

#include <QImage>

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
    EXPECT_EQ(colours.size(), 3u);
}

TEST(QtHelpersTest, InterfaceScalingIsOneUntilSet)
{
    EXPECT_EQ(QtHelpers::customUiScaling(), 1.0);
    QtHelpers::setCustomUiScaling(1.5);
    EXPECT_EQ(QtHelpers::customUiScaling(), 1.5);
    QtHelpers::setCustomUiScaling(1.0);
    EXPECT_EQ(QtHelpers::devicePixelRatio(), 1.0) << "the offscreen screen";
}
