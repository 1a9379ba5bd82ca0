// Collection archives from peers and later versions: metadata members the import does not read,
// kept as the JSON they are and written back, members given twice, and a root matrix given as
// unset. What the archives hold is checked as Python's zipfile and json read it.
#include "io/GenericASCRevududuFilePlugin.h"
#include "io/UnreadContent.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// Inserts `added` into a metadata text: right after the first `anchor` (a member of the object
/// being added to, with what follows it), or with `before`, before the object that holds it. The
/// anchor is sought after `after`, if given.
void insertAt(std::string& text, const std::string& anchor, const std::string& added, bool before = false,
              const std::string& after = {})
{
    const std::size_t at = text.find(anchor, after.empty() ? 0 : text.find(after));
    ASSERT_NE(at, std::string::npos) << anchor;
    if (before)
        text.insert(text.rfind('{', at), added);
    else
        text.insert(at + anchor.size(), added);
}

/// Members added to the root metadata and Liver's, first or last in the object.
struct Added
{
    std::string rootFirst;
    std::string rootLast;
    std::string liverFirst;
    /// Any other change of Liver's metadata, and of the root metadata.
    std::function<void(std::string& liver)> liver = {};
    std::function<void(std::string& root)> root = {};
};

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

    /// The archive as exported, with members added to the root metadata and Liver's.
    void writeWithMembers(const std::string& archive, const Added& added)
    {
        const auto withMembers = [this](const std::string& entry, const std::string& first, const std::string& last) {
            std::string text = entryText(intact(), entry);
            if (!last.empty())
                text.insert(text.rfind('}'), ", " + last);
            if (!first.empty())
                text.insert(1, first + ", ");
            return text;
        };
        std::string liver = withMembers("Liver/metadata.json", added.liverFirst, "");
        if (added.liver)
            added.liver(liver);
        std::string root = withMembers("metadata.json", added.rootFirst, added.rootLast);
        if (added.root)
            added.root(root);
        writeRawArchive(archive, entriesWith(intact(), {{"metadata.json", root}, {"Liver/metadata.json", liver}}));
    }

    /// What Python's zipfile and json read in the archive's metadata files beside the format's
    /// own members (archive_peer_members.py): a line per file. With `order`, whether the
    /// format's own members come first in each object.
    static std::string pythonView(const std::string& archive, bool order = false)
    {
        const ToolRun run = runTool(std::string(systemPython) + " " RIVIZED_IO_SCRIPT_DIR "/archive_peer_members.py " +
                                    (order ? "--order " : "") + shellQuoted(archive));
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

    /// Exports the collection with no warning; false when the export fails.
    static bool exportedQuietly(const AnatomicalStructureCollection& collection, const std::string& location)
    {
        ScopedLogCapture log;
        const int status = exportCollection(collection, location);
        EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
        return status == Algorithm::Success;
    }
};

const std::string keptText = ": kept unread, and written back when saved";
}    // namespace

