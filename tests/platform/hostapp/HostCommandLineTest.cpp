// The stand-in host on the command line: a file it cannot read, or reads only in part, stops it
// with a non-zero exit and one last line on standard error that says what is wrong, unless the
// user asks it to recover what it can; so does a run that lacks its input. What it opens it
// saves again as it came, and long opens and saves show their progress.
#include "platform/algo/RevududuFile.h"
#include "platform/core/Filesystem.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/String.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/platform/hostapp/CraftedContainerFiles.h"
#include "tests/platform/hostapp/EditedArchives.h"
#include "tests/platform/hostapp/HostProcess.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// Everything the host wrote on standard error, given the arguments (quoted for the shell).
std::string hostErrors(const std::string& arguments)
{
    std::string output = hostRun(arguments).output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

/// The same, opening the file.
std::pair<int, std::string> openWithHost(const std::string& file)
{
    return runHost(shellQuoted(file));
}

/// Changes the checksum of every entry of the zip archive, in its local and its central header:
/// each entry then reads as damaged.
void damageChecksums(const std::string& archive)
{
    ByteBuffer bytes = readFile(archive);
    const std::pair<std::string, std::size_t> headers[] = {{"PK\x03\x04", 14}, {"PK\x01\x02", 16}};
    for (const auto& [signature, checksum] : headers)
        for (auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end()); at != bytes.end();
             at = std::search(at + 1, bytes.end(), signature.begin(), signature.end()))
            *(at + std::ptrdiff_t(checksum)) ^= 1;
    writeFile(archive, bytes);
}
}    // namespace

