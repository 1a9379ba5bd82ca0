/*
 * Checks a list of configurable items that is itself a parameter, using an observer that counts
 * the list's announcements. Most tests change the list as a whole, expect the count to rise by
 * one, then edit each item and expect each edit to arrive once. That second step shows whether the
 * items are still connected after being copied or moved within storage. The remaining tests cover
 * the link to an owner: registration, relayed edits, removal on destruction, and copies or moves
 * of the owner itself.
 */
#include "platform/core/SubPropertyList.h"
#include "tests/platform/data/LabelledWeight.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::LabelledWeight;

namespace
{
using List = SubPropertyList<LabelledWeight>;

// A list with a counter of its announcements.
struct Observed
{
    explicit Observed(std::vector<LabelledWeight> items = {}, Configurable* owner = nullptr)
        : list(items.begin(), items.end(), "items", owner)
    {
        // The slot keeps this, so an Observed has to stay where it was built; the tests move or
        // assign only its list.
        list.signalValueChanged.connect([this] { ++changes; });
    }
    List list;
    int changes = 0;
};

std::vector<std::string> labels(const List& list)
{
    std::vector<std::string> result;
    for (const LabelledWeight& item : list)
        result.push_back(item.label.value());
    return result;
}

Properties treeWithItems(std::initializer_list<std::pair<const char*, int>> items)
{
    Properties tree;
    for (const auto& [label, weight] : items)
    {
        // Each call adds a further sub-tree under the same name, so two pairs give two "items"
        // siblings, in the order given.
        Properties* sub = tree.addSubProperties("items");
        sub->setParam("label", std::string(label));
        sub->setParam("weight", weight);
    }
    return tree;
}

// Every item relays its own changes exactly once.
void expectEveryItemRelaysOnce(Observed& o)
{
    // Raises o.changes by the number of items, which the absolute counts expected later in a test
    // have to include.
    for (std::size_t i = 0; i < o.list.size(); ++i)
    {
        SCOPED_TRACE(i);
        const int before = o.changes;
        // Adding 100 guarantees a different value, since setting an equal one announces nothing.
        // An unchanged count then means a lost connection, and a rise of two a doubled one.
        o.list[i].weight.setValue(o.list[i].weight.value() + 100);
        EXPECT_EQ(o.changes, before + 1);
    }
}
}    // namespace