// What a peer or a later version writes into the metadata, and this import does not read, opens
// with a warning naming it, and is written back by an export as the JSON it was: the same name,
// type, nesting and order, after the format's own members, which keep their order; an item of
// "@children" where it stood among the format's groups. So it is again once the collection went
// through a container file. Python reads the archives written as it read the one opened.
TEST_F(ASCIoArchivePeerMetadataTest, MembersNothingReadsAreWrittenBackAsTheJsonTheyAre)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import zipfile, json'", "Python 3");
    struct Case
    {
        const char* what;
        Added added;
        std::vector<std::string> kept;    // "<file>: <part>", as the import names them
        const char* counted;              // the line counting the parts beyond the first few, if any
    };
    const Case cases[] = {
        {"values of every type, at the root and in a structure",
         {R"("peerCount": 3, "peerScale": 1.5, "peerOff": false, "peerNone": null, "peerText": "é\u0007")",
          R"("peerBig": 18446744073709551616, "peerExponent": 1E2)",
          R"("peerList": [1, 2.50, true], "peerEmpty": [], "peerObject": {"by": "peer", "n": 2, "deep": {"x": [{}]}})"},
         {"metadata.json: member \"peerCount\"", "metadata.json: member \"peerScale\"",
          "metadata.json: member \"peerOff\"", "metadata.json: member \"peerNone\"",
          "metadata.json: member \"peerText\""},
         "5 more parts"},
        // Each of these made the whole archive refused.
        {"lists of what no list of texts holds",
         {R"("peerNulls": ["a", null], "peerNested": [[1, 2], []], "peerMixed": [{"a": 1}, "t"])", "",
          R"("peerObjects": [{"k": 1}, {"k": 2}])"},
         {"metadata.json: member \"peerNulls\"", "metadata.json: member \"peerNested\"",
          "metadata.json: member \"peerMixed\"", "Liver/metadata.json: member \"peerObjects\""},
         nullptr},
        {"names the format gives a meaning",
         {R"("@foo": {"k": 1}, "@@bar": 2, "a/b": "slash", "": "empty")", "", R"("@attributes": {"signed": "yes"})"},
         {"metadata.json: member \"@foo\"", "metadata.json: member \"@@bar\"", "metadata.json: member \"a/b\"",
          "metadata.json: member \"\"", "Liver/metadata.json: member \"@attributes\""},
         nullptr},
        {"members inside the format's groups",
         {"", "", "",
          [](std::string& liver) {
              insertAt(liver, R"("@name": "a")", R"(, "peerMesh": {"kind": "organ"})");
              insertAt(liver, R"("@name": "Configuration")", R"(, "peerSetting": true)");
              insertAt(liver, R"("@name": "parameters")", R"(, "peerParameter": 4)");
              insertAt(liver, R"("@meta": {)", R"("peerParameter": {"default": 0}, )");
              insertAt(liver, R"("@name": "Images")", R"(, "peerImages": [])");
          }},
         {"Liver/metadata.json: member \"peerMesh\" of \"Meshes/a\"",
          "Liver/metadata.json: member \"peerImages\" of \"Images\"",
          "Liver/metadata.json: member \"peerSetting\" of \"Configuration\"",
          "Liver/metadata.json: member \"peerParameter\" of \"Configuration/parameters\"",
          "Liver/metadata.json: member \"peerParameter\" of \"Configuration/parameters/@meta\""},
         nullptr},
        {"groups of \"@children\" among the format's, and one of a name read before",
         {"", "", "",
          [](std::string& liver) {
              insertAt(liver, R"("@name": "Images")", R"({"@name": "peerGroup", "n": [1]}, )", true);
              insertAt(liver, R"("@children": [)", R"({"@name": "peerInner"}, )", false, R"("@name": "a")");
              insertAt(liver, R"("@name": "Configuration")", R"({"@name": "Meshes", "again": 1}, )", true);
          }},
         {"Liver/metadata.json: group \"peerInner\" of \"Meshes/a\"", "Liver/metadata.json: group \"peerGroup\"",
          "Liver/metadata.json: group \"Meshes\""},
         nullptr},
        // Python reads the last one given, in the place of the first.
        {"a member given twice", {R"("peerTwice": 1, "peerOther": 2, "peerTwice": [3])", "", ""},
         {"metadata.json: member \"peerTwice\" is given 2 times; the last one is read",
          "metadata.json: member \"peerTwice\"", "metadata.json: member \"peerOther\""},
         nullptr},
    };
    const std::string archive = path("peer.zip");
    const std::string written = path("written.zip");
    const std::string asExported = pythonView(intact());
    // Each case on its own: one that fails goes on to the next.
    const auto check = [&](const Case& c) {
        writeWithMembers(archive, c.added);
        const std::string expected = pythonView(archive);
        ASSERT_NE(expected, asExported) << "the case adds what Python reads";

        std::vector<std::string> warnings;
        const Imported opened = imported(archive, warnings);
        ASSERT_EQ(opened.status, Algorithm::Success);
        std::vector<std::string> kept;
        for (const std::string& part : c.kept)
            kept.push_back(archive + "/" + part + (part.ends_with("is read") ? "" : keptText));
        if (c.counted)
            kept.push_back(std::string(c.counted) + keptText);
        EXPECT_EQ(warnings, kept);

        ASSERT_TRUE(exportedQuietly(*opened.collection, written));
        EXPECT_EQ(pythonView(written), expected);
        EXPECT_EQ(pythonView(written, true), pythonView(intact(), true)) << "the format's own members first";

        // Opened again, the written archive keeps the same, and writes it back alike; so does a
        // container file, saved and opened.
        std::vector<std::string> again;
        const Imported reopened = imported(written, again);
        ASSERT_EQ(reopened.status, Algorithm::Success);
        ASSERT_TRUE(exportedQuietly(*reopened.collection, path("container.brx")));
        const Imported container = importCollection(path("container.brx"));
        ASSERT_EQ(container.status, Algorithm::Success);
        ASSERT_TRUE(exportedQuietly(*container.collection, archive));
        EXPECT_EQ(pythonView(archive), expected);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

// Of a member given more than once in its object, the import reads the last one, as Python's json
// does, and names the ones it passes over; a group given twice is one group, of the last one's
// content, and an export writes it once.
TEST_F(ASCIoArchivePeerMetadataTest, AMemberGivenTwiceIsReadAsItsLastOne)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import zipfile, json'", "Python 3");
    // As a peer writes it, with none of the format's "@children".
    const std::string archive = path("twice.zip");
    writeRawArchive(archive, entriesWith(intact(), {{"metadata.json", R"({"version": "1.0", "name": "first",
        "serializationID": "revududu.GenericASC", "asOrder": ["Liver", "Spleen"], "Attributes": {"kind": "first"},
        "name": "second", "Attributes": {"kind": "second", "extra": "1"}, "name": "third"})"}}));
    const auto python = [](const std::string& file, const std::string& expression) {
        const ToolRun run = runTool(std::string(systemPython) +
                                    " -c 'import sys, zipfile, json; m = json.loads(zipfile.ZipFile(sys.argv[1])"
                                    ".read(\"metadata.json\")); print(json.dumps(" +
                                    expression + "))' " + shellQuoted(file));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    ASSERT_EQ(python(archive, "[m[\"name\"], m[\"Attributes\"]]"),
              "[\"third\", {\"kind\": \"second\", \"extra\": \"1\"}]\n");

    std::vector<std::string> warnings;
    const Imported opened = imported(archive, warnings);
    ASSERT_EQ(opened.status, Algorithm::Success);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            archive + "/metadata.json: member \"name\" is given 3 times; the last one is read",
                            archive + "/metadata.json: member \"Attributes\" is given 2 times; the last one is read"}));
    EXPECT_EQ(opened.collection->name(), "third");
    std::string kind;
    EXPECT_TRUE(opened.collection->attributes().param("kind", kind));
    EXPECT_EQ(kind, "second");
    EXPECT_TRUE(opened.collection->attributes().hasParam("extra"));

    ASSERT_TRUE(exportedQuietly(*opened.collection, path("written.zip")));
    EXPECT_EQ(python(path("written.zip"),
                     "[m[\"name\"], [c for c in m[\"@children\"] if c[\"@name\"] == \"Attributes\"]]"),
              "[\"third\", [{\"@name\": \"Attributes\", \"extra\": \"1\", \"kind\": \"second\"}]]\n");
}