// A file the host cannot read, or reads only in part, and a save it cannot make stop it with
// exit code 2 and one line on standard error that gives the root cause: no warning or error
// of the reader or writer comes before it, and what followed from the cause is left out.
TEST(HostCommandLineTest, AFileReadOnlyInPartOrNotAtAllStopsTheHostWithTheReason)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const char* name) { return (folder.path() / name).string(); };
    auto first = sampleMesh();
    auto second = sampleMesh();
    second->setName("second");
    ByteBuffer meshes;
    ASSERT_TRUE(RevududuFile(meshes).save(DataList{first.get(), second.get()}));
    writeFile(path("meshes.brx"), meshes);
    damageMeshBlock(meshes, 1);
    writeFile(path("damaged.brx"), meshes);
    // Opening warns of the block it keeps unread before the load turns out to have dropped one.
    writeFile(path("kept-and-damaged.brx"), withBlockFirst(meshes, unknownBlock(5555, "peer", "", treeInOrder({}))));
    second->setName("sec\nond");
    ByteBuffer lineBreak;
    ASSERT_TRUE(RevududuFile(lineBreak).save(DataList{first.get(), second.get()}));
    damageMeshBlock(lineBreak, 1);
    writeFile(path("line-break.brx"), lineBreak);
    writeFile(path("random.zip"), ByteBuffer{0x50, 0x4b, 0x03, 0x04, 0x9c, 0x01, 0xff, 0x00, 0x17});
    ASSERT_TRUE(SampleData::makeRawArchive(path("other.zip"), {{"Liver/metadata.json", "{}"}}));
    std::uint64_t damageAt = 0;
    writeFile(path("corrupt-collection.brx"), withFirstNestedFilePropertiesCut(savedSpine(folder), damageAt));
    ASSERT_TRUE(SampleData::makeRawArchive(path("checksum.zip"), {{"metadata.json", "{}"}}));
    damageChecksums(path("checksum.zip"));
    const std::string spine = "element 0 (\"Sample spine\", block type 624004)";
    const auto open = [&path](const char* file) { return shellQuoted(path(file)); };
    const auto cannotOpen = [&path](const char* file) { return "cannot open " + path(file) + ": "; };

    // A save given room for a few kilobytes only: writing past them fails rather than ending
    // the process.
    const std::string fewKilobytes = "ulimit -f 8; trap '' XFSZ; ";
    struct Case
    {
        std::string arguments;
        std::string reason;
        std::string shellFirst = "";    // what the shell does before it starts the host
    };
    const Case cases[] = {
        {open("damaged.brx"), cannotOpen("damaged.brx") + "part of it cannot be read, and was dropped: element 1 "
                                                         "(\"second\", block type 2): its content is corrupt"},
        {open("kept-and-damaged.brx"), cannotOpen("kept-and-damaged.brx") +
                                           "part of it cannot be read, and was dropped: element 2 (\"second\", block "
                                           "type 2): its content is corrupt"},
        // A line break in a name read from the file does not split the line.
        {open("line-break.brx"), cannotOpen("line-break.brx") + "part of it cannot be read, and was dropped: element 1 "
                                                               "(\"sec\\nond\", block type 2): its content is corrupt"},
        {open("random.zip"), cannotOpen("random.zip") + "it is no readable zip archive (Not a zip archive)"},
        {open("other.zip"), cannotOpen("other.zip") + "it is no collection archive: it has no root metadata.json"},
        {open("corrupt-collection.brx"),
         cannotOpen("corrupt-collection.brx") + "none of it can be read: " + spine +
             ": the file it holds cannot be read: the file properties are corrupt (at byte " +
             std::to_string(damageAt) + ")"},
        // Recovering, the nested file goes without its properties and the blocks read amiss
        // after them, and then the collection's plug-in cannot read it: each is named, the
        // plug-in's own error too.
        {"--recover " + open("corrupt-collection.brx"),
         cannotOpen("corrupt-collection.brx") + "none of it can be read: " + spine +
             ", the file properties: they are corrupt; " + spine +
             ", the end of block 0 and what follows it: block 0 is longer than the bytes left; " + spine +
             ": its plug-in could not read it: Failed to load properties"},
        {open("checksum.zip"), cannotOpen("checksum.zip") + "its root metadata.json cannot be read: Cannot read entry "
                                                           "metadata.json of zip archive " +
                                   path("checksum.zip") + ": CRC error"},
        // The file grows past what the process may write: the collection's plug-in logs its
        // bare "Failed to save RevududuFile data." on the way.
        {shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + open("large.brx"),
         "cannot save " + path("large.brx") + ": Cannot write RevududuFile " + path("large.brx") + ": File too large",
         fewKilobytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = hostRun(c.arguments, c.shellFirst);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "rivized-host: " + c.reason + "\n");
    }
    EXPECT_EQ(openWithHost(path("meshes.brx")).first, 0) << "the same file undamaged";

    // On a terminal, where progress is drawn as bars through which the log goes, too.
    RIVIZED_REQUIRE_TOOL("script --version", "script (util-linux)");
    for (const Case& c : cases)
    {
        SCOPED_TRACE("on a terminal: " + c.arguments);
        const std::string host = c.shellFirst + shellQuoted(RIVIZED_HOST) + " " + c.arguments + " >/dev/null";
        const ToolRun run = runTool("script -qec " + shellQuoted(host) + " /dev/null </dev/null");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(String::replaceAllCopy(run.output, "\r\n", "\n"), "rivized-host: " + c.reason + "\n");
    }
}

