// Every line the stand-in host prints, on either stream, is one short line that a terminal shows
// as it is: whatever a name read from a file or given by the user holds, and however many
// parts a file has.
#include "platform/core/Properties.h"
#include "platform/core/String.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/hostapp/CraftedContainerFiles.h"
#include "tests/platform/hostapp/HostProcess.h"
#include "tests/support/ExternalTool.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct Streams
{
    int exitCode = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

/// What the host writes on each stream, given the arguments (quoted for the shell) and what goes
/// before its program in the shell command.
Streams hostStreams(const Filesystem::TemporaryDirectory& folder, const std::string& arguments,
                    const std::string& prefix = "")
{
    const std::string errors = (folder.path() / "stderr.txt").string();
    const ToolRun run = runTool("(" + prefix + shellQuoted(RIVIZED_HOST) + " " + arguments + " 2>" +
                                shellQuoted(errors) + ")");
    std::ifstream in(errors, std::ios::binary);
    return {run.exitCode, linesOf(run.output),
            linesOf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))};
}

const std::string sampleCt = shellQuoted(RIVIZED_SAMPLE_DATA_DIR "/sample-ct.brx");

void withKeypoints(Properties& structure)
{
    structure.addSubProperties("keypoints");
}

/// The lines that hold `part`.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> with;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(with),
                 [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    return with;
}

struct Case
{
    std::string arguments;
    int exitCode;
    std::vector<std::string> out;    // every line on standard output
    std::string about;               // what the lines on standard error that the case is about hold
    std::vector<std::string> err;
};

void expectLines(const Filesystem::TemporaryDirectory& folder, const Case& c, const std::string& prefix = "")
{
    SCOPED_TRACE(c.arguments.substr(0, 300));
    const Streams run = hostStreams(folder, c.arguments, prefix);
    EXPECT_EQ(run.exitCode, c.exitCode) << String::join(run.err, "\n").substr(0, 2000);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(linesWith(run.err, c.about), c.err);
    for (const std::vector<std::string>* lines : {&run.out, &run.err})
        for (const std::string& line : *lines)
        {
            EXPECT_EQ(String::escapedControlCharacters(line), line) << "a line that acts on a terminal";
            EXPECT_LE(line.size(), String::lineLengthLimit) << line.substr(0, 300);
        }
}
}    // namespace

// A character that a terminal acts on, that reorders the text around it or that is no UTF-8 is
// written as an escape in every line: refusals, progress, warnings, "Opened", "Saved" and the
// parameter list of --help.
TEST(HostLinesTest, EveryCharacterATerminalWouldActOnIsWrittenAsAnEscape)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::string missing = "x\u202eLTS\xc2\x9b\xff.brx";
    const std::string red = "a\x1b[31mred\u2067.brx";
    const std::string saved = "s\u2028aved.brx";
    writeFile(path(red), readFile(RIVIZED_SAMPLE_SPINE));
    const std::string element = "e\xc2\x9b" "2J\u200fx";
    writeFile(path("element.brx"), fileOf(Properties(), {unknownBlock(5555, element, "payload", treeInOrder({}))}));
    writeFile(path("choices.brx"), collectionOfStructures(2, [](Properties& structure) {
                  structure.addSubProperties("keypoints");
                  std::string identifier;
                  structure.param("Identifier", identifier);
                  identifier += "\u202d\x1b";
                  structure.setParam("Identifier", identifier);
                  structure.subProperties("parameters")->setParam("identifier", identifier);
              }));
    const auto shown = [&folder](const std::string& name) {
        return String::escapedControlCharacters((folder.path() / name).string());
    };
    const Case cases[] = {
        {shellQuoted(path(missing)), 2, {}, "cannot open",
         {"rivized-host: cannot open " + shown("x\\u202eLTS\\u009b\\xff.brx") + ": no such file"}},
        {shellQuoted(path(red)) + " --save " + shellQuoted(path(saved)), 0, {"Saved " + shown("s\\u2028aved.brx")},
         "steps)",
         {"Reading " + shown("a\\x1b[31mred\\u2067.brx") + " (100 steps)", "Reading the elements of a block (100 steps)",
          "Reading structures (3 steps)", "Writing " + shown("s\\u2028aved.brx") + " (1 steps)",
          "Writing structures (3 steps)", "Writing the elements of a block (12 steps)"}},
        {shellQuoted(path("element.brx")), 0, {"Opened 1 data element(s):", "  e\\u009b2J\\u200fx"}, "[warning]",
         {"[warning] IO.RevududuFile: RevududuFile " + shown("element.brx") +
          ": element 0 (\"e\\u009b2J\\u200fx\", block type 5555) kept unread: no plug-in reads this block type"}},
        {"--run RivizedPluginMaskAnatomicalStructure " + sampleCt + " " + shellQuoted(path("choices.brx")) + " --help", 0,
         {"Parameters of RivizedPluginMaskAnatomicalStructure (\"Mask Anatomical Structure\"), set with --set "
          "<name>=<value>:",
          "  identifier: a text: one of S0\\u202d\\x1b, S1\\u202d\\x1b; default ",
          "  threshold: a number from -100 to 100; default 0"},
         "rivized-host", {}},
    };
    for (const Case& c : cases)
        expectLines(folder, c, "RIVIZED_PROGRESS_QUIET_SECONDS=0 ");
}

