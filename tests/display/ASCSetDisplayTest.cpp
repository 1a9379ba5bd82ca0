/*
 * Tests how a set of collections is displayed: a view that shows the set draws the collection that
 * has the focus. The set handler keeps a record for each shown set, with an entry per view, and
 * listens once to the set's selection signal; the drawing itself is done by the collection
 * handler's visualisers. A focus change therefore swaps the drawn collection in the recorded
 * views, until the set is hidden there or the view or set is deleted. The final test covers the
 * set's own options without any view.
 */
#include "tests/display/DisplayHostFixture.h"

#include "display/ASCSetDisplayOptions.h"
#include "model/ASCSet.h"
#include "platform/core/Properties.h"
#include "platform/ui/DisplayBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using Revududu::Testing::DisplayHostFixture;

namespace
{
using Names = std::vector<std::string>;

/// A 3-D set of three collections "c0", "c1" and "c2", each with one keypoint of its own.
class SetDisplayTest : public DisplayHostFixture
{
protected:
    SetDisplayTest() { fill(*set); }

    static void fill(ASCSet& target)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Collection i has its keypoint at (i, i, i), so "c2" has it at (2, 2, 2). The set
            // takes ownership, and tests reach the collections through get(i).
            auto collection = std::make_unique<GenericASC>();
            collection->setName("c" + std::to_string(i));
            collection->keypoints()["point"] = Eigen::Vector3d::Constant(i);
            target.add(std::move(collection));
        }
    }

    /// The collections of the set whose objects the view draws, by name.
    Names shownIn(GUI::View& view)
    {
        Names names;
        for (int i = 0; i < set->size(); ++i)
        {
            // A collection that has not been shown may have no visualiser; it then counts as not
            // drawn.
            ASCVisualiser* visualiser = collectionHandler().visualiser(set->get(i));
            const GlObject* point =
                visualiser ? visualiser->ownVisualiser().keypoints().objects().at("point").get() : nullptr;
            // Names are gathered in index order, so the result can be compared directly. A swap
            // that left the old collection behind would give two names instead of one.
            if (point && view.glView().contains(point))
                names.push_back(set->get(i)->name());
        }
        return names;
    }

    // More than one connection would make the handler react several times to a single focus
    // change.
    std::size_t selectionConnections() { return setHandler().connectionsOf(set->signalSelectionChanged).size(); }

    // As a member of the derived class, the set is destroyed before the views and handlers of the
    // base fixture.
    std::unique_ptr<ASCSet> set = std::make_unique<ASCSet>(false);
};

TEST_F(SetDisplayTest, ShowsTheSelectedCollectionInEveryViewAndConnectsOnce)
{
    set->setFocus(1);
    volume.showData(set.get());
    EXPECT_EQ(shownIn(volume), Names{"c1"});
    EXPECT_EQ(selectionConnections(), 1u);

    slice.showData(set.get());
    EXPECT_EQ(shownIn(slice), Names{"c1"});
    // The second view joins the record of the set; the connection made for the first view serves
    // both.
    EXPECT_EQ(selectionConnections(), 1u);

    // Once more in the same view: the same collection, one record.
    volume.showData(set.get());
    EXPECT_EQ(shownIn(volume), Names{"c1"});
    // Two entries, volume and slice: the repeated show replaced or kept the entry of the volume
    // view and added none.
    EXPECT_EQ(setHandler().records().at(set.get()).views.size(), 2u);
    EXPECT_EQ(setHandler().records().at(set.get()).views.at(&volume).collection, set->get(1));

    // Views that do not fit the set are not recorded.
    plain.showData(set.get());
    flatSlice.showData(set.get());
    EXPECT_EQ(setHandler().records().at(set.get()).views.size(), 2u);
    EXPECT_TRUE(plain.glView().objects().empty());
}

TEST_F(SetDisplayTest, ASelectionChangeSwapsTheCollectionsWhereTheSetIsShown)
{
    set->setFocus(1);
    GUI::View third(host, std::make_unique<GlVolumeView>());
    for (GUI::View* view : {&volume, &slice, &third})
        view->showData(set.get());
    // Hidden before the focus moves, so the swap below must pass over this view.
    third.hideData(set.get());
    EXPECT_TRUE(shownIn(third).empty());

    set->setFocus(2);
    EXPECT_EQ(shownIn(volume), Names{"c2"});
    EXPECT_EQ(shownIn(slice), Names{"c2"});
    EXPECT_TRUE(shownIn(third).empty()) << "hidden: left alone";
    // The visualiser of "c1" still exists after the swap, but its view set is empty, so later
    // restyles of it reach no view.
    EXPECT_TRUE(collectionHandler().visualiser(set->get(1))->views().empty());
}

TEST_F(SetDisplayTest, ADeletedViewIsNoLongerAddressed)
{
    set->setFocus(0);
    volume.showData(set.get());
    {
        // The inner block ends this view's life while the set is still shown in it. The record
        // must drop from two views to one, or the next focus change would address a destroyed
        // view.
        GUI::View dying(host, std::make_unique<GlSliceView>());
        dying.showData(set.get());
        EXPECT_EQ(shownIn(dying), Names{"c0"});
    }
    EXPECT_EQ(setHandler().records().at(set.get()).views.size(), 1u);
    set->setFocus(1);
    EXPECT_EQ(shownIn(volume), Names{"c1"});
    EXPECT_EQ(collectionHandler().visualiser(set->get(1))->views().size(), 1u);
}