// A collection archive that is damaged, or that tools read differently, is refused in one line
// that says what is wrong. Files the export left out on purpose, and Finder's resource forks,
// are no damage; nor are other files and folders that the metadata names and the archive lacks,
// with the export's record of what it left out or without, which the host names in a warning.
TEST(HostCommandLineTest, ACollectionArchiveIsRefusedInOneLineOnlyWhenDamaged)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::string sample = shellQuoted(RIVIZED_SAMPLE_DATA_DIR "/sample-spine.brx");
    ASSERT_EQ(runHost(sample + " --save " + shellQuoted(path("spine.zip"))).first, 0);
    ASSERT_EQ(runHost("--io-set includeMeshes=0 " + sample + " --save " + shellQuoted(path("no-meshes.zip"))).first, 0);
    ASSERT_EQ(runHost("--io-set includeImages=0 " + sample + " --save " + shellQuoted(path("no-images.zip"))).first, 0);
    const std::string spine = path("spine.zip");
    EntryChanges withoutL1;
    for (const SampleData::RawEntry& entry : entriesWith(spine, {}))
        if (entry.name.starts_with("L1/"))
            withoutL1.emplace_back(entry.name, std::nullopt);
    writeFile(path("random.zip"), ByteBuffer{0x50, 0x4b, 0x03, 0x04, 0x9c, 0x01, 0xff, 0x00, 0x17});
    ASSERT_TRUE(SampleData::makeRawArchive(path("four-gib.zip"), {{"metadata.json", "{}"}, {"L1/ct.nii", "x", false, 0xffffffffu}}));
    {
        // Two entries of one name, which libzip does not write.
        std::vector<SampleData::RawEntry> entries = entriesWith(spine, {});
        entries.push_back({"L1/ct.nii", entries.back().content});
        std::ofstream out(path("twice.zip"), std::ios::binary);
        Compression::zip::ZipStreamWriter writer(out);
        for (const SampleData::RawEntry& entry : entries)
            if (writer.beginEntry(entry.name))
                writer.entry() << entry.content;
        ASSERT_TRUE(writer.finish());
    }
    const auto edited = [&](const std::string& name, const std::string& source, const EntryChanges& changes) {
        EXPECT_TRUE(SampleData::makeRawArchive(path(name), entriesWith(source, changes))) << name;
        return name;
    };
    const Compression::zip::ZipArchive noMeshes(path("no-meshes.zip"), Compression::zip::ZipArchive::OpenExisting);
    const ByteBuffer root = noMeshes.extractSingle("metadata.json").value();
    Properties withoutRecord =
        PropertiesIO::readJSON(std::string_view(reinterpret_cast<const char*>(root.data()), root.size())).value();
    ASSERT_TRUE(withoutRecord.removeParam("filesLeftOut"));
    const std::string unsaid = "The archive lacks what its metadata names, and has no \"filesLeftOut\" record to say "
                               "that it left that out; read without it: ";
    const std::string unsaidInTheRecord = "The archive lacks what its metadata names, and its \"filesLeftOut\" record "
                                          "does not say that it left that out; read without it: ";
    const auto vertebraMissing = [&path](const std::string& archive, const std::string& structure) {
        return "mesh \"Revududu.Spine.Vertebra\" of structure \"" + structure + "\": its file " + path(archive) + "/" +
               structure + "/Revududu.Spine.Vertebra.stl is missing from the archive";
    };
    struct Case
    {
        std::string file;
        std::string reason;          // empty: it opens
        std::string warning = {};    // what it warns of when it opens
    };
    const Case cases[] = {
        {"random.zip", "it is no readable zip archive (Not a zip archive)"},
        {"four-gib.zip", "it is no readable zip archive (Zip archive inconsistent: an entry's size or offset is "
                         "marked as held in a Zip64 field, which it lacks)"},
        {"twice.zip", "it holds two entries named \"L1/ct.nii\", of which tools read either"},
        {edited("no-mesh-file.zip", path("no-images.zip"), {{"L1/Revududu.Spine.Vertebra.stl", std::nullopt}}), "",
         unsaidInTheRecord + vertebraMissing("no-mesh-file.zip", "L1")},
        {edited("no-image-file.zip", path("no-meshes.zip"), {{"L1/ct.nii", std::nullopt}}), "",
         unsaidInTheRecord + "image set \"ct\" of structure \"L1\": its file " + path("no-image-file.zip") +
             "/L1/ct.nii is missing from the archive"},
        {edited("no-folder.zip", path("no-meshes.zip"), withoutL1), "",
         unsaidInTheRecord + "structure folder \"L1\", which the root metadata's \"asOrder\" names: it is missing "
                             "from the archive"},
        {"spine.zip", ""},
        {"no-meshes.zip", ""},
        {"no-images.zip", ""},
        {edited("finder.zip", spine, {{"__MACOSX/._metadata.json", "fork"}, {"__MACOSX/L1/._ct.nii", "fork"}}), ""},
        {edited("no-meshes-no-record.zip", path("no-meshes.zip"),
                {{"metadata.json", PropertiesIO::toJSONString(withoutRecord).value()}}),
         "", unsaid + vertebraMissing("no-meshes-no-record.zip", "L1") + "; " +
                 vertebraMissing("no-meshes-no-record.zip", "L2") + "; " +
                 vertebraMissing("no-meshes-no-record.zip", "L3")},
        {edited("no-image-file-no-record.zip", spine, {{"L1/ct.nii", std::nullopt}}), "",
         unsaid + "image set \"ct\" of structure \"L1\": its file " + path("no-image-file-no-record.zip") +
             "/L1/ct.nii is missing from the archive"},
        {edited("no-folder-no-record.zip", spine, withoutL1), "",
         unsaid + "structure folder \"L1\", which the root metadata's \"asOrder\" names: it is missing from the "
                  "archive"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (c.reason.empty())
        {
            const ToolRun run = hostRun(shellQuoted(path(c.file)));
            EXPECT_EQ(run.exitCode, 0) << run.output;
            std::vector<std::string> warnings;
            for (const std::string& line : linesOf(run.output))
                if (line.starts_with("[warning] RivizedPlugin.ASCIoAlgorithm: The archive lacks"))
                    warnings.push_back(line);
            const std::string warned = "[warning] RivizedPlugin.ASCIoAlgorithm: " + c.warning;
            EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{warned});
            continue;
        }
        EXPECT_EQ(openWithHost(path(c.file)).first, 2);
        EXPECT_EQ(hostErrors(shellQuoted(path(c.file))), "rivized-host: cannot open " + path(c.file) + ": " + c.reason);
    }
}

