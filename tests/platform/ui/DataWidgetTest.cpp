/*
 * Checks how moveDataTo rearranges the data tree. Each test fills the window's model through the
 * fixture, moves a list onto a target, and reads parents and child order back. A top-level data
 * target is wrapped in a new group, and a grouped target draws the moved data into its group.
 */
#include "platform/ui/DataWidget.h"

#include "platform/ui/MainWindowBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Revududu;

namespace
{
struct Element : Data
{
    using Data::Data;
    DataKind kind() const override { return DataKind::Image; }
};

struct DataWidgetTest : testing::Test
{
    Data* add(const char* name, DataGroup* group = nullptr)
    {
        // The model takes ownership, so the returned pointer is valid only while the model holds
        // the element.
        return window.dataModel().add(std::make_unique<Element>(), name, group);
    }
    DataModel& model() { return window.dataModel(); }

    MainWindowBase window;
};
}    // namespace

TEST_F(DataWidgetTest, DroppingOntoTopLevelDataGroupsThemInItsPlace)
{
    Data* first = add("first");
    Data* image = add("image");
    Data* collection = add("collection");
    window.dataWidget().moveDataTo(DataList{collection}, image);

    DataGroup* group = model().getParent(image);
    ASSERT_NE(group, &model().topLevelGroup());
    EXPECT_EQ(group->name(), "image");
    EXPECT_EQ(group->children().elements(), (std::vector<Data*>{image, collection}));
    EXPECT_EQ(model().topLevelGroup().children().elements(), (std::vector<Data*>{first, group}));

    Data* more = add("more");
    // image is already in the target's group and keeps its place, though the list names it after
    // more; more goes to the end.
    window.dataWidget().moveDataTo(DataList{more, image}, collection);
    EXPECT_EQ(group->children().elements(), (std::vector<Data*>{image, collection, more}))
        << "next to a grouped target, in its group";
    ASSERT_EQ(window.dataWidget().moves().size(), 2u);
    EXPECT_EQ(window.dataWidget().moves()[1].target, collection);
}

TEST_F(DataWidgetTest, WhatTheModelDoesNotHoldStaysWhereItIs)
{
    Data* image = add("image");
    Element outside;
    window.dataWidget().moveDataTo(DataList{&outside}, image);
    window.dataWidget().moveDataTo(DataList{image}, &outside);
    EXPECT_FALSE(model().contains(&outside));
    EXPECT_EQ(model().getParent(image)->children().elements(), std::vector<Data*>{image});

    auto group = std::make_unique<DataGroup>("group");
    // Taken before the std::move below, which leaves the unique pointer null.
    DataGroup* target = group.get();
    model().add(std::move(group));
    window.dataWidget().moveDataTo(DataList{model().getParent(image)}, target);
    EXPECT_EQ(target->children().size(), 1u) << "into a group itself";
}
