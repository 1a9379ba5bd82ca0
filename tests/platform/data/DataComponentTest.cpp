/*
 * Checks how components copy, take over and compare their settings. Display and Labels have just
 * the parameter alpha in common, with the defaults 1.0 and 0.25, so an assignment between them
 * shows which settings carry over and which stay. Cloning keeps the dynamic type, assigning
 * matches parameters, and equality needs the same type before the component's own operator==
 * counts.
 */
#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// "note" is a setting that does not make two components different.
struct Display : DataComponent<Display>
{
    std::string id() const override { return "Display"; }
    bool operator==(const Display& other) const
    {
        return show.value() == other.show.value() && alpha.value() == other.alpha.value();
    }

    Parameter<bool> show{"show", true, this};
    Parameter<double> alpha{"alpha", 1.0, this};
    Parameter<std::string> note{"note", "", this};
};

// Shares the parameter "alpha" with Display.
struct Labels : DataComponent<Labels>
{
    std::string id() const override { return "Labels"; }
    bool operator==(const Labels&) const { return true; }

    Parameter<double> alpha{"alpha", 0.25, this};
};
}    // namespace

TEST(DataComponentTest, CloneIsAnIndependentComponentWithTheSameSettings)
{
    Display original;
    original.show.setValue(false);
    original.note.setValue("kept");
    std::unique_ptr<DataComponentBase> clone = original.clone();
    auto* copy = dynamic_cast<Display*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->show.value());
    EXPECT_EQ(copy->note.value(), "kept");
    EXPECT_EQ(copy->parameters().size(), 3u);

    copy->alpha.setValue(0.5);
    EXPECT_EQ(original.alpha.value(), 1.0);
}

TEST(DataComponentTest, AssignTakesTheSharedSettingsAndAnnouncesTheChangedOnes)
{
    Display target;
    int changes = 0;
    target.signalParametersChanged.connect([&] { ++changes; });

    Labels other;
    // Labels has no show, so the default true stays; alpha goes from 1.0 to 0.25, which makes one
    // announcement.
    EXPECT_TRUE(target.assign(other));
    EXPECT_EQ(target.alpha.value(), 0.25);
    EXPECT_TRUE(target.show.value());
    EXPECT_EQ(changes, 1);

    Display same = *target.cloneDerived();
    // The values are already equal here, so assign succeeds without a second announcement.
    EXPECT_TRUE(target.assign(same));
    EXPECT_EQ(changes, 1);
}

TEST(DataComponentTest, EqualsComparesTheChosenSettingsOfTheSameTypeOnly)
{
    Display a;
    Display b;
    b.note.setValue("different note");
    EXPECT_TRUE(a.equals(b));
    b.alpha.setValue(0.1);
    EXPECT_FALSE(a.equals(b));

    Labels labels;
    // The operator== of Labels returns true for any Labels, so this false comes from the type
    // mismatch.
    EXPECT_FALSE(labels.equals(a));
    EXPECT_FALSE(a.equals(labels));
}
