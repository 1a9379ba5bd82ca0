// Collection archives from peers and later versions: metadata members the import does not read,
// kept and written back, and a root matrix given as unset. What the written archives hold is
// checked as Python's zipfile and json read it.
#include "io/GenericASCRevududuFilePlugin.h"
#include "io/UnreadContent.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct ASCIoArchivePeerMetadataTest : ArchiveFolderTest
{
    void SetUp() override
    {
        ArchiveFolderTest::SetUp();
        auto collection = liverAndSpleen();
        Eigen::Matrix4d placed = Eigen::Matrix4d::Identity();
        placed.topRightCorner<3, 1>() = Eigen::Vector3d(5, -7, 12);
        collection->setMatrixToWorld(placed, true);
        ASSERT_EQ(exportCollection(*collection, intact()), Algorithm::Success);
    }

    std::string intact() const { return path("intact.zip"); }

    /// The archive as exported, with members added to the root metadata and Liver's, after the
    /// opening brace (`first`) or before the closing one (`last`).
    void writeWithMembers(const std::string& archive, const std::string& rootFirst, const std::string& rootLast,
                          const std::string& liverFirst)
    {
        const auto added = [this](const std::string& entry, const std::string& first, const std::string& last) {
            std::string text = entryText(intact(), entry);
            if (!last.empty())
                text.insert(text.rfind('}'), ", " + last);
            if (!first.empty())
                text.insert(1, first + ", ");
            return text;
        };
        writeRawArchive(archive, entriesWith(intact(), {{"metadata.json", added("metadata.json", rootFirst, rootLast)},
                                                        {"Liver/metadata.json", added("Liver/metadata.json", liverFirst, "")}}));
    }

    /// What Python's zipfile and json read in the archive's metadata files beside the format's
    /// own members: a line per file.
    static std::string pythonView(const std::string& archive)
    {
        const ToolRun run = runTool(std::string(systemPython) + " " RIVIZED_IO_SCRIPT_DIR "/archive_peer_members.py " +
                                    shellQuoted(archive));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }

    /// Imports the archive: the collection, with the warnings of the import.
    static Imported imported(const std::string& archive, std::vector<std::string>& warnings)
    {
        ScopedLogCapture log;
        Imported result = importCollection(archive);
        for (const Log::Message& m : log.messages(Log::Warning))
            warnings.push_back(m.text);
        EXPECT_TRUE(log.messages(Log::Error).empty()) << log.messages(Log::Error).front().text;
        return result;
    }
};
}    // namespace