// A list in a line names its first five items and counts the rest, and a name in a line is cut
// after 100 bytes, however many items a file has and however long its names are.
TEST(HostLinesTest, EveryListNamesItsFirstItemsAndEveryNameIsCut)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    constexpr int count = 200;
    // Structure folders that all give their structure one identifier.
    std::vector<std::string> folders;
    std::vector<SampleData::RawEntry> entries;
    for (int i = 0; i < count; ++i)
    {
        folders.push_back(fmt::format("\"F{}\"", i));
        entries.push_back({fmt::format("F{}/metadata.json", i),
                           R"({"serializationID": "revududu.GenericAnatomicalStructure", "matrixToWorld": )"
                           R"("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "@children": [{"@name": )"
                           R"("Configuration", "@children": [{"@name": "parameters", "identifier": "Kidney"}]}]})"});
    }
    entries.insert(entries.begin(), {"metadata.json", R"({"version": "1.0", "serializationID": "revududu.GenericASC", )"
                                                      R"("asOrder": [)" + String::join(folders, ", ") + "]}"});
    ASSERT_TRUE(SampleData::makeRawArchive(path("one-identifier.zip"), entries));
    writeFile(path("many.brx"), collectionOfStructures(count, withKeypoints));
    std::vector<std::string> keypoints;
    for (int i = 0; i < count; ++i)
        keypoints.push_back(fmt::format("k{}", i));
    writeFile(path("keypoints.brx"), collectionOfStructures(1, [&keypoints](Properties& structure) {
                  Properties& group = *structure.addSubProperties("keypoints");
                  group.setParam("Names", keypoints);
                  group.setParam("Values", std::string("1 2 3"));
              }));
    const std::string name(1 << 20, 'n');
    writeFile(path("long-name.brx"), fileOf(Properties(), {unknownBlock(5555, name, "payload", treeInOrder({}))}));
    const std::string cut = std::string(100, 'n') + "…";

    const Case cases[] = {
        // Recovering, as no structure takes the objects of the folders not named by its identifier.
        {"--recover " + shellQuoted(path("one-identifier.zip")), 0, {"Opened 1 data element(s):", "  Anatomical Structures"},
         "one identifier",
         {"[warning] RivizedPlugin.ASCIoAlgorithm: Structure folders give one identifier to several structures, which "
          "an export to an archive refuses, as a structure's folder is named by its identifier: \"Kidney\" by the "
          "folders \"F0\", \"F1\", \"F2\", \"F3\", \"F4\" and 195 more"}},
        {"--run RivizedPluginMaskAnatomicalStructure " + sampleCt + " " + shellQuoted(path("many.brx")) +
             " --set identifier=nope",
         2,
         {}, "rivized-host",
         {"rivized-host: --set: \"identifier\" takes a text: one of S0, S1, S2, S3, S4 and 195 more, not \"nope\""}},
        {shellQuoted(path("keypoints.brx")), 2, {}, "rivized-host",
         {"rivized-host: cannot open " + path("keypoints.brx") + ": part of it cannot be read, and was dropped: element "
          "0 (\"many\", block type 624004), structure 0 (\"S0\"), keypoints \"k0\", \"k1\", \"k2\", \"k3\", \"k4\" and "
          "195 more: \"Values\" holds 1 for 200 names"}},
        {shellQuoted(path("long-name.brx")), 0, {"Opened 1 data element(s):", "  " + cut}, "[warning]",
         {"[warning] IO.RevududuFile: RevududuFile " + path("long-name.brx") + ": element 0 (\"" + cut +
          "\", block type 5555) kept unread: no plug-in reads this block type"}},
    };
    for (const Case& c : cases)
        expectLines(folder, c);
}

