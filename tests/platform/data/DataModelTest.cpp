/*
 * Checks the two jobs of the model: keeping links between elements, and owning a tree of groups.
 * Linking reuses, extends or merges links of the requested type, so overlapping requests end in
 * one link; unlinking takes elements out and drops a link left with a single element unless a
 * predicate objects. The link tests use elements the model does not own, while the tree tests hand
 * elements over and follow them through adding, moving and removal. Raw pointers to links and tree
 * elements are valid just as long as the model keeps the object.
 */
#include "platform/data/DataModel.h"
#include "platform/data/LinkPose.h"
#include "tests/platform/data/FakeData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Another link type, which pose links must not take for one of theirs.
struct OtherLink : DataLink
{
    using DataLink::DataLink;
};

struct DataModelTest : testing::Test
{
    std::vector<Data*> linkedOf(const DataLink* link) const { return link->linkedData(); }
    std::vector<LinkPose*> poseLinks() const
    {
        std::vector<LinkPose*> result;
        for (DataLink* link : model.links())
            if (auto* pose = dynamic_cast<LinkPose*>(link))
                result.push_back(pose);
        return result;
    }

    // Elements of an array lie in address order, so "address order" reads a, b, c, d, x.
    FakeMesh storage[5];
    // Members initialise in declaration order, so storage must come before this vector and the
    // vector before the named pointers.
    std::vector<Data*> elements{&storage[0], &storage[1], &storage[2], &storage[3], &storage[4]};
    Data* a = elements[0];
    Data* b = elements[1];
    Data* c = elements[2];
    Data* d = elements[3];
    Data* x = elements[4];
    // Declared last and so destroyed first: the links go while the elements they point to still
    // exist.
    DataModel model;
};
}    // namespace

TEST_F(DataModelTest, LinkDataCreatesAndThenExtendsOneLink)
{
    EXPECT_EQ(model.linkData<LinkPose>({}), nullptr);

    LinkPose* link = model.linkData<LinkPose>({a, b});
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(linkedOf(link), (std::vector<Data*>{a, b}));

    // b is already linked, so c joins the existing link and the same pointer comes back.
    EXPECT_EQ(model.linkData<LinkPose>({b, c}), link);
    EXPECT_EQ(linkedOf(link), (std::vector<Data*>{a, b, c}));
    EXPECT_EQ(model.linkData<LinkPose>({c, a}), link);
    EXPECT_EQ(model.links().size(), 1u);
}

TEST_F(DataModelTest, LinkDataMergesOverlappingLinksIntoANewOne)
{
    model.addLink(std::make_unique<OtherLink>(DataList{b, c}));
    LinkPose* first = model.linkData<LinkPose>({a, b});
    LinkPose* second = model.linkData<LinkPose>({d, c});
    ASSERT_NE(first, second);

    // The request touches both pose links, {a, b} and {d, c}. Its own elements come first in the
    // merged link, then the remaining ones, a and d. Just the merged link is left, so first and
    // second may dangle from here on.
    LinkPose* merged = model.linkData<LinkPose>({b, c});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(linkedOf(merged), (std::vector<Data*>{b, c, a, d}));
    EXPECT_EQ(poseLinks(), std::vector<LinkPose*>{merged});
    EXPECT_EQ(model.links().size(), 2u);    // the other link type is left alone
}

TEST_F(DataModelTest, LinkDataOfNothingLinkableCreatesNoLink)
{
    EXPECT_EQ(model.linkData<LinkPose>({nullptr}), nullptr);
    EXPECT_TRUE(model.links().empty());
}

TEST_F(DataModelTest, HasLinkNeedsOneLinkHoldingEveryElement)
{
    EXPECT_FALSE(model.hasLink<LinkPose>({}));
    model.linkData<LinkPose>({a, x});
    model.linkData<LinkPose>({b, d});
    model.addLink(std::make_unique<OtherLink>(DataList{a, b}));

    // An empty request is met by any link of the type, but there has to be one, which is why the
    // same call was false above.
    EXPECT_TRUE(model.hasLink<LinkPose>({}));
    EXPECT_TRUE(model.hasLink<LinkPose>({x, a}));
    // a and b sit in two different pose links, and the link that holds both is of another type.
    EXPECT_FALSE(model.hasLink<LinkPose>({a, b}));
    EXPECT_TRUE(model.hasLink<OtherLink>({a, b}));

    // This extends {a, x} by c, so c and x share a link without having been linked directly.
    model.linkData<LinkPose>({a, c});
    EXPECT_TRUE(model.hasLink<LinkPose>({c, x}));
}