// What a peer or a later version writes into the metadata, and this import does not read, opens
// with a warning naming it and goes back into the archive an export writes, in its order and
// among the groups where it stood; Python reads it there as it read it in the archive opened.
TEST_F(ASCIoArchivePeerMetadataTest, MembersNothingReadsAreWrittenBackByAnExport)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import zipfile, json'", "Python 3");
    struct Case
    {
        const char* what;
        std::string rootFirst;
        std::string rootLast;
        std::string liverFirst;
        std::vector<std::string> kept;    // "<file>: <part>", as the import names them
        const char* counted;              // the line counting the parts beyond the first few (of one file), if any
        /// What the format makes of a value Python reads otherwise: its texts, as the reader
        /// reads numbers and flags (pairs of Python's view of the archive opened and written).
        std::vector<std::pair<std::string, std::string>> asTexts = {};
    };
    const Case cases[] = {
        {"a text at the root and in a structure", R"("peerNotes": "from a peer")", "",
         R"("peerStructureNote": "checked")",
         {"metadata.json: parameter \"peerNotes\"", "Liver/metadata.json: parameter \"peerStructureNote\""}, nullptr},
        {"texts, lists and null, in their order", R"("peerB": "second", "peerA": ["x", "y é"], "peerNone": null)", "",
         R"("peerEmpty": [], "peerName": "")",
         {"metadata.json: parameter \"peerB\"", "metadata.json: parameter \"peerA\"",
          "metadata.json: parameter \"peerNone\"", "Liver/metadata.json: parameter \"peerEmpty\"",
          "Liver/metadata.json: parameter \"peerName\""},
         nullptr},
        {"nested groups, before the format's groups and after them",
         R"("peerInfo": {"by": "peer", "inner": {"depth": "2"}, "list": ["1"]})", R"("peerTail": {"k": "v"})",
         R"("Version": "2.0", "peerStructureGroup": {"a": {"b": "c"}})",
         {"metadata.json: group \"peerInfo\"", "metadata.json: group \"peerTail\"",
          "Liver/metadata.json: parameter \"Version\"", "Liver/metadata.json: group \"peerStructureGroup\""},
         nullptr},
        {"the attributes of the metadata and of a member the format reads",
         R"("@attributes": {"peerSigned": "yes"}, "@meta": {"name": {"attributes": {"peerLanguage": "en"}}})", "",
         "", {"metadata.json: attributes of its sub-tree", "metadata.json: attributes of parameter \"name\""}, nullptr},
        // An archive of many structures warns in a screenful.
        {"more parts than a screenful names", R"("peer1": "1", "peer2": "2", "peer3": "3", "peer4": "4")", "",
         R"("peer5": "5", "peer6": "6", "peer7": "7")",
         {"metadata.json: parameter \"peer1\"", "metadata.json: parameter \"peer2\"",
          "metadata.json: parameter \"peer3\"", "metadata.json: parameter \"peer4\"",
          "Liver/metadata.json: parameter \"peer5\""},
         "Liver/metadata.json: 2 more parts"},
        {"numbers and flags", R"("peerCount": 3, "peerScale": 1.5, "peerChecked": true)", "", "",
         {"metadata.json: parameter \"peerCount\"", "metadata.json: parameter \"peerScale\"",
          "metadata.json: parameter \"peerChecked\""},
         nullptr,
         {{R"(["peerCount", 3])", R"(["peerCount", "3"])"},
          {R"(["peerScale", 1.5])", R"(["peerScale", "1.5"])"},
          {R"(["peerChecked", true])", R"(["peerChecked", "1"])"}}},
    };
    const std::string archive = path("peer.zip");
    const std::string written = path("written.zip");
    const std::string asExported = pythonView(intact());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeWithMembers(archive, c.rootFirst, c.rootLast, c.liverFirst);
        std::string expected = pythonView(archive);
        ASSERT_NE(expected, asExported) << "the case adds what Python reads";
        for (const auto& [asRead, asText] : c.asTexts)
        {
            ASSERT_NE(expected.find(asRead), std::string::npos) << asRead;
            expected.replace(expected.find(asRead), asRead.size(), asText);
        }

        std::vector<std::string> warnings;
        const Imported opened = imported(archive, warnings);
        ASSERT_EQ(opened.status, Algorithm::Success);
        std::vector<std::string> kept;
        for (const std::string& part : c.kept)
            kept.push_back(archive + "/" + part + ": kept unread, and written back when saved");
        if (c.counted)
            kept.push_back(archive + "/" + c.counted + ": kept unread, and written back when saved");
        EXPECT_EQ(warnings, kept);

        ScopedLogCapture log;
        ASSERT_EQ(exportCollection(*opened.collection, written), Algorithm::Success);
        EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
        EXPECT_EQ(pythonView(written), expected);

        // Opened again, the written archive keeps the same, and writes it back alike.
        std::vector<std::string> again;
        const Imported reopened = imported(written, again);
        ASSERT_EQ(reopened.status, Algorithm::Success);
        EXPECT_EQ(again.size(), kept.size());
        ASSERT_EQ(exportCollection(*reopened.collection, archive), Algorithm::Success);
        EXPECT_EQ(pythonView(archive), expected);
    }
}