// A member kept whose name the export writes itself at its place (a root "name" that is an object)
// cannot go back: the export names it, as it names what else it leaves behind, and a container
// file keeps it. So does what was kept inside a mesh the structure no longer holds.
TEST_F(ASCIoArchivePeerMetadataTest, WhatTheExportCannotWriteBackIsNamed)
{
    const std::string archive = path("peer.zip");
    writeWithMembers(archive, {"", "", "",
                               [](std::string& liver) {
                                   insertAt(liver, R"("@name": "b")", R"(, "peerMesh": 1)");
                               },
                               [](std::string& root) {
                                   const std::string name = R"("name": "Organs")";
                                   root.replace(root.find(name), name.size(), R"("name": {"peer": "object"})");
                               }});
    std::vector<std::string> warnings;
    const Imported opened = imported(archive, warnings);
    ASSERT_EQ(opened.status, Algorithm::Success);
    opened.collection->anatomicalStructure(0)->meshes().set("b", nullptr);

    ScopedLogCapture log;
    ASSERT_EQ(exportCollection(*opened.collection, path("written.zip")), Algorithm::Success);
    EXPECT_EQ(categorisedMessages(log, Log::Warning),
              (std::vector<std::string>{
                  "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the content of the collection \"Anatomical "
                  "Structures\" itself kept unread: member \"name\"; a container file (.brx) does",
                  "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the content of structure \"Liver\" kept "
                  "unread: member \"peerMesh\" of \"Meshes/b\"; a container file (.brx) does"}));
    EXPECT_TRUE(exportedQuietly(*opened.collection, path("peer.brx")));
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

// A container file keeps what the archive's metadata held and nothing reads in a group of the
// collection's and the structure's sub-trees, which its open keeps again, as any content it does
// not read, naming the members it holds.
TEST_F(ASCIoArchivePeerMetadataTest, AContainerFileKeepsThemAndNamesThemWhenOpened)
{
    const std::string archive = path("peer.zip");
    writeWithMembers(archive, {R"("peerNotes": "from a peer", "Version": "9")", "",
                               R"("Identifier": "Other", "Matrix": "peer", "deformation_peer": {"x": "1"})"});
    std::vector<std::string> warnings;
    const Imported opened = imported(archive, warnings);
    ASSERT_EQ(opened.status, Algorithm::Success);

    ScopedLogCapture log;
    ASSERT_EQ(exportCollection(*opened.collection, path("peer.brx")), Algorithm::Success);
    EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
    const Imported container = importCollection(path("peer.brx"));
    ASSERT_EQ(container.status, Algorithm::Success);
    EXPECT_TRUE(log.messages(Log::Error).empty()) << log.messages(Log::Error).front().text;
    // Named as the container file's own names, they would have been read as its own.
    EXPECT_EQ(identifiers(*container.collection), (std::vector<std::string>{"Liver", "Spleen"}));
    EXPECT_TRUE(container.collection->anatomicalStructure(0)->deformations().empty());
    const std::string factory = "AnatomicalPlugin.AnatomicalStructureFactory|";
    EXPECT_EQ(categorisedMessages(log, Log::Warning),
              (std::vector<std::string>{factory + "structure 0 (\"Liver\"), member \"Identifier\"" + keptText,
                                        factory + "structure 0 (\"Liver\"), member \"Matrix\"" + keptText,
                                        factory + "structure 0 (\"Liver\"), member \"deformation_peer\"" + keptText,
                                        factory + "its own member \"peerNotes\"" + keptText,
                                        factory + "its own member \"Version\"" + keptText}));
    EXPECT_EQ(ASCRevududuFileUtils::keptUnreadParts(*container.collection),
              (std::vector<std::string>{"collection \"Organs\": member \"peerNotes\"",
                                        "collection \"Organs\": member \"Version\"",
                                        "structure \"Liver\" of collection \"Organs\": member \"Identifier\"",
                                        "structure \"Liver\" of collection \"Organs\": member \"Matrix\"",
                                        "structure \"Liver\" of collection \"Organs\": member \"deformation_peer\""}));
}