TEST(SubPropertyListTest, ConstructionCopiesTheRangeRegistersAndStaysQuiet)
{
    Configurable owner;
    int ownerChanges = 0;
    // Connected before the list exists, so the final count of 2, one for each item edit, also
    // shows that registering the list raised nothing on the owner.
    owner.signalParametersChanged.connect([&] { ++ownerChanges; });
    Observed o({LabelledWeight("a", 1), LabelledWeight("b", 2)}, &owner);
    EXPECT_EQ(o.changes, 0);
    EXPECT_EQ(labels(o.list), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(owner.parameters().size(), 1u);

    expectEveryItemRelaysOnce(o);
    EXPECT_EQ(ownerChanges, 2);
}

TEST(SubPropertyListTest, ConfigureBuildsOneItemPerSubTreeOfItsNameAndAnnouncesOnce)
{
    Observed o({LabelledWeight("old", 0)});
    Properties tree = treeWithItems({{"a", 1}, {"b", 2}});
    // Carries a label like a real item, so only its name can keep it out of the list.
    tree.addSubProperties("other")->setParam("label", std::string("ignored"));

    o.list.configure(&tree);
    EXPECT_EQ(labels(o.list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.list[1].weight.value(), 2);
    EXPECT_EQ(o.changes, 1);

    o.list.configure(&tree);    // nothing differs, still announced
    EXPECT_EQ(o.changes, 2);
    expectEveryItemRelaysOnce(o);

    // A tree without any "items" means an empty list, not "keep what is there".
    const Properties empty;
    o.list.configure(&empty);
    EXPECT_TRUE(o.list.empty());
    // Two earlier configures, two relayed edits and this configure make 5.
    EXPECT_EQ(o.changes, 5);
}

TEST(SubPropertyListTest, ConfigurationReplacesTheSubTreesOfItsName)
{
    Observed o({LabelledWeight("a", 1), LabelledWeight("b", 2)});
    o.list.setAttribute("label", "Items");
    // Four sub-trees stand where two items will be written, so the surplus has to be removed as
    // well as the first ones overwritten.
    Properties tree = treeWithItems({{"w", 0}, {"x", 0}, {"y", 0}, {"z", 0}});
    tree.addSubProperties("other");

    o.list.configuration(&tree);
    const std::vector<Properties*> written = tree.subPropertiesAll("items");
    ASSERT_EQ(written.size(), 2u);
    // The attributes belong to the list, yet each written sub-tree has to carry them.
    const std::vector<PropertiesDetail::Attribute> attributes = {{"label", "Items"}};
    for (std::size_t i = 0; i < written.size(); ++i)
    {
        std::string label;
        ASSERT_TRUE(written[i]->param("label", label));
        EXPECT_EQ(label, o.list[i].label.value());
        EXPECT_EQ(written[i]->name(), "items");
        EXPECT_EQ(written[i]->attributes(), attributes);
    }
    EXPECT_NE(tree.subProperties("other"), nullptr);

    // Reading the tree back into an empty list shows that what was written is enough to rebuild
    // the items in order.
    Observed copy;
    copy.list.configure(&tree);
    EXPECT_EQ(labels(copy.list), labels(o.list));
}

TEST(SubPropertyListTest, AppendAnnouncesOnceAndKeepsEveryItemConnected)
{
    Observed o;
    for (int i = 0; i < 5; ++i)    // enough to move the storage more than once
    {
        o.list.append(LabelledWeight("item" + std::to_string(i), i));
        EXPECT_EQ(o.changes, i + 1);
    }
    expectEveryItemRelaysOnce(o);
}

TEST(SubPropertyListTest, InsertMovesTheLaterItemsUpAndAnnouncesOnce)
{
    Observed o({LabelledWeight("a", 1), LabelledWeight("c", 3)});
    // Inserting at the front, in the middle and at the end, enough to move the storage too.
    auto inserted = o.list.insert(o.list.begin() + 1, LabelledWeight("b", 2));
    // begin() is fetched anew after each insert, because an insert may move the storage and leave
    // earlier iterators dangling.
    EXPECT_EQ(inserted - o.list.begin(), 1);
    inserted = o.list.insert(o.list.begin(), LabelledWeight("first", 0));
    EXPECT_EQ(inserted - o.list.begin(), 0);
    // The list holds four items by now, so the new one lands at index 4.
    inserted = o.list.insert(o.list.end(), LabelledWeight("last", 4));
    EXPECT_EQ(inserted - o.list.begin(), 4);
    EXPECT_EQ(labels(o.list), (std::vector<std::string>{"first", "a", "b", "c", "last"}));
    EXPECT_EQ(o.list[2].weight.value(), 2);
    EXPECT_EQ(o.changes, 3);
    expectEveryItemRelaysOnce(o);
}

TEST(SubPropertyListTest, EraseMovesTheLaterItemsDownAndAnnouncesOnce)
{
    Observed o({LabelledWeight("a", 1), LabelledWeight("b", 2), LabelledWeight("c", 3)});
    const auto next = o.list.eraseImpl(o.list.begin());
    EXPECT_EQ(labels(o.list), (std::vector<std::string>{"b", "c"}));
    // The returned iterator points at the item after the erased one, which has moved down to the
    // front.
    EXPECT_EQ(next, o.list.begin());
    EXPECT_EQ(o.list[0].weight.value(), 2);
    EXPECT_EQ(o.changes, 1);
    expectEveryItemRelaysOnce(o);

    // Erasing the last item leaves nothing after it, so the result has to equal the new end().
    const auto end = o.list.eraseImpl(o.list.begin() + 1);
    EXPECT_EQ(end, o.list.end());
    EXPECT_EQ(o.changes, 4);    // the first erase, two relayed edits and this erase
}

TEST(SubPropertyListTest, CopyAssignmentTakesItemsAndAttributesAndAnnouncesOnce)
{
    Observed target({LabelledWeight("t", 0)});
    Observed source({LabelledWeight("a", 1), LabelledWeight("b", 2)});
    source.list.setAttribute("hidden", "1");

    // Self-assignment changes nothing and has to stay silent, unlike configure, which announces
    // even when nothing differs.
    target.list = target.list;
    EXPECT_EQ(target.changes, 0);

    target.list = source.list;
    EXPECT_EQ(target.changes, 1);
    EXPECT_EQ(labels(target.list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(target.list.attributes(), source.list.attributes());
    EXPECT_EQ(target.list.name(), "items");

    // Taken before the target's items are edited: copied items that still relayed to the source
    // list would raise this count.
    const int sourceChanges = source.changes;
    expectEveryItemRelaysOnce(target);
    EXPECT_EQ(source.changes, sourceChanges);
}

TEST(SubPropertyListTest, MoveAssignmentHandsTheItemsOverToTheTarget)
{
    Observed a({LabelledWeight("old", 0)});
    Observed b({LabelledWeight("x", 1), LabelledWeight("y", 2)});
    a.list = std::move(b.list);
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(labels(a.list), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(b.list.empty());

    expectEveryItemRelaysOnce(a);
    // Zero covers both steps: the source announces neither the loss of its items nor later edits
    // of them in their new list.
    EXPECT_EQ(b.changes, 0);
}

TEST(SubPropertyListTest, DestroyedListLeavesItsOwner)
{
    Configurable owner;
    // Held by pointer so that the list can be destroyed while its owner lives on.
    auto o = std::make_unique<Observed>(std::vector<LabelledWeight>{}, &owner);
    ASSERT_EQ(owner.parameters().size(), 1u);
    o.reset();
    // The owner keeps pointers to its parameters, so a list that did not remove itself would leave
    // a dangling one behind.
    EXPECT_TRUE(owner.parameters().empty());
}

namespace
{
// Gives the default initializer of Sheet::rules a begin and end from one and the same empty
// container.
const std::vector<LabelledWeight> noItems;

// Members are initialized in declaration order and register themselves through this, so name is
// parameter 0 and rules parameter 1. Reordering them breaks the index used in the test below.
struct Sheet : Configurable
{
    Parameter<std::string> name{"name", "", this};
    SubPropertyList<LabelledWeight> rules{noItems.begin(), noItems.end(), "rules", this};
};
}    // namespace

TEST(SubPropertyListTest, CopiedAndMovedOwnersGetTheirOwnConnectedLists)
{
    Sheet original;
    original.rules.append(LabelledWeight("r", 1));
    // The copy has to come first, because the move on the next line takes the contents of
    // original.
    Sheet copy(original);
    Sheet moved(std::move(original));
    for (Sheet* sheet : {&copy, &moved})
    {
        ASSERT_EQ(sheet->parameters().size(), 2u);
        // Compares addresses: each new Sheet must list its own member, not the one inside the
        // Sheet it came from.
        EXPECT_EQ(sheet->parameters()[1], &sheet->rules);
        ASSERT_EQ(sheet->rules.size(), 1u);
        int changes = 0;
        sheet->signalParametersChanged.connect([&] { ++changes; });
        // 7 differs from the appended weight of 1, so the edit has to travel from the item through
        // the list to the sheet, once.
        sheet->rules[0].weight.setValue(7);
        EXPECT_EQ(changes, 1);
    }
}
