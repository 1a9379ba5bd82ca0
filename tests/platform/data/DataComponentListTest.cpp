#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"
#include "platform/data/DataComponentList.h"
#include "tests/platform/data/FakeData.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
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

struct ParentAware : DataComponent<ParentAware>, DataComponentWithParentInterface
{
    std::string id() const override { return "ParentAware"; }
    bool operator==(const ParentAware&) const { return true; }
    void setParent(Data* p) override { parent = p; }
    Data* parent = nullptr;
};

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