// A root matrix given as null or as an empty text is no matrix, as a missing one is: the
// collection keeps its own, and an export writes that. One that is there and cannot be read
// still refuses the archive, as taken for the identity it would move every structure.
TEST_F(ASCIoArchivePeerMetadataTest, ARootMatrixGivenAsUnsetIsReadAsMissing)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import zipfile, json'", "Python 3");
    const std::string root = entryText(intact(), "metadata.json");
    const std::size_t member = root.find("\"matrixToWorld\": ");
    ASSERT_NE(member, std::string::npos);
    const std::size_t value = member + std::string("\"matrixToWorld\": ").size();
    const std::size_t valueEnd = root.find('"', value + 1) + 1;
    const auto pythonMatrix = [](const std::string& archive) {
        const ToolRun run = runTool(std::string(systemPython) +
                                    " -c 'import sys, zipfile, json; "
                                    "print(json.loads(zipfile.ZipFile(sys.argv[1]).read(\"metadata.json\"))"
                                    "[\"matrixToWorld\"])' " +
                                    shellQuoted(archive));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    GenericASC unplaced;
    unplaced.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("Liver"));
    ASSERT_EQ(exportCollection(unplaced, path("unplaced.zip")), Algorithm::Success);
    const std::string collectionsOwn = pythonMatrix(path("unplaced.zip"));

    struct Case
    {
        const char* what;
        std::string metadata;
        bool opens;
    };
    const Case cases[] = {
        {"null", root.substr(0, value) + "null" + root.substr(valueEnd), true},
        {"an empty text", root.substr(0, value) + "\"\"" + root.substr(valueEnd), true},
        {"no member", root.substr(0, member) + root.substr(valueEnd + 1), true},
        {"a token that is no number", root.substr(0, value) + "\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 x\"" + root.substr(valueEnd),
         false},
        {"6 numbers", root.substr(0, value) + "\"1 0 0 0 1 0\"" + root.substr(valueEnd), false},
        {"a text of spaces", root.substr(0, value) + "\"  \"" + root.substr(valueEnd), false},
    };
    const std::string archive = path("unset.zip");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeRawArchive(archive, entriesWith(intact(), {{"metadata.json", c.metadata}}));
        ScopedLogCapture log;
        const Imported opened = importCollection(archive);
        std::vector<std::string> errors;
        for (const Log::Message& m : log.messages(Log::Error))
            errors.push_back(m.text);
        if (!c.opens)
        {
            EXPECT_EQ(opened.status, Algorithm::Error);
            EXPECT_EQ(errors, std::vector<std::string>{"Issue reading global metadata: " + archive + "/metadata.json"});
            continue;
        }
        EXPECT_EQ(opened.status, Algorithm::Success);
        EXPECT_TRUE(errors.empty()) << errors.front();
        if (!opened.collection)
            continue;
        EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
        EXPECT_TRUE(opened.collection->matrixToWorld().isIdentity());
        ASSERT_EQ(exportCollection(*opened.collection, path("written.zip")), Algorithm::Success);
        EXPECT_EQ(pythonMatrix(path("written.zip")), collectionsOwn);
    }
}

// A container file keeps what the archive's metadata held and nothing reads in the collection's
// and the structure's sub-trees, as the values they were read as; its open keeps it again, as
// any content it does not read, and names it.
TEST_F(ASCIoArchivePeerMetadataTest, ASaveToAContainerFileKeepsThemInItsKeptContent)
{
    const std::string archive = path("peer.zip");
    writeWithMembers(archive, R"("peerNotes": "from a peer")", R"("peerTail": {"k": "v"})",
                     R"("peerStructureNote": "checked")");
    std::vector<std::string> warnings;
    const Imported opened = imported(archive, warnings);
    ASSERT_EQ(opened.status, Algorithm::Success);

    GenericASCRevududuFilePlugin plugin;
    std::ostringstream body;
    ASSERT_TRUE(plugin.save(opened.collection.get(), body, nullptr));
    static_cast<void>(editedBody(body.str(), [](Properties& root, OwningDataList&) {
        std::string text;
        EXPECT_TRUE(root.param("peerNotes", text));
        EXPECT_EQ(text, "from a peer");
        const Properties* tail = root.subProperties("peerTail");
        ASSERT_NE(tail, nullptr);
        EXPECT_TRUE(tail->param("k", text));
        EXPECT_EQ(text, "v");
        const Properties* liver = root.subProperties("as_0");
        ASSERT_NE(liver, nullptr);
        EXPECT_TRUE(liver->param("peerStructureNote", text));
        EXPECT_EQ(text, "checked");
    }));

    ScopedLogCapture log;
    ASSERT_EQ(exportCollection(*opened.collection, path("peer.brx")), Algorithm::Success);
    EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
    const Imported container = importCollection(path("peer.brx"));
    ASSERT_EQ(container.status, Algorithm::Success);
    const std::string factory = "AnatomicalPlugin.AnatomicalStructureFactory|";
    const std::string kept = ": kept unread, and written back when saved";
    EXPECT_EQ(categorisedMessages(log, Log::Warning),
              (std::vector<std::string>{factory + "structure 0 (\"Liver\"), parameter \"peerStructureNote\"" + kept,
                                        factory + "its own parameter \"peerNotes\"" + kept,
                                        factory + "its own group \"peerTail\"" + kept}));
    // Kept as a container file keeps what it does not read, they are of its layout: an archive
    // names them among what it leaves behind.
    log.clear();
    ASSERT_EQ(exportCollection(*container.collection, path("again.zip")), Algorithm::Success);
    EXPECT_EQ(categorisedMessages(log, Log::Warning),
              (std::vector<std::string>{
                  "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the content of the collection \"Organs\" "
                  "itself kept unread: parameter \"peerNotes\" and group \"peerTail\"; a container file (.brx) does",
                  "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the content of structure \"Liver\" kept "
                  "unread: parameter \"peerStructureNote\"; a container file (.brx) does"}));
}

