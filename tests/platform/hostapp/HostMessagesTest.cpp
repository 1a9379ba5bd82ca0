// What the stand-in host says of the files it opens and saves stays short and whole whatever the
// file holds: a screenful at most for a file of any size, one line per message whatever a name
// in it holds, each refusal with its cause, and nothing that a file kept dropped without a word.
#include "platform/core/Properties.h"
#include "platform/core/String.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/hostapp/CraftedContainerFiles.h"
#include "tests/platform/hostapp/HostProcess.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

// A file of thousands of structures, each of which loses a part or keeps one unread, gives a
// screenful: a refusal names the first five parts it would drop and counts the rest, a
// recovering open names as many lines and counts the rest, and the warnings of one kind are named
// five across the whole file, whichever structure they are of, and counted.
TEST(HostMessagesTest, AFileOfThousandsOfStructuresGivesAScreenful)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    constexpr int count = 2000;
    writeFile(path("dropped.brx"), collectionOfStructures(count, [](Properties&) {}));
    writeFile(path("kept.brx"), collectionOfStructures(count, [](Properties& structure) {
                  Properties& keypoints = *structure.addSubProperties("keypoints");
                  keypoints.setParam("Names", std::vector<std::string>{"tip"});
                  keypoints.setParam("Values", std::string("1 2 3"));
                  for (int group = 0; group < 6; ++group)
                      structure.addSubProperties(fmt::format("peer{}", group));
              }));
    const auto firstFive = [](const auto& line) {
        std::vector<std::string> lines;
        for (int i = 0; i < 5; ++i)
            lines.push_back(line(i));
        return lines;
    };
    const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const auto noKeypoints = [](int i) {
        return fmt::format("element 0 (\"many\", block type 624004), structure {} (\"S{}\"): it has no \"keypoints\" "
                           "group",
                           i, i);
    };
    const std::string factory = "[warning] AnatomicalPlugin.AnatomicalStructureFactory: ";
    const std::string kept = ": kept unread, and written back when saved";
    const std::vector<std::string> keptOnOpen = with(
        firstFive([&](int group) { return fmt::format("{}structure 0 (\"S0\"), group \"peer{}\"{}", factory, group, kept); }),
        {factory + "11,995 more parts" + kept});
    // The archive names what it does not keep, of each kind the first five structures.
    const std::string archive = "[warning] RivizedPlugin.ASCIoAlgorithm: The archive does not keep the ";
    const std::string containerDoes = "; a container file (.brx) does";
    const std::vector<std::string> keptOnSave = with(
        with(keptOnOpen,
             firstFive([&](int i) { return fmt::format("{}keypoints of structure \"S{}\"{}", archive, i, containerDoes); })),
        with({archive + "keypoints of 1,995 more structures" + containerDoes}, firstFive([&](int i) {
                 return fmt::format("{}content of structure \"S{}\" kept unread: group \"peer0\", group \"peer1\", group "
                                    "\"peer2\", group \"peer3\", group \"peer4\" and 1 more{}",
                                    archive, i, containerDoes);
             })));
    struct Case
    {
        std::string arguments;
        int exitCode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {shellQuoted(path("dropped.brx")), 2,
         {"rivized-host: cannot open " + path("dropped.brx") + ": part of it cannot be read, and was dropped: " +
          String::join(firstFive(noKeypoints), "; ") + " and 1,995 more"}},
        {"--recover " + shellQuoted(path("dropped.brx")), 0,
         with(firstFive([&](int i) { return "rivized-host: " + path("dropped.brx") + ": left out " + noKeypoints(i); }),
              {"rivized-host: " + path("dropped.brx") + ": left out 1,995 more parts"})},
        {shellQuoted(path("kept.brx")), 0, keptOnOpen},
        {shellQuoted(path("kept.brx")) + " --save " + shellQuoted(path("kept.zip")), 0,
         with(keptOnSave, {archive + "content of 1,995 more structures kept unread" + containerDoes})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const auto [exitCode, lines] = hostLines(c.arguments);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(lines, c.lines);
    }
}