// Every name a line quotes is cut after 100 bytes, whatever part of the host quotes it (a peer's
// member and group kept unread, a folder that "asOrder" names and the archive lacks), and every
// line, its prefix and the marker of a cut included, is at most 4,096 bytes.
TEST(HostLinesTest, EveryQuotedNameIsCutAndEveryLineFitsItsLength)
{
    Filesystem::TemporaryDirectory folder;
    const std::string archive = (folder.path() / "peer.zip").string();
    const std::string member(5000, 'm');
    const std::string group(5000, 'g');
    const std::string missing(5000, 'a');
    const std::string root = R"({"version": "1.0", "serializationID": "revududu.GenericASC", "asOrder": ["L1", ")" +
                             missing + R"("], ")" + member + R"(": "x", "@children": [{"@name": ")" + group +
                             R"(", "k": "v"}]})";
    const std::string structure =
        R"({"serializationID": "revududu.GenericAnatomicalStructure", )"
        R"("matrixToWorld": "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "@children": [{"@name": "Configuration", "@children": [{"@name": "parameters", "identifier": "L1"}]}]})";
    ASSERT_TRUE(SampleData::makeRawArchive(archive, {{"metadata.json", root}, {"L1/metadata.json", structure}}));
    const Streams opened = hostStreams(folder, shellQuoted(archive));
    EXPECT_EQ(opened.exitCode, 0) << String::join(opened.err, "\n").substr(0, 2000);
    for (const std::string* name : {&member, &group, &missing})
    {
        SCOPED_TRACE(name->front());
        EXPECT_EQ(linesWith(opened.err, "\"" + name->substr(0, 100) + "…\"").size(), 1u)
            << String::join(opened.err, "\n").substr(0, 2000);
        EXPECT_EQ(linesWith(opened.err, name->substr(0, 101)), std::vector<std::string>{});
    }

    const Streams refused = hostStreams(folder, shellQuoted("--x" + std::string(100'000, '\x1b')));
    EXPECT_EQ(refused.exitCode, 2);
    ASSERT_FALSE(refused.err.empty());
    EXPECT_TRUE(refused.err.back().starts_with("rivized-host: unknown argument --x\\x1b")) << refused.err.back();
    for (const Streams* run : {&opened, &refused})
        for (const std::string& line : run->err)
            EXPECT_LE(line.size(), String::lineLengthLimit) << line.substr(0, 300);
}

// What the libraries print on their own keeps to the host's lines: Qt, given no runtime folder
// (cron, su, a container), says nothing of it and leaves nothing in the temporary folder; what
// else it says goes through the log, escaped and in one line; Mesa, given a driver it cannot
// load, leaves the host's own line to say that OpenGL is off.
TEST(HostLinesTest, LibrariesSpeakOnlyThroughTheHostsLines)
{
    Filesystem::TemporaryDirectory folder;
    const std::string temporary = (folder.path() / "t\x1bmp").string();
    ASSERT_TRUE(Filesystem::createDirectories(temporary));
    const std::string registration = "--run RivizedPluginASCRegistration " + shellQuoted(RIVIZED_SAMPLE_SPINE) + " " +
                                     shellQuoted(RIVIZED_SAMPLE_SPINE) + " --press Undo";
    const std::string refusal = "rivized-host: --press: the panel has no enabled button \"Undo\"";

    const Streams withoutRuntimeFolder =
        hostStreams(folder, registration, "env -u XDG_RUNTIME_DIR TMPDIR=" + shellQuoted(temporary) + " ");
    EXPECT_EQ(withoutRuntimeFolder.err, std::vector<std::string>{refusal});
    EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});

    const Streams withUnknownStyle =
        hostStreams(folder, registration, "QT_STYLE_OVERRIDE=" + shellQuoted("st\x1byle") + " ");
    ASSERT_EQ(withUnknownStyle.err.size(), 2u) << String::join(withUnknownStyle.err, "\n");
    EXPECT_TRUE(withUnknownStyle.err[0].starts_with(
        "[warning] Qt: QApplication: invalid style override 'st\\x1byle' passed, ignoring it.\\n\\x09"))
        << withUnknownStyle.err[0];
    EXPECT_EQ(withUnknownStyle.err[1], refusal);

    const Streams withoutDriver = hostStreams(
        folder,
        "--run RivizedPluginASCProjectionAlgorithm " + shellQuoted(RIVIZED_SAMPLE_SPINE) + " " +
            shellQuoted(RIVIZED_SAMPLE_DATA_DIR "/sample-xrays.brx") + " --render " +
            shellQuoted((folder.path() / "projected.png").string()),
        "env -u RIVIZED_GL LIBGL_DRIVERS_PATH=/nonexistent GALLIUM_DRIVER=none ");
    EXPECT_EQ(withoutDriver.exitCode, 0);
    ASSERT_EQ(withoutDriver.err.size(), 1u) << String::join(withoutDriver.err, "\n");
    EXPECT_TRUE(withoutDriver.err[0].starts_with("[info] GL: No OpenGL 4.4 context (")) << withoutDriver.err[0];
    EXPECT_TRUE(withoutDriver.err[0].ends_with("): GPU paths take their CPU fallback")) << withoutDriver.err[0];
}

// Progress stays at about a line a second however its tasks nest: of a set of hundreds of
// collections, each with tasks of its own, the tasks of the file, of the set and of the first
// collections are shown, and then a line a second, not every collection's ten.
TEST(HostLinesTest, ProgressOfNestedCollectionsStaysAFewLines)
{
    Filesystem::TemporaryDirectory folder;
    const std::string set = (folder.path() / "set.brx").string();
    constexpr std::size_t collections = 300;
    const std::vector<ByteBuffer> blocks(collections, collectionBlock(collectionRoot(3, withKeypoints)));
    writeFile(set, fileOf(Properties(), {collectionSetBlock(collections, blocks)}));
    const Streams run = hostStreams(folder, shellQuoted(set), "RIVIZED_PROGRESS_QUIET_SECONDS=0 ");
    EXPECT_EQ(run.exitCode, 0) << String::join(run.err, "\n").substr(0, 2000);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.front(), "Reading " + set + " (100 steps)");
    EXPECT_LT(run.err.size(), collections) << String::join(run.err, "\n");
}