// A member named as a container file names what its sub-tree reader reads, or its writer writes,
// would be read as the file's own (a structure's "Identifier", a deformation's group) or lost to
// it: a save there leaves it out and names it, and the archive's own export still keeps it.
TEST_F(ASCIoArchivePeerMetadataTest, MembersNamedAsAContainerFileNamesItsOwnAreLeftOutOfItWithAWarning)
{
    const std::string archive = path("peer.zip");
    writeWithMembers(archive, R"("Version": "9", "as_5": {"k": "v"}, "peerNotes": "from a peer")", "",
                     R"("Identifier": "Other", "Matrix": "peer", "deformation_peer": {"x": "1"}, "peerNote": "kept")");
    std::vector<std::string> warnings;
    const Imported opened = imported(archive, warnings);
    ASSERT_EQ(opened.status, Algorithm::Success);
    EXPECT_EQ(warnings.size(), 6u) << "five parts named, and a line counting the rest";

    ScopedLogCapture log;
    ASSERT_EQ(exportCollection(*opened.collection, path("peer.brx")), Algorithm::Success);
    const std::string factory = "AnatomicalPlugin.AnatomicalStructureFactory|";
    const std::string left = ", kept unread of an archive, is left out: the container file gives that name a meaning "
                             "of its own";
    EXPECT_EQ(categorisedMessages(log, Log::Warning),
              (std::vector<std::string>{factory + "collection \"Organs\": parameter \"Version\"" + left,
                                        factory + "collection \"Organs\": group \"as_5\"" + left,
                                        factory + "structure \"Liver\": parameter \"Identifier\"" + left,
                                        factory + "structure \"Liver\": parameter \"Matrix\"" + left,
                                        factory + "structure \"Liver\": group \"deformation_peer\"" + left}));
    log.clear();
    const Imported container = importCollection(path("peer.brx"));
    ASSERT_EQ(container.status, Algorithm::Success);
    EXPECT_EQ(identifiers(*container.collection), (std::vector<std::string>{"Liver", "Spleen"}));
    EXPECT_TRUE(container.collection->anatomicalStructure(0)->deformations().empty());
    EXPECT_TRUE(log.messages(Log::Error).empty()) << log.messages(Log::Error).front().text;
    EXPECT_EQ(ASCRevududuFileUtils::keptUnreadParts(*container.collection),
              (std::vector<std::string>{"collection \"Organs\": parameter \"peerNotes\"",
                                        "structure \"Liver\" of collection \"Organs\": parameter \"peerNote\""}));

    // The archive has a place for each of them.
    ASSERT_EQ(exportCollection(*opened.collection, path("written.zip")), Algorithm::Success);
    const std::optional<Properties> liver = PropertiesIO::loadFromString(entryText(path("written.zip"), "Liver/metadata.json"));
    ASSERT_TRUE(liver);
    std::string text;
    EXPECT_TRUE(liver->param("Identifier", text));
    EXPECT_EQ(text, "Other");
    EXPECT_NE(liver->subProperties("deformation_peer"), nullptr);
}