TEST_F(SetDisplayTest, ASetShownWithoutSelectionShowsTheCollectionSelectedLater)
{
    volume.showData(set.get());
    slice.showData(set.get());
    // Nothing was drawn yet, so this hide has no object to remove, but it must still end the
    // slice's interest in the set.
    slice.hideData(set.get());
    EXPECT_TRUE(volume.glView().objects().empty());

    set->setFocus(2);
    EXPECT_EQ(shownIn(volume), Names{"c2"});
    EXPECT_TRUE(shownIn(slice).empty()) << "hidden: left alone";

    // A focus that names no collection empties the view and keeps it following the set.
    set->setFocus(7);
    EXPECT_TRUE(volume.glView().objects().empty());
    set->setFocus(0);
    EXPECT_EQ(shownIn(volume), Names{"c0"});
}

TEST_F(SetDisplayTest, DeletingAShownSetLeavesNothingBehindAndANewSetStartsAfresh)
{
    set->setFocus(1);
    volume.showData(set.get());
    slice.showData(set.get());
    ASSERT_FALSE(volume.glView().objects().empty());

    // The set is deleted while two views show it, with no hide call first.
    set.reset();
    EXPECT_TRUE(setHandler().records().empty());
    EXPECT_TRUE(volume.glView().objects().empty());
    EXPECT_TRUE(slice.glView().objects().empty());

    // Records are found by the address of the set, and a new set may get the address of the
    // deleted one. A leftover record would then be taken for its own and could keep it from being
    // connected.
    set = std::make_unique<ASCSet>(false);
    fill(*set);
    set->setFocus(0);
    volume.showData(set.get());
    EXPECT_EQ(selectionConnections(), 1u);
    set->setFocus(2);
    EXPECT_EQ(shownIn(volume), Names{"c2"});
    volume.hideData(set.get());
    EXPECT_TRUE(volume.glView().objects().empty());
}

TEST_F(SetDisplayTest, HidingTakesTheCollectionOutAndStopsFollowingTheSelection)
{
    set->setFocus(0);
    volume.showData(set.get());
    volume.hideData(set.get());
    EXPECT_TRUE(volume.glView().objects().empty());
    set->setFocus(1);
    EXPECT_TRUE(volume.glView().objects().empty());

    // A set never shown has no records, and its first show still follows its selection.
    ASCSet other(false);
    fill(other);
    // Hiding an unknown set must not create a record, as the next show could mistake it for an
    // existing connection.
    slice.hideData(&other);
    EXPECT_FALSE(setHandler().records().contains(&other));
    slice.showData(&other);
    other.setFocus(1);
    EXPECT_EQ(collectionHandler().visualiser(other.get(1))->views().size(), 1u);
}

TEST_F(SetDisplayTest, TheSetHasNoPanelAndItsOptionsDoNotChangeTheDisplay)
{
    GUI::DisplayBase display;
    volume.showData(set.get());
    EXPECT_EQ(setHandler().createDisplayOptionsWidget(set.get(), display, volume), nullptr);

    for (bool sync : {false, true})
    {
        set->components().getOrCreate<ASCSetDisplayOptions>().syncDisplayOptions.setValue(sync);
        set->setFocus(sync ? 1 : 0);
        // Collection 2 gets the new alpha but is not the focused one in either pass. The shown
        // collection, 0 and then 1, must keep 1.0, so the setting copies nothing across.
        set->get(2)->components().getOrCreate<ASCDisplayOptions>().meshAlpha.setValue(sync ? 0.5 : 0.25);
        EXPECT_EQ(shownIn(volume), Names{sync ? "c1" : "c0"});
        EXPECT_EQ(set->get(sync ? 1 : 0)->components().getOrCreate<ASCDisplayOptions>().meshAlpha.value(), 1.0);
    }
}

TEST(ASCSetDisplayOptionsTest, TheSettingRoundTripsCopiesAndCompares)
{
    ASCSetDisplayOptions options;
    EXPECT_EQ(options.id(), "ASCSetDisplayOptions");
    EXPECT_TRUE(options.syncDisplayOptions.value());

    Properties stored;
    options.configuration(&stored);
    std::string label;
    for (const PropertiesDetail::Attribute& attribute : stored.paramAttributes("syncDisplayOptions"))
        if (attribute.name == "label")
            label = attribute.value;
    EXPECT_EQ(label, "Synchronize display options");

    // False differs from the default of true, so a restore or copy that did nothing would be
    // noticed.
    options.syncDisplayOptions.setValue(false);
    // Starts from empty properties so that the value true stored above cannot remain.
    stored = Properties();
    options.configuration(&stored);
    ASCSetDisplayOptions restored;
    restored.configure(&stored);
    EXPECT_FALSE(restored.syncDisplayOptions.value());
    EXPECT_TRUE(restored == options);
    EXPECT_FALSE(restored == ASCSetDisplayOptions());

    const ASCSetDisplayOptions copy(options);
    EXPECT_FALSE(copy.syncDisplayOptions.value());
    ASCSetDisplayOptions assigned;
    assigned = options;
    EXPECT_TRUE(assigned == options);

    // The clone is held through the component base class, so equals is called on it without naming
    // the concrete type.
    const std::unique_ptr<DataComponentBase> clone = options.clone();
    EXPECT_TRUE(clone->equals(options));
    ASCSetDisplayOptions other;
    EXPECT_FALSE(other.equals(options));
    EXPECT_TRUE(other.assign(options));
    EXPECT_TRUE(other.equals(options));
}
}    // namespace