// A name read from a file that holds a control character (a NUL, a line break, an escape) does
// not cut or split the warning that names it, nor act on a terminal: it is written as an escape,
// on standard error as a pipe and as a terminal takes it.
TEST(HostMessagesTest, AControlCharacterInANameIsWrittenAsAnEscape)
{
    Filesystem::TemporaryDirectory folder;
    struct Name
    {
        std::string json;       // as the archive's metadata writes it
        std::string written;    // as the warnings name it
    };
    const Name names[] = {{"x\\u0000y", "x\\x00y"}, {"p\\nq", "p\\nq"}, {"e\\u001bz", "e\\x1bz"}, {"t\\tu", "t\\x09u"}};
    // The root metadata names each folder twice, and the archive lacks them.
    std::vector<std::string> listed;
    std::vector<std::string> repeated;
    std::vector<std::string> missing;
    for (const Name& name : names)
    {
        listed.insert(listed.end(), 2, "\"" + name.json + "\"");
        repeated.push_back("\"" + name.written + "\"");
        missing.push_back("structure folder \"" + name.written +
                          "\", which the root metadata's \"asOrder\" names: it is missing from the archive");
    }
    const std::string archive = (folder.path() / "named.zip").string();
    ASSERT_TRUE(SampleData::makeRawArchive(
        archive, {{"metadata.json", "{\"version\": \"1.0\", \"serializationID\": \"revududu.GenericASC\", \"asOrder\": [" +
                                        String::join(listed, ", ") + "]}"}}));
    const std::string category = "[warning] RivizedPlugin.ASCIoAlgorithm: ";
    const std::vector<std::string> expected = {
        category + "The root metadata's \"asOrder\" names a folder more than once, which is read once: " +
            String::join(repeated, ", "),
        category + "The archive lacks what its metadata names, and has no \"filesLeftOut\" record to say that it left "
                   "that out; read without it: " +
            String::join(missing, "; ")};
    const auto [exitCode, lines] = hostLines(shellQuoted(archive));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(lines, expected);

    RIVIZED_REQUIRE_TOOL("script --version", "script (util-linux)");
    const std::string host = shellQuoted(RIVIZED_HOST) + " " + shellQuoted(archive) + " >/dev/null";
    const ToolRun onTerminal = runTool("script -qec " + shellQuoted(host) + " /dev/null </dev/null");
    EXPECT_EQ(linesOf(String::replaceAllCopy(onTerminal.output, "\r\n", "\n")), expected);
}

// Recovering, each part left out is named in one line, and in that line alone: what the plug-in
// logged as it failed to read the part, and its warnings that follow from the loss, are not
// shown beside it.
TEST(HostMessagesTest, ARecoveredPartIsNamedInItsLineAlone)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const auto withKeypoints = [](Properties& structure) { structure.addSubProperties("keypoints"); };
    const std::string identity = "\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"";
    ASSERT_TRUE(SampleData::makeRawArchive(
        path("peer-type.zip"),
        {{"metadata.json",
          R"({"version": "1.0", "serializationID": "revududu.GenericASC", "asOrder": ["S0"]})"},
         {"S0/metadata.json", R"({"serializationID": "peer.Structure", "matrixToWorld": )" + identity + "}"}}));
    struct Case
    {
        std::string file;
        ByteBuffer bytes;    // none for an archive made above
        std::string leftOut;
    };
    const std::string collection = "element 0 (\"many\", block type 624004), structure 0 (\"S0\")";
    const Case cases[] = {
        {"peer-type.brx", collectionOfStructures(1, [&](Properties& structure) {
             structure.setParam("serializationID", "peer.Structure");
             withKeypoints(structure);
         }),
         collection + ": no loaded library registers its type \"peer.Structure\""},
        {"spline-without-points.brx", collectionOfStructures(1, [&](Properties& structure) {
             withKeypoints(structure);
             structure.addSubProperties("splines")->setParam("Names", std::vector<std::string>{"canal"});
         }),
         collection + ", spline \"canal\": \"_canal\" is missing"},
        {"set-of-fewer.brx", fileOf(Properties(), {collectionSetBlock(2, {collectionBlock(collectionRoot(1, withKeypoints))})}),
         "element 0 (\"set\", block type 628004), collection 1: the collection count announces more than the block "
         "holds"},
        {"peer-type.zip", {}, "structure folder \"S0\": its metadata.json gives the type \"peer.Structure\", which no "
                              "plug-in makes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty())
            writeFile(path(c.file), c.bytes);
        const auto [exitCode, lines] = hostLines("--recover " + shellQuoted(path(c.file)));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(lines, std::vector<std::string>{"rivized-host: " + path(c.file) + ": left out " + c.leftOut});
    }
}

