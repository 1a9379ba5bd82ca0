// What the host exports to an archive it reads back, and Python's zipfile reads alike: collections
// of names with every kind of character a file system takes, control characters among them, and
// of as many entries as put the end-record signature into the archive's end record.
#include "tests/io/ArchiveRoundTrip.h"
#include "tests/io/CollectionArchives.h"
#include "tests/io/GeneratedCollections.h"
#include "tests/io/PeerMembersRoundTrip.h"
#include "tests/support/ExternalTool.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct ASCIoArchiveGeneratedTest : ArchiveFolderTest
{
    void SetUp() override
    {
        ArchiveFolderTest::SetUp();
        RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import zipfile'", "Python's zipfile");
        ASSERT_TRUE(zipfile.isRunning());
    }

    ZipfileReader zipfile;
};
}    // namespace

// Structures named with a control character export, and the export reopens: names are escaped
// where they are printed, and no reader refuses them. So do meshes keyed with an "@" first, which
// the metadata's layout gives its own members: a mesh's group is an item of "@children" named so.
TEST_F(ASCIoArchiveGeneratedTest, IdentifiersAndKeysWithControlCharactersOrAtSignsReopenAsExported)
{
    GenericASC collection;
    collection.setName("controls");
    const std::vector<std::string> identifiers = {"ESC \x1b[31mred", "BEL\a", "tab\tline\nreturn\r", "DEL\x7f",
                                                  "C1 \u0085", "\x01\x02\x1f"};
    for (const std::string& identifier : identifiers)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        structure->meshes().set("key \x1b\a", generatedMesh("mesh \x1b", 0));
        structure->meshes().set("@key", generatedMesh("mesh @", 1));
        collection.addAnatomicalStructure(std::move(structure));
    }
    EXPECT_EQ(archiveRoundTripDifference(collection, path("controls.zip"), zipfile), "");
}

// Drawn collections: identifiers and keys of letters, digits, punctuation, spaces, C0 and C1
// controls, DEL, letters of two to four bytes, combining marks and invisible characters, metadata
// texts of the same, a few structures and meshes each.
TEST_F(ASCIoArchiveGeneratedTest, DrawnCollectionsReopenAsExported)
{
    for (std::uint64_t seed = 1; seed <= 12; ++seed)
    {
        SeededChoices choices(seed);
        const std::unique_ptr<GenericASC> collection = generateCollection(choices);
        EXPECT_EQ(archiveRoundTripDifference(*collection, path(fmt::format("drawn{}.zip", seed)), zipfile), "")
            << "seed " << seed;
    }
}

// The drawn collections' exports, given a peer's members of every JSON type in their metadata
// files, at the root, in each structure's, mesh's, configuration's and its parameters': the
// export of what opened writes each back as the peer wrote it, after the format's own, and so
// does the export of what a container file kept of it.
TEST_F(ASCIoArchiveGeneratedTest, DrawnPeerMembersAreWrittenBackAsThePeerWroteThem)
{
    PeerMembersView python(RIVIZED_IO_SCRIPT_DIR "/archive_peer_members.py");
    ASSERT_TRUE(python.isRunning());
    for (std::uint64_t seed = 1; seed <= 8; ++seed)
    {
        SeededChoices choices(seed);
        const std::unique_ptr<GenericASC> collection = generateCollection(choices);
        const std::string exported = path(fmt::format("drawn{}.zip", seed));
        ASSERT_EQ(exportedTo(*collection, exported), Algorithm::Success);
        EXPECT_EQ(peerMembersRoundTripDifference(*collection, exported, folder.path().string(), choices, python), "")
            << "seed " << seed;
    }
}

// 19,280 entries (0x4B50) in a directory of a size ending in 0x0605: the end record's count and
// size spell its own signature, "PK\5\6", which readers are not to take for a second end record.
// The archive is what an export of 19,279 structures writes, written by the writer the export uses
// (an export of that many structures, and an import, take seconds); the host opens it as an import
// does before it reads anything, and zipfile lists the same entries.
TEST_F(ASCIoArchiveGeneratedTest, AnArchiveWhoseEndRecordSpellsItsSignatureOpens)
{
    SeededChoices choices(7);
    const std::vector<std::string> names = exportedEntryNames(drawIdentifiersSpellingTheEndSignature(choices));
    GenericASC one;
    one.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("S"));
    ASSERT_EQ(exportCollection(one, path("one.zip")), Algorithm::Success);
    std::vector<RawEntry> entries = {{names.front(), entryText(path("one.zip"), "metadata.json")}};
    for (std::size_t i = 1; i < names.size(); ++i)
        entries.push_back({names[i], "{}"});
    writeStreamedArchive(path("spelling.zip"), entries);
    std::ifstream archive(path("spelling.zip"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(archive)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(bytes.size() - 12, 4), std::string("PK\5\6", 4)) << "the count and size spell it";

    EXPECT_EQ(ASCIoAlgorithm().loadRefusal(path("spelling.zip")), "");
    const Compression::zip::ZipArchive zip(path("spelling.zip"), Compression::zip::ZipArchive::OpenExisting);
    EXPECT_EQ(zip.entryNames(), names);
    // zipfile lists the same entries in the same order; reading each of them takes it a second.
    std::string why;
    const auto python = zipfile.read(path("spelling.zip"), why, false);
    ASSERT_TRUE(python) << why;
    ASSERT_EQ(python->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ((*python)[i].name, names[i]) << i;
}