// A file that the host opens it saves again as it came: an empty slot keeps its place, and a
// block of a type that no plug-in reads is kept and written back, also inside a collection, as
// are the file's own properties, byte for byte.
TEST(HostCommandLineTest, AnOpenedFileIsSavedAgainWithEveryBlockInItsPlace)
{
    Filesystem::TemporaryDirectory folder;
    auto first = sampleMesh();
    auto second = sampleMesh();
    second->setName("second");
    ByteBuffer withEmptySlot;
    ASSERT_TRUE(RevududuFile(withEmptySlot).save(DataList{first.get(), nullptr, second.get()}));
    ByteBuffer withUnknownBlock;
    ASSERT_TRUE(RevududuFile(withUnknownBlock).save(DataList{first.get(), second.get()}));
    setBlockType(withUnknownBlock, 1, 777777);
    const ByteBuffer spine = savedSpine(folder);
    // Parameters out of name order stay so.
    const ByteBuffer custom = treeInOrder({{"zeta", "z"}, {"alpha", "a"}});
    Properties peer("peer");
    peer.setParam("level", 2);
    const ByteBuffer fileProperties = treeInOrder({{"k", "v"}, {"alpha", "a"}}, {peer});
    struct Case
    {
        const char* name;
        ByteBuffer bytes;
        std::string warning;    // a part of what the host warns about on open
    };
    const Case cases[] = {
        {"empty-slot.brx", withEmptySlot, ""},
        {"unknown-block.brx", withUnknownBlock, "(\"second\", block type 777777) kept unread"},
        {"unknown-block-with-properties.brx", withBlockFirst(spine, unknownBlock(5555, "peer", "payload", custom)),
         "(\"peer\", block type 5555) kept unread"},
        {"file-properties.brx", withFileProperties(spine, fileProperties),
         "its file properties \"k\", \"alpha\", group \"peer\" kept unread"},
        {"unknown-block-in-collection.brx",
         withBlockInFirstNestedFile(spine, unknownBlock(5555, "peer", "payload", custom)),
         "element 12 (\"peer\") of the block, of block type 5555 that no plug-in reads: kept unread"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.path() / c.name).string();
        const std::string copy = (folder.path() / "copy.brx").string();
        writeFile(path, c.bytes);
        const ToolRun run = hostRun(shellQuoted(path) + " --save " + shellQuoted(copy));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
        EXPECT_EQ(readFile(copy), c.bytes);
    }
}