// Every refusal gives its cause: after the format's own error, which names the file or folder,
// what is wrong with it, and where the error does not say it, what the user can do; where the zip
// reader cannot read an archive, why, as unzip and zipfile say it.
TEST(HostMessagesTest, EveryRefusalOfAnArchiveGivesItsCause)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::string root = R"({"version": "1.0", "serializationID": "revududu.GenericASC", "asOrder": ["S0"]})";
    const auto structure = [](const std::string& type, const std::string& identifier) {
        return R"({"serializationID": ")" + type + R"(", "matrixToWorld": "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", )" +
               R"("@children": [{"@name": "Configuration", "@children": [{"@name": "parameters", "identifier": ")" +
               identifier + R"("}]}]})";
    };
    const std::string generic = "revududu.GenericAnatomicalStructure";
    using Write = std::function<bool(const std::string& path, const std::vector<SampleData::RawEntry>& entries)>;
    const Write raw = [](const std::string& path, const std::vector<SampleData::RawEntry>& entries) {
        return SampleData::makeRawArchive(path, entries);
    };
    const Write stored = [](const std::string& path, const std::vector<SampleData::RawEntry>& entries) {
        return SampleData::makeStoredArchive(path, entries);
    };
    const Write countingOneMore = [](const std::string& path, const std::vector<SampleData::RawEntry>& entries) {
        const SampleData::StoredArchiveParts parts = SampleData::storedArchiveParts(entries);
        const std::string directory = String::join(parts.records, "");
        std::ofstream out(path, std::ios::binary);
        out << parts.entries << directory
            << SampleData::endRecord(std::uint32_t(entries.size() + 1), std::uint32_t(directory.size()),
                                     std::uint32_t(parts.entries.size()));
        return bool(out);
    };
    const Write endingTwice = [](const std::string& path, const std::vector<SampleData::RawEntry>& entries) {
        return SampleData::makeArchiveEndingTwice(path, entries, {{"metadata.json", R"({"version": "1.0", )"
                                                                                    R"("serializationID": )"
                                                                                    R"("revududu.GenericASC"})"}});
    };
    const std::vector<SampleData::RawEntry> readable = {{"metadata.json", root},
                                                        {"S0/metadata.json", structure(generic, "S0")}};
    const auto readableWith = [&readable](const SampleData::RawEntry& entry) {
        std::vector<SampleData::RawEntry> entries = readable;
        entries.push_back(entry);
        return entries;
    };
    const std::string longFolder(300, 'D');
    const std::string noZip = "it is no readable zip archive (";
    struct Case
    {
        std::string file;
        std::vector<SampleData::RawEntry> entries;
        std::string refusal;    // after "cannot open <archive>: "
        Write write = {};       // none: with libzip
    };
    const Case cases[] = {
        {"named-apart.zip",
         {{"metadata.json", root}, {"S0/metadata.json", structure(generic, "Kidney")}},
         "Issue reading mesh. No AS with identifier: S0: the folder's metadata.json gives its structure the identifier "
         "\"Kidney\", and the meshes of a structure are read from the folder named by its identifier: name the folder "
         "and the structure alike"},
        {"peer-type.zip",
         {{"metadata.json", root}, {"S0/metadata.json", structure("peer.Structure", "S0")}},
         "Issue reading metadata: " + path("peer-type.zip") +
             "/S0/metadata.json: its metadata.json gives the type \"peer.Structure\", which no plug-in makes"},
        {"broken-mesh.zip",
         {{"metadata.json", root}, {"S0/metadata.json", structure(generic, "S0")}, {"S0/a.stl", "solid broken\nfacet"}},
         "Issue reading mesh: " + path("broken-mesh.zip") + "/S0/a.stl: ASCII STL: \"normal\" expected in facet 0"},
        {"untyped.zip", {{"metadata.json", R"({"version": "1.0"})"}},
         "Issue reading global metadata: " + path("untyped.zip") + "/metadata.json: it gives no \"serializationID\""},
        // What the zip reader cannot read, named as unzip and zipfile name it.
        {"aes.zip", {{"metadata.json", root}, {.name = "S0/metadata.json", .content = "{}", .method = 99}},
         noZip + "entry \"S0/metadata.json\" is compressed with method 99 (AES encryption), which this reader lacks)",
         stored},
        {"ppmd.zip", {{"metadata.json", root}, {.name = "S0/metadata.json", .content = "{}", .method = 98}},
         "Issue reading metadata: " + path("ppmd.zip") +
             "/S0/metadata.json: its metadata.json cannot be read: it is compressed with method 98 (PPMd), which this "
             "reader lacks",
         stored},
        {"counted-one-more.zip", readable,
         noZip + "Zip archive inconsistent: its end record counts 3 entries, and its central directory holds 2)",
         countingOneMore},
        {"not-utf8.zip", readableWith({.name = "S0/\xff.stl", .content = "", .utf8Flag = true}),
         noZip + "Zip archive inconsistent: the name of entry 3 is flagged as UTF-8, and is no UTF-8: \"S0/\\xFF.stl\")",
         stored},
        {"long-folder.zip", readableWith({longFolder + "/a.stl", ""}),
         "Cannot extract entry \"" + longFolder.substr(0, 100) + "…\" of zip archive " + path("long-folder.zip") +
             ": a folder name in it has 300 bytes, more than the 255 the file system takes"},
        {"ending-twice.zip", readable,
         noZip + "Zip archive inconsistent: more than one end record could be meant: one lies in the comment of "
                 "another, and readers take either)",
         endingTwice},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE((c.write ? c.write : raw)(path(c.file), c.entries));
        const auto [exitCode, lines] = hostLines(shellQuoted(path(c.file)));
        EXPECT_EQ(exitCode, 2);
        EXPECT_EQ(lines, std::vector<std::string>{"rivized-host: cannot open " + path(c.file) + ": " + c.refusal});
    }
}

