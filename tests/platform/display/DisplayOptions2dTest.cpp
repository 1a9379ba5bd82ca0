/*
 * Checks the settings for showing an image set in 2D. Window, level, opacity and colormap pass
 * from one options object to another, while the image set stays with the receiver. That set comes
 * from the constructor or, for options added as a component, from the set that holds them.
 */
#include "platform/display/DisplayOptions2d.h"
#include "platform/image/SharedImageSet.h"

#include <gtest/gtest.h>

namespace Revududu
{
TEST(DisplayOptions2dTest, ShowsTheWholeNormalisedRangeInGreyAndKnowsItsImageSet)
{
    SharedImageSet images;
    const DisplayOptions2d options(&images);
    EXPECT_EQ(options.data(), &images);
    EXPECT_EQ(options.window(), 1.0);
    EXPECT_EQ(options.level(), 0.5);
    EXPECT_EQ(options.opacity(), 1.0);
    EXPECT_EQ(options.colormap(), GlColormap::Preset::Grayscale);
    EXPECT_EQ(options.id(), "DisplayOptions2d");
}

TEST(DisplayOptions2dTest, TakingTheSettingsOfOtherOptionsKeepsTheImageSet)
{
    SharedImageSet before;
    SharedImageSet after;
    DisplayOptions2d old(&before);
    old.setWindow(400);
    old.setLevel(40);
    old.setOpacity(0.5);
    old.setColormap(GlColormap::Preset::Viridis);
    DisplayOptions2d replacement(&after);
    int changes = 0;
    // Starts from the defaults, so all four settings differ from those of the source: 1.0 to 400,
    // 0.5 to 40, 1.0 to 0.5 and Grayscale to Viridis.
    replacement.signalParametersChanged.connect([&changes] { ++changes; });

    replacement.takeSettingsFrom(old);
    // Holds although the two point at different image sets, so equality leaves the image set out.
    EXPECT_EQ(replacement, old);
    EXPECT_EQ(replacement.window(), 400);
    EXPECT_EQ(replacement.level(), 40);
    EXPECT_EQ(replacement.opacity(), 0.5);
    EXPECT_EQ(replacement.colormap(), GlColormap::Preset::Viridis);
    EXPECT_EQ(replacement.data(), &after);
    EXPECT_EQ(changes, 4) << "each changed setting announces itself";

    replacement.takeSettingsFrom(replacement);
    replacement.takeSettingsFrom(old);
    EXPECT_EQ(changes, 4) << "nothing changed";
}

TEST(DisplayOptions2dTest, AsAComponentItBelongsToTheImageSetThatHoldsIt)
{
    SharedImageSet images;
    DisplayOptions2d* added = images.components().add(std::make_unique<DisplayOptions2d>());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->data(), &images);
    // Differs from the default 1.0, so a copy can be told from a freshly created component.
    added->setWindow(2.0);

    SharedImageSet copy(images);
    const auto* copied = copy.components().get<DisplayOptions2d>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->data(), &copy) << "a copied component belongs to the copy";
    EXPECT_TRUE(copied->equals(*added));
    EXPECT_EQ(copied->window(), 2.0);
}
}    // namespace Revududu
