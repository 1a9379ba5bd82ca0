#include "io/ArchiveKeptContent.h"
#include "io/ArchiveMetadataSchema.h"
#include "model/GenericASC.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/support/AllocationCount.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

using namespace Revududu;

namespace
{
/// `count` members separated by commas, made by `member` from their number.
template <class Member>
std::string joined(int count, Member member)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", " : "") + member(i);
    return text;
}

/// A collection's root metadata of the format's own members and `count` members of each kind a
/// peer writes and the import does not read: texts, objects and items of "@children".
std::string rootMetadataWithPeerParts(int count)
{
    return R"({"version": "1.0", "name": "Spine", "serializationID": "revududu.GenericASC", )" +
           joined(count, [](int i) {
               return fmt::format(R"("peerNote{:06}": "checked by the peer", "peer{:06}": {{"note": "a peer's note {}"}})",
                                  i, i, i);
           }) +
           R"(, "Attributes": {"description": "a spine"}, "@children": [)" +
           joined(count, [](int i) { return fmt::format(R"({{"@name": "peerItem{:06}", "size": {}}})", i, i); }) + "]}";
}

/// A structure's metadata whose meshes and configuration hold `count` members a peer wrote each,
/// below the levels the import walks.
std::string structureMetadataWithPeerParts(int count)
{
    const auto peerMembers = [count](const char* kind) {
        return joined(count, [kind](int i) { return fmt::format(R"("{}{:06}": 0)", kind, i); });
    };
    return R"({"matrixToWorld": "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "serializationID": "revududu.GenericAnatomicalStructure", )"
           R"("Meshes": {"surface": {"name": "surface", )" +
           peerMembers("mesh") + R"(}}, "Configuration": {)" + peerMembers("conf") + "}}";
}
}    // namespace

// What a metadata file holds and the import does not read is kept as a copy, held with the trees
// of the open: the copy is counted against the open's budget before it is made, allocation by
// allocation no more than counted, and when the trees read leave less than it counts, the open is
// refused in one line and nothing is kept. Uncounted, it took the budget twice over with the
// metadata's tree. The JSON reader keeps what the import does not read as JSON, at every level the
// import walks: the members of the root, the items of its "@children" and the members within a
// structure's meshes and configuration.
TEST(ArchiveKeptContentTest, WhatIsKeptIsCountedAgainstTheOpensBudgetBeforeItIsMade)
{
    const ArchiveMetadataSchema::StructureLevels structureLevels(nullptr);
    struct Case
    {
        const char* name;
        std::string text;
        const ArchiveMetadataSchema::Level& schema;
    };
    const Case cases[] = {
        {"root metadata", rootMetadataWithPeerParts(10000), ArchiveMetadataSchema::root()},
        {"structure metadata", structureMetadataWithPeerParts(10000), structureLevels.root()},
    };
    constexpr std::size_t allowance = std::size_t(16) << 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // What keeping counts, with the whole allowance left; then with one byte less left, as
        // when the trees of the open's other files took the rest.
        std::size_t counted = 0;
        for (const bool oneByteShort : {false, true})
        {
            PropertiesIO::ReadBudget budget(allowance);
            PropertiesIO::JsonReading reading;
            reading.schema = &c.schema;
            Utils::Expected<Properties, std::string> metadata = PropertiesIO::readJSON(c.text, budget, reading);
            ASSERT_TRUE(metadata) << metadata.error();
            if (oneByteShort)
            {
                ASSERT_TRUE(budget.take(budget.bound() - budget.taken() - (counted - 1)));
            }
            const std::size_t countedBefore = budget.taken();
            GenericASC owner;
            const ScopedLogCapture warnings;
            Testing::AllocationCount::startPeak();
            const std::size_t heldBefore = Testing::AllocationCount::held();
            const std::optional<std::string> refusal = ArchiveKeptContent::keep(
                owner, metadata.value(), c.schema.unread(), "spine.zip/metadata.json", budget);
            const std::size_t peak = Testing::AllocationCount::peak() - heldBefore;
            if (oneByteShort)
            {
                ASSERT_TRUE(refusal);
                EXPECT_EQ(*refusal,
                          fmt::format("what no reader reads of it, kept to be written back, would take, with the "
                                      "trees read, more than {} bytes of memory (24 for each of the {} bytes of "
                                      "JSON read, and 16 MiB)",
                                      budget.bound(), c.text.size()));
                EXPECT_TRUE(owner.unreadContent().empty());
                continue;
            }
            ASSERT_FALSE(refusal) << *refusal;
            EXPECT_FALSE(owner.unreadContent().empty());
            counted = budget.taken() - countedBefore;
            EXPECT_GT(counted, 0u);
            EXPECT_LE(peak, counted);
            EXPECT_LE(budget.taken(), budget.bound());
        }
    }
}