// What a file kept unread with the promise of writing it back goes only with a warning that
// names it: when a run clears the collection that kept it, and when a save puts a run's outputs
// in the place of the file, but for what the outputs carry along (copies of its collections).
TEST(HostMessagesTest, WhatAFileKeptUnreadGoesOnlyWithAWarningNamingIt)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    Properties fileProperties;
    fileProperties.setParam("k", "v");
    Properties root = collectionRoot(1, [](Properties& structure) { structure.addSubProperties("keypoints"); });
    root.setParam("peerVersion", "2");
    root.addSubProperties("peerLayers");
    const ByteBuffer collection = collectionBlock(root, {unknownBlock(5555, "extra", "x", treeInOrder({}))});
    const ByteBuffer peer = unknownBlock(5555, "peer", "payload", treeInOrder({}));
    writeFile(path("collection.brx"), fileOf(fileProperties, {collection, peer}));
    writeFile(path("set.brx"), fileOf(fileProperties, {collectionSetBlock(1, {collection}, [](Properties& setRoot) {
                                                         setRoot.setParam("peerFrameRate", "30");
                                                     }),
                                                     peer}));
    struct Case
    {
        std::string arguments;
        std::string category;    // of the lines the case is about
        std::vector<std::string> lines;
    };
    const std::string replaced = ": the run's outputs replace the file opened from it, and go without what it kept "
                                 "unread to write back when saved: ";
    const Case cases[] = {
        {"--run RivizedPluginClearASCAlgorithm " + shellQuoted(path("collection.brx")) + " --save " +
             shellQuoted(path("cleared.brx")),
         "[warning] Rivized.ClearASCAlgorithm: ",
         {"[warning] Rivized.ClearASCAlgorithm: Clearing the collection \"many\" drops what it kept unread of its file, "
          "which is not written back when saved: parameter \"peerVersion\", group \"peerLayers\" and element \"extra\" "
          "of block type 5555"}},
        {"--run RivizedPluginSplitASCSetAlgorithm " + shellQuoted(path("set.brx")) + " --save " +
             shellQuoted(path("elsewhere.brx")),
         "[warning] IO: ", {}},
        // The collections it is split into carry what they kept.
        {"--run RivizedPluginSplitASCSetAlgorithm " + shellQuoted(path("set.brx")) + " --save " +
             shellQuoted(path("set.brx")),
         "[warning] IO: ",
         {"[warning] IO: " + path("set.brx") + replaced +
          "set \"set\": parameter \"peerFrameRate\", block \"peer\" of type 5555 and file property \"k\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const auto [exitCode, lines] = hostLines(c.arguments);
        EXPECT_EQ(exitCode, 0);
        std::vector<std::string> about;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(about),
                     [&c](const std::string& line) { return line.starts_with(c.category); });
        EXPECT_EQ(about, c.lines);
    }
}