// An algorithm is given the elements that opened as data: a file's empty slots and blocks of
// types no plug-in reads wait for the save, which writes them back in their places among the
// data the run changed; a format without places for them gets the rest, and a warning names
// the blocks it goes without.
TEST(HostCommandLineTest, ARunIsGivenWhatItReadsAndTheSaveKeepsTheRestInItsPlaces)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const ByteBuffer spine = savedSpine(folder);
    const ByteBuffer peer = unknownBlock(5555, "peer", "payload", treeInOrder({{"zeta", "z"}, {"alpha", "a"}}));
    const ByteBuffer emptySlot = unknownBlock(0xFFFFFFFFu, "", "", treeInOrder({}));
    writeFile(path("held.brx"), withBlockFirst(withBlockFirst(spine, peer), emptySlot));
    const std::string clear = "--run RivizedPluginClearASCAlgorithm ";
    ASSERT_EQ(runHost(clear + shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(path("cleared.brx"))).first, 0);

    const ToolRun run = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + clear + shellQuoted(path("held.brx")) +
                                " --save " + shellQuoted(path("copy.brx")) + " 2>/dev/null)");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("on 1 data element(s): status 0"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(path("copy.brx")), withBlockFirst(withBlockFirst(readFile(path("cleared.brx")), peer), emptySlot));

    const std::string archive = path("copy.zip");
    const auto [exitCode, lastLine] = runHost(clear + shellQuoted(path("held.brx")) + " --save " + shellQuoted(archive));
    EXPECT_EQ(exitCode, 0) << lastLine;
    EXPECT_EQ(lastLine, "[warning] IO: " + archive + ": left out the blocks of types no plug-in reads \"peer\": the file "
                        "has no place for them");
}

