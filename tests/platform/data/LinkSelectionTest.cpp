/*
 * Checks that linked elements share one selection. A change in one member is copied to the others
 * and announced once by each, without coming back to the sender as a second announcement. On
 * joining, a member takes the selection of the first one; an element that is not Selectable is
 * passed over, and a member that left or was destroyed no longer takes part.
 */
#include "platform/data/LinkSelection.h"

#include "platform/data/Selectable.h"
#include "tests/platform/data/FakeData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// An element of five items that counts its selection announcements.
struct SelectableElement : Data, Selectable
{
    // Connected in the constructor, so changes made while joining a link count too.
    SelectableElement() { signalSelectionChanged.connect([this] { ++announced; }); }
    DataKind kind() const override { return DataKind::Any; }
    int size() const override { return 5; }
    int announced = 0;
};
}    // namespace

TEST(LinkSelectionTest, AChangeInOneMemberReachesTheOthersOnceWithoutEcho)
{
    SelectableElement first;
    SelectableElement second;
    SelectableElement third;
    FakeMesh notSelectable;
    first.setSelection(Selection({1, 3}, 3));
    LinkSelection link(DataList{&first, &second, &notSelectable, &third});
    EXPECT_EQ(second.selection(), first.selection()) << "a member joins with the first one's selection";
    EXPECT_EQ(third.selection(), first.selection());
    // Joining has already changed some selections, so the counters start afresh.
    first.announced = second.announced = third.announced = 0;

    first.setFocus(2);
    EXPECT_EQ(second.focus(), 2);
    EXPECT_EQ(third.focus(), 2);
    // Moving the focus leaves the selected items 1 and 3 as they were.
    EXPECT_EQ(second.selection().selectedIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(first.announced, 1);
    EXPECT_EQ(second.announced, 1);
    EXPECT_EQ(third.announced, 1);

    third.setSelection(Selection({0}, -1));
    EXPECT_EQ(first.selection(), Selection({0}, -1));
    EXPECT_EQ(second.selection(), Selection({0}, -1));
    EXPECT_EQ(first.announced, 2);
    EXPECT_EQ(third.announced, 2);

    // The same selection again announces nothing anywhere.
    second.setSelection(Selection({0}, -1));
    // Two announced changes for three members make 6.
    EXPECT_EQ(first.announced + second.announced + third.announced, 6);
}

TEST(LinkSelectionTest, TheLinkEndsForAMemberThatLeftOrWasDestroyed)
{
    SelectableElement first;
    SelectableElement leaving;
    auto destroyed = std::make_unique<SelectableElement>();
    LinkSelection link(DataList{&first, &leaving, destroyed.get()});

    destroyed.reset();
    EXPECT_TRUE(link.remove(&leaving));
    ASSERT_EQ(link.linkedData(), std::vector<Data*>{&first});
    first.setFocus(4);
    EXPECT_EQ(leaving.focus(), -1);
    // The cut works in both directions: a change in leaving does not reach first either.
    leaving.setFocus(1);
    EXPECT_EQ(first.focus(), 4);

    // Joining again takes the first member's selection.
    EXPECT_TRUE(link.add(&leaving));
    EXPECT_EQ(leaving.focus(), 4);
}