TEST_F(DataModelTest, UnlinkDataRemovesLinksLeftWithOneElementUnlessThePredicateKeepsThem)
{
    struct Case
    {
        const char* name;
        std::function<bool(const DataLink*)> predicate;
        bool removed;
    };
    for (const Case& c : {Case{"no predicate", {}, true}, Case{"predicate true", [](const DataLink*) { return true; }, true},
                          Case{"predicate false", [](const DataLink*) { return false; }, false}})
    {
        SCOPED_TRACE(c.name);
        DataModel m;
        // Read again only if the link was kept, since a removed link takes its object with it.
        LinkPose* link = m.linkData<LinkPose>({a, b});
        m.unlinkData<LinkPose>({a}, c.predicate);
        ASSERT_EQ(m.links().size(), c.removed ? 0u : 1u);
        if (!c.removed)
        {
            EXPECT_EQ(link->linkedData(), std::vector<Data*>{b});
        }
    }
}

TEST_F(DataModelTest, UnlinkDataTakesTheElementsOutOfEveryLinkThatHoldsThem)
{
    LinkPose* big = model.linkData<LinkPose>({a, b, c});
    LinkPose* pair = model.linkData<LinkPose>({d, x});
    std::vector<const DataLink*> asked;
    // big keeps b and c and is not put to the predicate; pair is left with x alone, so it is asked
    // about and then dropped.
    model.unlinkData<LinkPose>({a, d}, [&](const DataLink* link) {
        asked.push_back(link);
        return true;
    });
    EXPECT_EQ(poseLinks(), std::vector<LinkPose*>{big});
    EXPECT_EQ(linkedOf(big), (std::vector<Data*>{b, c}));
    EXPECT_EQ(asked, std::vector<const DataLink*>{pair});
}

TEST(DataModelTreeTest, ElementsLiveInGroupsOfTheModelWhichOwnsThem)
{
    DataModel tree;
    bool deleted = false;
    auto group = std::make_unique<DataGroup>("side");
    DataGroup* side = group.get();
    EXPECT_EQ(tree.add(std::move(group)), side);
    Data* mesh = tree.add(std::make_unique<FakeMesh>(), "mesh", side);
    Data* top = tree.add(std::make_unique<FakeMesh>());
    mesh->signalDeleted.connect([&deleted](Data const*) { deleted = true; });

    EXPECT_EQ(mesh->name(), "mesh");
    EXPECT_EQ(tree.getParent(mesh), side);
    EXPECT_EQ(tree.getParent(side), &tree.topLevelGroup());
    EXPECT_EQ(tree.getParent(&tree.topLevelGroup()), nullptr);
    EXPECT_EQ(tree.topLevelGroup().children().elements(), (std::vector<Data*>{side, top}));

    DataGroup stranger;
    EXPECT_EQ(tree.add(std::make_unique<FakeMesh>(), "", &stranger), nullptr) << "a group of no model";
    EXPECT_EQ(tree.getParent(&stranger), nullptr);

    EXPECT_TRUE(tree.move(top, *side));
    EXPECT_EQ(side->children().elements(), (std::vector<Data*>{mesh, top}));
    EXPECT_FALSE(tree.move(side, *side)) << "a group cannot go into itself";
    EXPECT_FALSE(tree.move(&stranger, *side));

    // Removing side destroys mesh and top with it, so these three pointers dangle; the second
    // remove is answered with false.
    EXPECT_TRUE(tree.remove(side));
    EXPECT_TRUE(deleted) << "removing a group destroys what it holds";
    EXPECT_FALSE(tree.remove(side));
    EXPECT_TRUE(tree.topLevelGroup().children().empty());
}

TEST(DataModelTreeTest, AnOwningListIsTakenOverElementByElement)
{
    DataModel tree;
    auto group = std::make_unique<DataGroup>("side");
    DataGroup* side = group.get();
    tree.add(std::move(group));
    OwningDataList list;
    list.add(std::make_unique<FakeMesh>());
    list.add(std::make_unique<FakeImage>());
    // Copied before slot 0 is emptied, so index 1 still names the image.
    const std::vector<Data*> elements = list.dataListView().elements();
    list.take(0);    // an empty slot is skipped

    const DataList added = tree.add(std::move(list), "", side);
    EXPECT_EQ(added.elements(), std::vector<Data*>{elements[1]});
    EXPECT_EQ(side->children().elements(), std::vector<Data*>{elements[1]});

    OwningDataList named;
    named.add(std::make_unique<FakeMesh>());
    EXPECT_EQ(tree.add(std::move(named), "shape").elements().front()->name(), "shape");
    EXPECT_TRUE(tree.add(OwningDataList()).empty());
}