// A file of which a part cannot be read is refused in one line; asked to recover, the host
// opens what can be read, names each part it leaves out in one line, and nothing else, and
// saves the rest.
TEST(HostCommandLineTest, ADamagedFileIsOpenedInPartOnlyWhenTheUserAsksToRecover)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    auto first = sampleMesh();
    auto second = sampleMesh();
    second->setName("second");
    ByteBuffer meshes;
    ASSERT_TRUE(RevududuFile(meshes).save(DataList{first.get(), second.get()}));
    ByteBuffer damaged = meshes;
    damageMeshBlock(damaged, 1);
    ByteBuffer firstAndEmptySlot;
    ASSERT_TRUE(RevududuFile(firstAndEmptySlot).save(DataList{first.get(), nullptr}));
    const ByteBuffer spine = savedSpine(folder);
    const std::string dropped = "part of it cannot be read, and was dropped: ";
    const std::string damagedElement = "element 1 (\"second\", block type 2): its content is corrupt";
    struct Case
    {
        const char* name;
        ByteBuffer bytes;
        std::string refusal;
        std::vector<std::string> leftOut;
        ByteBuffer saved;
    };
    const Case cases[] = {
        {"damaged-element.brx", damaged, dropped + damagedElement, {damagedElement}, firstAndEmptySlot},
        {"cut-short.brx", ByteBuffer(meshes.begin(), meshes.begin() + std::ptrdiff_t(blockPosition(meshes, 1) + 60)),
         "Cannot read RevududuFile …",
         {"the end of block 1 and what follows it: block 1 is longer than the bytes left", damagedElement},
         firstAndEmptySlot},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        const std::string copy = path("copy.brx");
        writeFile(file, c.bytes);
        const auto [refusedWith, refusal] = runHost(shellQuoted(file) + " --save " + shellQuoted(copy));
        EXPECT_EQ(refusedWith, 2);
        const std::string expected = "rivized-host: cannot open " + file + ": " + c.refusal;
        if (expected.ends_with("…"))
            EXPECT_TRUE(refusal.starts_with(expected.substr(0, expected.size() - std::string("…").size()))) << refusal;
        else
            EXPECT_EQ(refusal, expected);
        const auto [exitCode, lines] = hostLines("--recover " + shellQuoted(file) + " --save " + shellQuoted(copy));
        EXPECT_EQ(exitCode, 0);
        std::vector<std::string> expectedLines;
        for (const std::string& part : c.leftOut)
            expectedLines.push_back("rivized-host: " + file + ": left out " + part);
        EXPECT_EQ(lines, expectedLines);
        EXPECT_EQ(readFile(copy), c.saved);
    }

    // A collection cut short keeps what its nested file holds before the cut: the structures,
    // without the objects that were cut off. What is saved opens again without complaint.
    const std::string cutSpine = path("cut-spine.brx");
    const std::string recovered = path("recovered-spine.brx");
    writeFile(cutSpine, ByteBuffer(spine.begin(), spine.begin() + std::ptrdiff_t(spine.size() * 6 / 10)));
    const auto [exitCode, lines] = hostLines("--recover " + shellQuoted(cutSpine) + " --save " + shellQuoted(recovered));
    EXPECT_EQ(exitCode, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "rivized-host: " + cutSpine +
                            ": left out the end of block 0 and what follows it: block 0 is longer than the bytes left");
    EXPECT_TRUE(lines[1].starts_with("rivized-host: " + cutSpine +
                                     ": left out element 0 (\"Sample spine\", block type 624004), the end of block "))
        << lines[1];
    for (const std::string& line : lines)
        EXPECT_TRUE(line.starts_with("rivized-host: " + cutSpine + ": left out ")) << line;
    EXPECT_EQ(runHost(shellQuoted(recovered)), std::make_pair(0, std::string()));

    // A collection archive likewise: a stray folder and a broken mesh file are left out, and what
    // is saved opens again without complaint.
    const std::string spineArchive = path("spine.zip");
    const std::string damagedArchive = path("damaged-spine.zip");
    const std::string recoveredArchive = path("recovered-spine.zip");
    ASSERT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(spineArchive)).first, 0);
    ASSERT_TRUE(SampleData::makeRawArchive(
        damagedArchive, entriesWith(spineArchive, {{"docs/readme.txt", "notes"},
                                                   {"L2/Revududu.Spine.Vertebra.stl", "solid broken\nfacet"}})));
    EXPECT_EQ(runHost(shellQuoted(damagedArchive)),
              std::make_pair(2, "rivized-host: cannot open " + damagedArchive + ": No metadata in: " + damagedArchive +
                                    "/docs: it holds no metadata.json"));
    const auto [archiveExit, archiveLines] =
        hostLines("--recover " + shellQuoted(damagedArchive) + " --save " + shellQuoted(recoveredArchive));
    EXPECT_EQ(archiveExit, 0);
    EXPECT_EQ(archiveLines,
              (std::vector<std::string>{
                  "rivized-host: " + damagedArchive + ": left out structure folder \"docs\": it holds no metadata.json",
                  "rivized-host: " + damagedArchive +
                      ": left out mesh \"Revududu.Spine.Vertebra\" of structure \"L2\": its file " + damagedArchive +
                      "/L2/Revududu.Spine.Vertebra.stl cannot be read: ASCII STL: \"normal\" expected in facet 0"}));
    EXPECT_EQ(hostErrors(shellQuoted(recoveredArchive)), "");
}

