/*
 * Checks that setting the selection or focus announces only when the stored value really changes,
 * by counting signals on a minimal three-item object.
 */
#include "platform/data/Selectable.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
struct ThreeItems : Selectable
{
    int size() const override { return 3; }
};
}    // namespace

TEST(SelectableTest, OnlyARealChangeOfSelectionOrFocusIsAnnounced)
{
    ThreeItems items;
    int announcements = 0;
    SignalReceiver receiver;
    items.signalSelectionChanged.connect(&receiver, [&] { ++announcements; });
    EXPECT_EQ(items.focus(), -1);

    // Stored as -1, which it already is, so nothing is announced.
    items.setFocus(-5);
    EXPECT_EQ(announcements, 0) << "every negative index means no focus, as before";
    items.setFocus(2);
    items.setFocus(2);
    EXPECT_EQ(items.focus(), 2);
    EXPECT_EQ(announcements, 1);

    items.setSelection(Selection({0, 1}, 2));
    // Order and the repeated 1 are ignored: this is again {0, 1}.
    items.setSelection(Selection({1, 0, 1}, 2));
    EXPECT_EQ(items.selection().selectedIndices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(announcements, 2) << "the same selection in another order changes nothing";

    items.setFocus(-1);
    EXPECT_EQ(items.focus(), -1);
    EXPECT_EQ(announcements, 3);
}
