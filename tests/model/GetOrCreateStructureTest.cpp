/*
 * Exercises a lookup that returns the structure with a given identifier from a collection, or adds
 * a generic one when there is none. GenericASC serves for finding and adding, while a small
 * collection class that accepts nothing covers failure. The structure count is checked after the
 * calls to show whether the lookup added anything.
 */
#include "model/GetOrCreateStructure.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::RivizedPluginUtils::getOrCreate;

namespace
{
// A collection that refuses every structure, as the base class does.
class RefusingCollection : public AnatomicalStructureCollection
{
public:
    RefusingCollection()
        : AnatomicalStructureCollection(false)
    {
    }
    std::string identifier() const override { return "refusing"; }
    std::string serializationID() const override { return "refusing"; }
    std::unique_ptr<AnatomicalStructure> construct() const override { return std::make_unique<RefusingCollection>(); }
    int numAnatomicalStructures() const override { return 0; }
    const AnatomicalStructure* anatomicalStructure(int) const override { return nullptr; }
    AnatomicalStructure* anatomicalStructure(int) override { return nullptr; }
    DataKind kind() const override { return DataKind::Any; }
};
}    // namespace

TEST(GetOrCreateStructureTest, FindsTheFirstStructureOfThatIdentifier)
{
    GenericASC collection(false);
    AnatomicalStructure* first = Testing::addGeneric(collection, "L1");
    // The duplicate makes the result depend on order: the earlier structure must win, and the
    // count must stay at 2.
    Testing::addGeneric(collection, "L1");
    EXPECT_EQ(getOrCreate(collection, "L1"), first);
    EXPECT_EQ(collection.numAnatomicalStructures(), 2);
}

TEST(GetOrCreateStructureTest, AddsExactlyOneGenericStructureForANewIdentifier)
{
    GenericASC collection(false);
    Testing::addGeneric(collection, "L1");
    AnatomicalStructure* created = getOrCreate(collection, "Revududu.Liver");
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(collection.numAnatomicalStructures(), 2);
    // The new structure is appended, so it has index 1 after L1 at index 0, and the returned
    // pointer is the collection's own object.
    EXPECT_EQ(collection.anatomicalStructure(1), created);
    auto* generic = dynamic_cast<GenericAnatomicalStructure*>(created);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->identifier(), "Revududu.Liver");
    EXPECT_TRUE(generic->empty());
    // A second request finds the structure just added instead of adding another.
    EXPECT_EQ(getOrCreate(collection, "Revududu.Liver"), created);
}

TEST(GetOrCreateStructureTest, ARefusingCollectionGivesNullAndKeepsNothing)
{
    RefusingCollection collection;
    // Null tells the caller that the collection didn't take the new structure.
    EXPECT_EQ(getOrCreate(collection, "L1"), nullptr);
    EXPECT_EQ(collection.numAnatomicalStructures(), 0);
}