TEST(HostCommandLineTest, ARunThatLacksTheFocusSaysToGiveIt)
{
    // Evaluating a shape model needs a structure in focus.
    const std::string run = "--run RivizedPluginEvaluateLinearShapeModel " + shellQuoted(RIVIZED_PLANTED_SHAPE_MODEL) +
                            " --set coefficients=1";
    const auto [exitCode, lastLine] = runHost(run);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(lastLine, "[error] : No structure of the shape model has the focus: focus the structure to evaluate (on "
                        "the host's command line with --focus <index>)");
    EXPECT_EQ(runHost(run + " --focus 0").first, 0);
}

// A list of coefficients longer than the focused structure has components (here 5000) shapes it
// by the components that exist, the run ending well, the others adding nothing.
TEST(HostCommandLineTest, CoefficientsBeyondTheComponentsAddNothingToTheEvaluatedShape)
{
    Filesystem::TemporaryDirectory folder;
    std::string many = "1.5";
    for (int i = 1; i < 5000; ++i)
        many += " 0";
    const std::string run = "--run RivizedPluginEvaluateLinearShapeModel " + shellQuoted(RIVIZED_PLANTED_SHAPE_MODEL) +
                            " --focus 0 --save ";
    const auto shapeOf = [&](const std::string& coefficients) {
        const std::string path = (folder.path() / "shape.brx").string();
        const auto [exitCode, lastLine] =
            runHost(run + shellQuoted(path) + " --set " + shellQuoted("coefficients=" + coefficients));
        EXPECT_EQ(exitCode, 0) << lastLine;
        std::ifstream in(path, std::ios::binary);
        return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const ByteBuffer one = shapeOf("1.5");
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(shapeOf(many) == one);
}

// The host's user raises the bounds of the readers the host makes: --io-set gives each of them
// the parameter before it opens a file, and a name no reader has, or a value it does not take,
// is refused.
TEST(HostCommandLineTest, IoSettingsReachTheReadersTheHostMakes)
{
    Filesystem::TemporaryDirectory folder;
    const std::string spine = (folder.path() / "spine.zip").string();
    const std::string bomb = (folder.path() / "bomb.zip").string();
    const std::string sample = shellQuoted(RIVIZED_SAMPLE_DATA_DIR "/sample-spine.brx");
    ASSERT_EQ(runHost(sample + " --save " + shellQuoted(spine)).first, 0);
    // 1 MiB of zeros declaring 1 GiB: more than its compressed bytes can hold.
    std::vector<SampleData::RawEntry> entries{{"L1/bomb.stl", std::string(1 << 20, '\0'), false, 1u << 30}};
    const Compression::zip::ZipArchive exported(spine, Compression::zip::ZipArchive::OpenExisting);
    for (const std::string& name : exported.entryNames())
    {
        const auto bytes = exported.extractSingle(name);
        ASSERT_TRUE(bytes.hasValue()) << name;
        entries.push_back({name, std::string(bytes.value().begin(), bytes.value().end())});
    }
    ASSERT_TRUE(SampleData::makeRawArchive(bomb, entries));
    const std::string cannotOpen = "rivized-host: cannot open " + bomb + ": ";

    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string lastLine;    // "…" at its end: it starts so
    };
    const Case cases[] = {
        {shellQuoted(bomb), 2,
         cannotOpen + "Refusing to extract entry \"L1/bomb.stl\" of zip archive " + bomb +
             ": it inflates to 1024 MiB, more than 1032 times the " +
             std::to_string(SampleData::compressedSizeOf(bomb, "L1/bomb.stl")) + " bytes it takes in the archive"},
        {shellQuoted(bomb) + " --io-set includeMeshes=0", 0, ""},
        {"--io-set maxCompressionRatio=2000000 --io-set maxExtractedMiB=2048 " + shellQuoted(bomb), 2,
         cannotOpen + "Issue reading mesh: " + bomb +
             "/L1/bomb.stl: it is no STL file: neither binary STL (its size does not match its triangle count) nor "
             "ASCII STL"},
        {"--io-set maxExtractedMiB=lots " + shellQuoted(spine), 2,
         "rivized-host: --io-set: \"maxExtractedMiB\" takes …"},
        {"--io-set nothing=1 " + shellQuoted(spine), 2,
         "rivized-host: --io-set: no reader has a parameter \"nothing\""},
        {"--io-set nothing " + shellQuoted(spine), 2, "rivized-host: --io-set takes <name>=<value>, not \"nothing\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const auto [exitCode, lastLine] = runHost(c.arguments);
        EXPECT_EQ(exitCode, c.exitCode);
        if (c.lastLine.ends_with("…"))
        {
            EXPECT_TRUE(lastLine.starts_with(c.lastLine.substr(0, c.lastLine.size() - std::string("…").size())))
                << lastLine;
        }
        else if (!c.lastLine.empty())
        {
            EXPECT_EQ(lastLine, c.lastLine);
        }
    }
}

// An open or a save that lasts shows its progress on standard error as a run does, each task as
// it opens and every step it reaches (lines, when standard error is no terminal); one that ends
// within its quiet period (a second by default) says nothing. With a period of 0, the tasks of
// the archive's import and export, and those of the container file, entry by entry, structure by
// structure; with an hour, nothing.
TEST(HostCommandLineTest, OpensAndSavesShowTheirProgressOnceTheyLast)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::string spine = path("spine.zip");
    ASSERT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(spine)).first, 0);
    struct Case
    {
        std::string opened;
        std::string saved;
        std::vector<std::string> tasks;    // the line each task opens with, in order
    };
    const Case cases[] = {
        {spine,
         path("copy.zip"),
         {"Importing ASC... (5 steps)", "Extracting " + spine + " (10 steps)", "Reading structure metadata (3 steps)",
          "Reading meshes (3 steps)", "Reading image sets (3 steps)", "Removing <extraction folder> (4 steps)",
          "Exporting ASC... (5 steps)", "Writing meshes (3 steps)", "Writing image sets (3 steps)",
          "Writing structure metadata (3 steps)"}},
        {RIVIZED_SAMPLE_SPINE,
         path("copy.brx"),
         {std::string("Reading ") + RIVIZED_SAMPLE_SPINE + " (100 steps)", "Reading the elements of a block (100 steps)",
          "Reading structures (3 steps)", "Writing " + path("copy.brx") + " (1 steps)", "Writing structures (3 steps)",
          "Writing the elements of a block (12 steps)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opened);
        const std::string arguments = shellQuoted(c.opened) + " --save " + shellQuoted(c.saved);
        const auto withQuietPeriod = [&](const std::string& seconds) {
            return hostRun(arguments, "RIVIZED_PROGRESS_QUIET_SECONDS=" + seconds + " ");
        };
        const ToolRun run = withQuietPeriod("0");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> tasks;
        std::vector<std::string> lastSteps;
        for (const std::string& line : linesOf(run.output))
        {
            if (line.ends_with(" steps)"))
                tasks.push_back(line.starts_with("Removing ") ? "Removing <extraction folder>" + line.substr(line.rfind(" ("))
                                                              : line);
            else if (line.starts_with("  "))
                lastSteps.push_back(line);
        }
        EXPECT_EQ(tasks, c.tasks) << run.output;
        ASSERT_FALSE(lastSteps.empty());
        const std::string& last = lastSteps.back();
        EXPECT_TRUE(last.ends_with(": step 5 of 5") || last.ends_with(": step 1 of 1")) << "the save ends its task";

        const ToolRun quiet = withQuietPeriod("3600");
        EXPECT_EQ(quiet.exitCode, 0);
        EXPECT_EQ(quiet.output.find(" steps)"), std::string::npos) << quiet.output;
    }
}
