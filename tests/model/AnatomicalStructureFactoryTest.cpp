/*
 * Checks that anatomical structures can be built from their serialization identifiers through a
 * registry of prototypes. The suite setup fills a registry shared by the whole process, the tests
 * then ask the factory for objects or register a type again, and captured log messages show how
 * far a call got. Because the registry outlives a single test, prototype pointers and item lists
 * are compared before and after a call to show that it left them alone.
 */
#include "model/AnatomicalStructureFactory.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace RivizedPlugin;
using Strings = std::vector<std::string>;

namespace
{
Registry<AnatomicalStructure>& registry()
{
    return Singleton<Registry<AnatomicalStructure>>::instance();
}

Strings messages(const ScopedLogCapture& capture)
{
    Strings lines;
    // Level, category and text go into one string, so comparing two lists checks the number and
    // order of messages as well.
    for (const Revududu::Log::Message& m : capture.messages())
        lines.push_back(std::to_string(m.level) + " " + m.category + ": " + m.text);
    return lines;
}

// The two types the plug-in registers, registered once for the whole process (a repeated
// registration only logs).
struct AnatomicalStructureFactoryTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        if (!registry().hasItem("revududu.GenericAnatomicalStructure"))
            AnatomicalStructureFactory::registerAnatomicalStructure<GenericAnatomicalStructure>();
        if (!registry().hasItem("revududu.GenericASC"))
            AnatomicalStructureFactory::registerAnatomicalStructure<GenericASC>();
    }
};
}    // namespace

TEST_F(AnatomicalStructureFactoryTest, EachConstructionIsAFreshEmptyInstanceOfTheRegisteredType)
{
    const AnatomicalStructure* prototype = registry().getItem("revududu.GenericASC");
    const std::unique_ptr<AnatomicalStructure> first = AnatomicalStructureFactory::constructBySerializationID("revududu.GenericASC");
    const std::unique_ptr<AnatomicalStructure> second = AnatomicalStructureFactory::constructBySerializationID("revududu.GenericASC");
    ASSERT_NE(dynamic_cast<GenericASC*>(first.get()), nullptr);
    ASSERT_NE(dynamic_cast<GenericASC*>(second.get()), nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first.get(), prototype);
    EXPECT_FALSE(first->is2d());
    EXPECT_TRUE(first->empty());
    // The temporary unique_ptr lives until the end of this full expression, so the raw pointer is
    // still valid while the cast runs.
    EXPECT_NE(dynamic_cast<GenericAnatomicalStructure*>(
                  AnatomicalStructureFactory::constructBySerializationID("revududu.GenericAnatomicalStructure").get()),
              nullptr);
}

TEST_F(AnatomicalStructureFactoryTest, UnknownIdentifiersLogTheRegistryErrorThenTheFactoryError)
{
    const Strings before = registry().availableItems();
    // The lookup is an exact match: an empty identifier, a different case in either half and a
    // trailing space must all miss.
    for (const std::string id : {"", "Revududu.GenericASC", "revududu.genericASC", "revududu.GenericASC "})
    {
        SCOPED_TRACE(id);
        ScopedLogCapture capture;
        EXPECT_EQ(AnatomicalStructureFactory::constructBySerializationID(id), nullptr);
        EXPECT_EQ(messages(capture),
                  (Strings{"4 RivizedPlugin.Registry: " + id + " is not a registered item.",
                           "4 AnatomicalPlugin.AnatomicalStructureFactory: Failed to find registered AnatomicalStructure for type " + id}));
    }
    // A failed lookup must not leave an entry behind under the unknown identifier.
    EXPECT_EQ(registry().availableItems(), before);
}

TEST_F(AnatomicalStructureFactoryTest, ARepeatedRegistrationKeepsTheFirstPrototype)
{
    const AnatomicalStructure* prototype = registry().getItem("revududu.GenericASC");
    ScopedLogCapture capture;
    // The factory announces the registration before the registry refuses it, hence a level 1
    // message followed by a level 4 one.
    AnatomicalStructureFactory::registerAnatomicalStructure<GenericASC>();
    EXPECT_EQ(messages(capture), (Strings{"1 AnatomicalPlugin.AnatomicalStructureFactory: Registering revududu.GenericASC",
                                          "4 RivizedPlugin.Registry: Item 'revududu.GenericASC' already registered"}));
    EXPECT_EQ(registry().getItem("revududu.GenericASC"), prototype);
}
