/*
 * Exercises the list of components that a data element carries: how it looks them up by type, adds
 * or merges them, signals changes, and reads and writes them as properties. Small component types
 * defined here stand in for real ones, and a fixture struct owns an element and counts the list's
 * change signals. Restoring goes through the component factory by name, so a type has to be
 * registered before configure() is called; names without a maker end up in one component that
 * holds their properties.
 */
#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"
#include "platform/data/DataComponentFactory.h"
#include "platform/data/DataComponentList.h"
#include "platform/data/UnrestoredDataComponents.h"
#include "tests/platform/data/FakeData.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// The parameter is attached to the component under the name "level", which is also the key it is
// restored from.
struct Options : DataComponent<Options>
{
    std::string id() const override { return "Options"; }
    bool operator==(const Options& other) const { return level.value() == other.level.value(); }
    Parameter<int> level{"level", 0, this};
};

// Derived from Options: a type of its own for the list.
struct MoreOptions : Options
{
    std::string id() const override { return "MoreOptions"; }
};

// Keeps the pointer it is given, without owning it, so that a test can see which element the list
// passed on.
struct ParentAware : DataComponent<ParentAware>, DataComponentWithParentInterface
{
    std::string id() const override { return "ParentAware"; }
    bool operator==(const ParentAware&) const { return true; }
    void setParent(Data* p) override { parent = p; }
    Data* parent = nullptr;
};

// Counts signalChanged of the element's list. The connected lambda holds `this`, so an object must
// stay where it was made: a copy would not be counted.
struct ListOfAnElement
{
    ListOfAnElement()
    {
        element.components().signalChanged.connect([this] { ++changes; });
    }
    DataComponentList& list() { return element.components(); }
    FakeImage element;
    int changes = 0;
};
}    // namespace

TEST(DataComponentListTest, GetOrCreateAddsOneComponentOfTheExactTypeOnce)
{
    ListOfAnElement e;
    // A lookup that accepted derived types would return this MoreOptions for Options; the new
    // component at index 1 shows that the exact type counts.
    e.list().add(std::make_unique<MoreOptions>());
    ASSERT_EQ(e.changes, 1);

    Options& created = e.list().getOrCreate<Options>();
    EXPECT_EQ(e.changes, 2);
    ASSERT_EQ(e.list().size(), 2u);
    EXPECT_EQ(e.list().at(1), &created);

    EXPECT_EQ(&e.list().getOrCreate<Options>(), &created);
    EXPECT_EQ(e.changes, 2);
}

TEST(DataComponentListTest, AddOfAnExistingTypeMergesIntoTheComponentInPlace)
{
    ListOfAnElement e;
    Options& existing = e.list().getOrCreate<Options>();
    e.list().getOrCreate<ParentAware>();
    const int changes = e.changes;

    auto incoming = std::make_unique<Options>();
    incoming->level.setValue(4);
    // The incoming object is given up and only its value lives on: the result is the old component
    // at its old address, so references to it stay valid. The list itself has not changed, so it
    // does not signal.
    Options* result = e.list().add(std::move(incoming));

    EXPECT_EQ(result, &existing);
    EXPECT_EQ(existing.level.value(), 4);
    EXPECT_EQ(e.list().at(0), &existing);
    EXPECT_EQ(e.list().size(), 2u);
    EXPECT_EQ(e.changes, changes);
}

TEST(DataComponentListTest, AddOfNullChangesNothing)
{
    ListOfAnElement e;
    EXPECT_EQ(e.list().add(std::unique_ptr<Options>()), nullptr);
    EXPECT_EQ(e.list().size(), 0u);
    EXPECT_EQ(e.changes, 0);
}

TEST(DataComponentListTest, ComponentThatAsksIsToldItsElement)
{
    ListOfAnElement e;
    EXPECT_EQ(e.list().getOrCreate<ParentAware>().parent, &e.element);
}

// A configuration may name components that nobody here can make (their library is not loaded):
// they are kept, in order, and written back as they were read.
TEST(DataComponentListTest, ComponentsThatCannotBeMadeAreKeptAndWrittenBack)
{
    // The factory is shared by the whole process, so this registration outlasts the test. The
    // other two stored names are left without a maker on purpose.
    DataComponentFactory::get().registerComponent("Options", [] { return std::make_unique<Options>(); });
    Properties stored;
    Properties* spine = stored.addSubProperties("SpineDataDisplayOptions");
    spine->setParam("version", 1);
    spine->addSubProperties("StyleSheets")->setParam("name", "Default Values");
    stored.addSubProperties("Options")->setParam("level", 5);
    stored.addSubProperties("PyDataComponent.Notes")->setParam("text", "kept");

    ListOfAnElement owner;
    owner.list().configure(&stored);
    ASSERT_NE(owner.list().get<Options>(), nullptr);
    EXPECT_EQ(owner.list().get<Options>()->level.value(), 5);
    const auto* unrestored = owner.list().get<UnrestoredDataComponents>();
    ASSERT_NE(unrestored, nullptr);
    ASSERT_EQ(unrestored->entries().size(), 2u);
    EXPECT_EQ(unrestored->entries()[0].name, "SpineDataDisplayOptions");
    EXPECT_EQ(unrestored->entries()[0].properties, *spine);
    EXPECT_EQ(unrestored->entries()[1].name, "PyDataComponent.Notes");

    Properties written;
    owner.list().configuration(&written);
    std::vector<std::string> names;
    for (const Properties* sub : written.subPropertiesList())
        names.push_back(sub->name());
    // The kept entries come out together and in their own order, ahead of "Options", although that
    // was stored between them.
    EXPECT_EQ(names, (std::vector<std::string>{"SpineDataDisplayOptions", "PyDataComponent.Notes", "Options"}));
    EXPECT_EQ(*written.subProperties("SpineDataDisplayOptions"), *spine);

    // Copies of the element keep them too; an erased entry is gone from what is written.
    FakeImage copy(owner.element);
    auto* copied = copy.components().get<UnrestoredDataComponents>();
    ASSERT_NE(copied, nullptr);
    copied->erase(0);
    // One entry is left after the first erase, so index 5 is out of range and must be ignored.
    copied->erase(5);
    Properties afterErase;
    copy.components().configuration(&afterErase);
    EXPECT_EQ(afterErase.subProperties("SpineDataDisplayOptions"), nullptr);
    EXPECT_NE(afterErase.subProperties("PyDataComponent.Notes"), nullptr);
    // Both entries are still in the original: the copy has entries of its own.
    EXPECT_EQ(owner.list().get<UnrestoredDataComponents>()->entries().size(), 2u);
}
