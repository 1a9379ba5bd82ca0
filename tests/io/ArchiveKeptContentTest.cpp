#include "io/ArchiveKeptContent.h"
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
/// A collection's root metadata of the format's own members and `groups` groups and as many
/// parameters that a peer wrote and the import does not read.
std::string rootMetadataWithPeerParts(int groups)
{
    std::string text = R"({"version": "1.0", "name": "Spine", "serializationID": "revududu.GenericASC")";
    for (int i = 0; i < groups; ++i)
        text += fmt::format(R"(, "peerNote{:06}": "checked by the peer", "peer{:06}": {{"note": "a peer's note {}"}})",
                            i, i, i);
    return text + R"(, "Attributes": {"description": "a spine"}})";
}
}    // namespace

// What a metadata file holds and the import does not read is kept as a copy, held with the trees
// of the open: the copy is counted against the open's budget before it is made, allocation by
// allocation no more than counted, and when it would not fit, the open is refused in one line and
// nothing is kept. Uncounted, it took the budget twice over with the metadata's tree.
TEST(ArchiveKeptContentTest, WhatIsKeptIsCountedAgainstTheOpensBudgetBeforeItIsMade)
{
    const std::string text = rootMetadataWithPeerParts(10000);
    for (const std::size_t allowance : {std::size_t(16) << 20, std::size_t(0)})
    {
        SCOPED_TRACE(allowance);
        PropertiesIO::ReadBudget budget(allowance);
        Utils::Expected<Properties, std::string> metadata = PropertiesIO::readJSON(text, budget);
        ASSERT_TRUE(metadata) << metadata.error();
        const std::size_t countedBefore = budget.taken();
        GenericASC owner;
        const ScopedLogCapture warnings;
        Testing::AllocationCount::startPeak();
        const std::size_t heldBefore = Testing::AllocationCount::held();
        const std::optional<std::string> refusal = ArchiveKeptContent::keep(
            owner, metadata.value(), ArchiveKeptContent::MetadataFile::Root, "spine.zip/metadata.json", budget);
        const std::size_t peak = Testing::AllocationCount::peak() - heldBefore;
        if (allowance == 0)
        {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(*refusal, fmt::format("what no reader reads of it, kept to be written back, would take, with the "
                                            "trees read, more than {} bytes of memory (24 for each of the {} bytes of "
                                            "JSON read, and 0 MiB)",
                                            budget.bound(), text.size()));
            EXPECT_TRUE(owner.unreadContent().empty());
            continue;
        }
        ASSERT_FALSE(refusal) << *refusal;
        EXPECT_FALSE(owner.unreadContent().empty());
        EXPECT_LE(peak, budget.taken() - countedBefore);
        EXPECT_LE(budget.taken(), budget.bound());
    }
}
