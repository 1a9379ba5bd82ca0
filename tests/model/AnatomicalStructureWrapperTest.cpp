/*
 * Checks how a handle to a structure tracks that structure's life, whether it observes it through
 * a raw pointer or shares its ownership. The tests destroy the structure by some route and then
 * pass the handles to expectRefused, which wants isValid to be false and access to throw.
 * DestructionCounter listens to the structure's aboutToBeDeleted signal, so the moment of
 * destruction can be told apart from the loss of one handle.
 */
#include "model/AnatomicalStructureWrapper.h"

#include "model/AnatomicalStructureInvalidException.h"
#include "model/GenericASC.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/model/TestStructure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// Asserts that access through the handle throws with the handles' message.
void expectRefused(const AnatomicalStructureWrapper& handle)
{
    EXPECT_FALSE(handle.isValid());
    try
    {
        handle->identifier();
        ADD_FAILURE() << "access through an invalid handle did not throw";
    }
    catch (const AnatomicalStructureInvalidException& e)
    {
        EXPECT_STREQ(e.what(), "AnatomicalStructure does no longer point to valid data");
    }
}

/// Counts the destructions of the structures it watches.
struct DestructionCounter : SignalReceiver
{
    // Must be called before the pointer is moved into a handle. The lambda writes to this counter,
    // which the test therefore declares ahead of the structure.
    void watch(AnatomicalStructure& structure)
    {
        structure.aboutToBeDeleted.connect(this, [this] { ++count; });
    }
    int count = 0;
};
}    // namespace

TEST(AnatomicalStructureWrapperTest, AHandleAndItsCopiesNoticeTheDestructionOfACollectionMember)
{
    GenericASC collection;
    AnatomicalStructure* member = addGeneric(collection, "L1");
    // Built from a raw pointer, the handle takes no ownership, so the collection can still give
    // the structure away below.
    AnatomicalStructureWrapper handle(member);
    const AnatomicalStructureWrapper copy(handle);
    ASSERT_TRUE(handle.isValid());
    EXPECT_EQ(handle.operator->(), member);
    EXPECT_EQ(copy->identifier(), "L1");

    std::unique_ptr<AnatomicalStructure> taken = collection.takeAnatomicalStructure(member);
    EXPECT_TRUE(handle.isValid());    // out of the collection, but alive
    taken.reset();
    expectRefused(handle);
    expectRefused(copy);
    // A copy of a handle whose structure is gone is born invalid.
    expectRefused(AnatomicalStructureWrapper(copy));
}

TEST(AnatomicalStructureWrapperTest, ANullStructureGivesAnInvalidHandle)
{
    // The two calls cover both constructors: the observing one for a raw pointer and the owning
    // one for a unique_ptr.
    expectRefused(AnatomicalStructureWrapper(static_cast<AnatomicalStructure*>(nullptr)));
    expectRefused(AnatomicalStructureWrapper(std::unique_ptr<AnatomicalStructure>()));
}

TEST(AnatomicalStructureWrapperTest, AnOwnedStructureLivesUntilTheLastSharingHandleGoes)
{
    DestructionCounter destructions;
    auto structure = std::make_unique<TestStructure>();
    destructions.watch(*structure);
    // The address has to be read before the move below empties the unique_ptr.
    AnatomicalStructure* raw = structure.get();
    AnatomicalStructureWrapper observer(raw);

    auto first = std::make_unique<AnatomicalStructureWrapper>(std::move(structure));
    auto second = std::make_unique<AnatomicalStructureWrapper>(*first);
    // Two handles share ownership, so dropping the first leaves the count at 0 and the observer
    // valid. Dropping the second raises the count to 1 and invalidates the observer, which holds
    // no share.
    first.reset();
    EXPECT_EQ(destructions.count, 0);
    EXPECT_TRUE(second->isValid());
    EXPECT_EQ(second->operator->(), raw);
    EXPECT_TRUE(observer.isValid());

    second.reset();
    EXPECT_EQ(destructions.count, 1);
    expectRefused(observer);
}
