// The stand-in host on the command line: a file it cannot read, or reads only in part, stops it
// with a non-zero exit and one last line on standard error that says what is wrong; so does a
// run that lacks its input, or a run or save that the user interrupts. A save keeps what its
// target was.
#include "platform/algo/RevududuFile.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// The host's exit code and the last line it wrote on standard error, given the arguments
/// (quoted for the shell).
std::pair<int, std::string> runHost(const std::string& arguments)
{
    const ToolRun run = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + arguments + " 2>&1 >/dev/null)");
    std::string output = run.output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return {run.exitCode, output.substr(output.rfind('\n') + 1)};
}

/// Everything the host wrote on standard error, given the arguments (quoted for the shell).
std::string hostErrors(const std::string& arguments)
{
    std::string output = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + arguments + " 2>&1 >/dev/null)").output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

/// Entries of an archive to remove (no content) or add.
using EntryChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The entries of a zip archive, with the changes.
std::vector<SampleData::RawEntry> entriesWith(const std::string& archive, const EntryChanges& changes)
{
    std::vector<SampleData::RawEntry> entries;
    const Compression::zip::ZipArchive zip(archive, Compression::zip::ZipArchive::OpenExisting);
    for (const std::string& name : zip.entryNames())
        if (std::none_of(changes.begin(), changes.end(), [&name](const auto& change) { return change.first == name; }))
        {
            const auto bytes = zip.extractSingle(name);
            entries.push_back({name, bytes ? std::string(bytes.value().begin(), bytes.value().end()) : std::string()});
        }
    for (const auto& [name, content] : changes)
        if (content)
            entries.push_back({name, *content});
    return entries;
}

/// The same, opening the file.
std::pair<int, std::string> openWithHost(const std::string& file)
{
    return runHost(shellQuoted(file));
}

void writeFile(const std::string& path, const ByteBuffer& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ByteBuffer readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The host's exit code and the lines it wrote on standard error that are its own.
std::pair<int, std::vector<std::string>> hostLines(const std::string& arguments)
{
    const ToolRun run = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + arguments + " 2>&1 >/dev/null)");
    std::vector<std::string> lines;
    std::istringstream output(run.output);
    for (std::string line; std::getline(output, line);)
        if (line.starts_with("rivized-host: "))
            lines.push_back(line);
    return {run.exitCode, lines};
}

/// The sample spine as the host saves it: what it writes, it writes again the same.
ByteBuffer savedSpine(const Filesystem::TemporaryDirectory& folder)
{
    const std::string path = (folder.path() / "saved-spine.brx").string();
    EXPECT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(path)).first, 0);
    return readFile(path);
}

/// One block as the host lays it out, of a type that no plug-in reads.
ByteBuffer unknownBlock(std::uint32_t type, const std::string& name, const std::string& payload,
                        const Properties& custom)
{
    ByteBuffer bytes;
    ByteWriter out(bytes);
    out.write(type);
    const std::uint64_t block = out.beginLength();
    out.writeString(name);
    const std::uint64_t body = out.beginLength();
    out.writeBytes(payload.data(), payload.size());
    out.endLength(body);
    const std::uint64_t properties = out.beginLength();
    PropertiesBinary::write(out, custom);
    out.endLength(properties);
    out.endLength(block);
    return bytes;
}

void addToLength(ByteBuffer& file, std::size_t position, std::uint64_t added)
{
    std::uint64_t length = 0;
    std::memcpy(&length, file.data() + position, sizeof length);
    length += added;
    std::memcpy(file.data() + position, &length, sizeof length);
}

/// The file (without file properties) with the block first.
ByteBuffer withBlockFirst(ByteBuffer file, const ByteBuffer& block)
{
    file.insert(file.begin() + std::ptrdiff_t(blockPosition(file, 0)), block.begin(), block.end());
    return file;
}

/// The file (without file properties) with these file properties.
ByteBuffer withFileProperties(ByteBuffer file, const Properties& properties)
{
    ByteBuffer section;
    ByteWriter out(section);
    const std::uint64_t start = out.beginLength();
    PropertiesBinary::write(out, properties);
    out.endLength(start);
    file[12] = 1;
    file.insert(file.begin() + 13, section.begin(), section.end());
    return file;
}

/// The file (without file properties) whose first block holds a nested file, as a collection's
/// does, with the block last in the nested file.
ByteBuffer withBlockInFirstNestedFile(ByteBuffer file, const ByteBuffer& block)
{
    const std::size_t start = blockPosition(file, 0);
    std::uint32_t nameLength = 0;
    std::memcpy(&nameLength, file.data() + start + 12, sizeof nameLength);
    const std::size_t payloadLength = start + 16 + nameLength;
    std::uint64_t payload = 0;
    std::memcpy(&payload, file.data() + payloadLength, sizeof payload);
    // The nested file ends the payload with its end marker.
    const std::size_t endMarker = payloadLength + 8 + payload - 12;
    file.insert(file.begin() + std::ptrdiff_t(endMarker), block.begin(), block.end());
    addToLength(file, start + 4, block.size());
    addToLength(file, payloadLength, block.size());
    return file;
}
}    // namespace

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
    writeFile(path("random.zip"), ByteBuffer{0x50, 0x4b, 0x03, 0x04, 0x9c, 0x01, 0xff, 0x00, 0x17});
    ASSERT_TRUE(SampleData::makeRawArchive(path("other.zip"), {{"Liver/metadata.json", "{}"}}));

    const std::pair<const char*, std::string> cases[] = {
        {"damaged.brx", "part of it cannot be read, and was dropped: element 1 (\"second\", block type 2): its content "
                        "is corrupt"},
        {"random.zip", "it is no readable zip archive (Not a zip archive)"},
        {"other.zip", "it is no collection archive: it has no root metadata.json"},
    };
    for (const auto& [file, reason] : cases)
    {
        SCOPED_TRACE(file);
        const auto [exitCode, lastLine] = openWithHost(path(file));
        EXPECT_NE(exitCode, 0);
        EXPECT_EQ(lastLine, "rivized-host: cannot open " + path(file) + ": " + reason);
    }
    EXPECT_EQ(openWithHost(path("meshes.brx")).first, 0) << "the same file undamaged";
}

// A collection archive that is damaged, or that tools read differently, is refused in one line
// that says what is wrong; files the export left out on purpose, and Finder's resource forks,
// are no damage.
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
    const std::string dropped = "part of it cannot be read, and was dropped: ";
    struct Case
    {
        std::string file;
        std::string reason;    // empty: it opens
    };
    const Case cases[] = {
        {"random.zip", "it is no readable zip archive (Not a zip archive)"},
        {"four-gib.zip", "it is no readable zip archive (Zip archive inconsistent: an entry's size or offset is "
                         "marked as held in a Zip64 field, which it lacks)"},
        {"twice.zip", "it holds two entries named \"L1/ct.nii\", of which tools read either"},
        {edited("no-mesh-file.zip", spine, {{"L1/Revududu.Spine.Vertebra.stl", std::nullopt}}),
         dropped + "mesh \"Revududu.Spine.Vertebra\" of structure \"L1\": its file " + path("no-mesh-file.zip") +
             "/L1/Revududu.Spine.Vertebra.stl is missing from the archive"},
        {edited("no-image-file.zip", spine, {{"L1/ct.nii", std::nullopt}}),
         dropped + "image set \"ct\" of structure \"L1\": its file " + path("no-image-file.zip") +
             "/L1/ct.nii is missing from the archive"},
        {edited("no-folder.zip", spine, withoutL1),
         dropped + "structure folder \"L1\", which the root metadata's \"asOrder\" names: it is missing from the "
                   "archive"},
        {"spine.zip", ""},
        {"no-meshes.zip", ""},
        {"no-images.zip", ""},
        {edited("finder.zip", spine, {{"__MACOSX/._metadata.json", "fork"}, {"__MACOSX/L1/._ct.nii", "fork"}}), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto [exitCode, lastLine] = openWithHost(path(c.file));
        if (c.reason.empty())
        {
            EXPECT_EQ(exitCode, 0) << lastLine;
            continue;
        }
        EXPECT_EQ(exitCode, 2);
        EXPECT_EQ(hostErrors(shellQuoted(path(c.file))), "rivized-host: cannot open " + path(c.file) + ": " + c.reason);
    }
}

// A file that the host opens it saves again as it came: an empty slot keeps its place, and a
// block of a type that no plug-in reads is kept and written back.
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
    Properties custom;
    custom.setParam("k", std::string("v"));
    Properties fileProperties;
    fileProperties.setParam("k", std::string("v"));
    fileProperties.addSubProperties("peer")->setParam("level", 2);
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
         "its file properties \"k\", group \"peer\" kept unread"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.path() / c.name).string();
        const std::string copy = (folder.path() / "copy.brx").string();
        writeFile(path, c.bytes);
        const ToolRun run = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + shellQuoted(path) + " --save " +
                                    shellQuoted(copy) + " 2>&1 >/dev/null)");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
        EXPECT_EQ(readFile(copy), c.bytes);
    }
}

// A file of which a part cannot be read is refused in one line; asked to recover, the host
// opens what can be read, names each part it leaves out in one line, and saves the rest.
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
    const std::string unknownInCollection = "element 0 (\"Sample spine\", block type 624004), element 12 (\"peer\") "
                                            "of the block: no plug-in reads its block type 5555, and a collection has "
                                            "no place for it";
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
        {"unknown-block-in-collection.brx",
         withBlockInFirstNestedFile(spine, unknownBlock(5555, "peer", "payload", Properties())),
         dropped + unknownInCollection, {unknownInCollection}, spine},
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
    EXPECT_EQ(runHost(shellQuoted(recovered)), std::make_pair(0, std::string()));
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

namespace
{
/// How the host ended when it was sent a signal.
struct Interruption
{
    int exitCode = -1;
    std::string lastLine;
    double secondsToEnd = 0;
};

/// Runs the host with the arguments, and the environment with `settings` added, and sends it
/// the signal once `ready` says so, asked with what the host wrote on standard error so far
/// whenever it writes more and every tenth of a second.
Interruption interruptHost(const std::vector<std::string>& arguments, int signal,
                           const std::function<bool(const std::string&)>& ready,
                           const std::vector<std::string>& settings = {})
{
    int errors[2];
    if (pipe(errors) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errors[0]);
    posix_spawn_file_actions_addclose(&actions, errors[1]);
    std::vector<std::string> words = {RIVIZED_HOST};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = settings;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t host = -1;
    const int spawned = posix_spawn(&host, RIVIZED_HOST, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    Interruption result;
    if (spawned != 0)
    {
        close(errors[0]);
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(5);
    std::optional<Clock::time_point> sent;
    std::string text;
    char chunk[4096];
    for (;;)
    {
        pollfd readable{errors[0], POLLIN, 0};
        if (Clock::now() > deadline)
        {
            kill(host, SIGKILL);
            ADD_FAILURE() << "the host did not end; it wrote:\n" << text;
            break;
        }
        if (poll(&readable, 1, 100) > 0)
        {
            const ssize_t n = read(errors[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, std::size_t(n));
        }
        if (!sent && ready(text))
        {
            kill(host, signal);
            sent = Clock::now();
        }
    }
    close(errors[0]);
    int status = 0;
    waitpid(host, &status, 0);
    EXPECT_TRUE(sent) << "the host was not ready to be interrupted; it wrote:\n" << text;
    if (sent)
        result.secondsToEnd = std::chrono::duration<double>(Clock::now() - *sent).count();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    result.lastLine = text.substr(text.rfind('\n') + 1);
    return result;
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const Filesystem::Path& folder)
{
    std::vector<std::string> names;
    for (const Filesystem::Path& entry : Filesystem::Directory(folder).scan())
        names.push_back(entry.filename());
    return names;
}
}    // namespace

// Ctrl-C or SIGTERM during a long legal run ends it soon with exit code 130 or 143 and one
// line, and saves nothing: the target keeps its old content. The smoothing grid of 0.1 mm is
// computed without asking to stop (the host ends the run itself); the mean-shape update asks
// before every batch.
TEST(HostCommandLineTest, AnInterruptedRunEndsAtOnceAndSavesNothing)
{
    Filesystem::TemporaryDirectory folder;
    const std::string target = (folder.path() / "result.brx").string();
    struct Case
    {
        std::vector<std::string> arguments;
        std::string identifier;
        std::string progress;
        int signal;
        int exitCode;
    };
    const std::vector<std::string> smoothing = {"--run", "RivizedPluginSmoothMeshes", RIVIZED_SAMPLE_SPINE, "--set",
                                                "resolution=0.1"};
    const Case cases[] = {
        {smoothing, "RivizedPluginSmoothMeshes", "Smoothing meshes... (1 steps)", SIGINT, 130},
        {smoothing, "RivizedPluginSmoothMeshes", "Smoothing meshes... (1 steps)", SIGTERM, 143},
        {{"--run", "RivizedPluginGenerateLinearShapeModel", RIVIZED_SHAPE_MEAN, "--set",
          std::string("inputDirectory=") + RIVIZED_SHAPE_TRAINING, "--set", "updateMeanShape=true", "--set",
          "meanUpdateNumBatches=10000"},
         "RivizedPluginGenerateLinearShapeModel",
         "Computing mean shape (10000 steps)",
         SIGINT,
         130},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier + " " + strsignal(c.signal));
        std::ofstream(target) << "old content";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", target});
        const Interruption run = interruptHost(arguments, c.signal, [&c](const std::string& text) {
            return text.find(c.progress) != std::string::npos;
        });
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.lastLine, "rivized-host: the run of " + c.identifier + " was interrupted; nothing is saved");
        EXPECT_LT(run.secondsToEnd, 10.0);
        EXPECT_EQ(contentOf(target), "old content");
    }
}

// A save interrupted while it writes ends with exit code 130 or 143 and one line, whether it
// follows a run or not: the target keeps its old content, and the file written beside it and
// anything in the temporary folder are gone. The save is held once written, as a large one
// takes its time.
TEST(HostCommandLineTest, AnInterruptedSaveLeavesTheTargetAndNothingElse)
{
    Filesystem::TemporaryDirectory folder;
    const Filesystem::Path saved = folder.path() / "saved";
    const Filesystem::Path temporary = folder.path() / "tmp";
    ASSERT_TRUE(Filesystem::createDirectories(saved) && Filesystem::createDirectories(temporary));
    const std::string target = (saved / "result.brx").string();
    const std::vector<std::string> conversion = {RIVIZED_SAMPLE_SPINE};
    const std::vector<std::string> run = {"--run", "RivizedPluginEvaluateLinearShapeModel", RIVIZED_PLANTED_SHAPE_MODEL,
                                          "--set", "coefficients=1", "--focus", "0"};
    struct Case
    {
        const std::vector<std::string>& arguments;
        int signal;
        int exitCode;
    };
    const Case cases[] = {{conversion, SIGINT, 130}, {conversion, SIGTERM, 143}, {run, SIGINT, 130}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.size() == 1 ? "a conversion" : "after a run");
        SCOPED_TRACE(strsignal(c.signal));
        std::ofstream(target) << "old content";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", target});
        const auto partialExists = [&saved](const std::string&) {
            const std::vector<std::string> names = namesIn(saved);
            return std::any_of(names.begin(), names.end(),
                               [](const std::string& name) { return name.ends_with(".partial"); });
        };
        const Interruption save = interruptHost(arguments, c.signal, partialExists,
                                                {"RIVIZED_SAVE_PAUSE_SECONDS=600", "TMPDIR=" + temporary.string()});
        EXPECT_EQ(save.exitCode, c.exitCode);
        EXPECT_EQ(save.lastLine, "rivized-host: saving " + target + " was interrupted; it is left as it was");
        EXPECT_TRUE(contentOf(target) == "old content") << "the target as it was";
        EXPECT_EQ(namesIn(saved), std::vector<std::string>{"result.brx"});
        EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
    }
}

// A save replaces its target with a file as private as the old one, whatever the format; a new
// target is made as any new file is. A symbolic link stays, and the file it leads to gets the
// content; a file with another hard link is refused, both names keeping their content.
TEST(HostCommandLineTest, ASaveKeepsWhatTheTargetWas)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::string sample = shellQuoted(RIVIZED_SAMPLE_SPINE);
    const auto modeOf = [](const std::string& file) {
        struct stat status{};
        stat(file.c_str(), &status);
        return status.st_mode & 07777;
    };
    const std::pair<const char*, mode_t> modes[] = {
        {"private.brx", 0600}, {"group.brx", 0640}, {"private.zip", 0600}, {"group.zip", 0640}};
    for (const auto& [name, mode] : modes)
    {
        SCOPED_TRACE(name);
        std::ofstream(path(name)) << "old content";
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
        EXPECT_EQ(runHost(sample + " --save " + shellQuoted(path(name))).first, 0);
        EXPECT_EQ(modeOf(path(name)), mode);
        EXPECT_NE(contentOf(path(name)), "old content");
    }
    std::ofstream(path("plain")) << "made as any file is";
    EXPECT_EQ(runHost(sample + " --save " + shellQuoted(path("new.brx"))).first, 0);
    EXPECT_EQ(modeOf(path("new.brx")), modeOf(path("plain")));

    // A chain of two relative links into another folder.
    ASSERT_TRUE(Filesystem::createDirectories(folder.path() / "data"));
    std::ofstream(path("data/spine.brx")) << "old content";
    ASSERT_EQ(chmod(path("data/spine.brx").c_str(), 0600), 0);
    ASSERT_EQ(symlink("spine.brx", path("data/latest.brx").c_str()), 0);
    ASSERT_EQ(symlink("data/latest.brx", path("link.brx").c_str()), 0);
    EXPECT_EQ(runHost(sample + " --save " + shellQuoted(path("link.brx"))).first, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.brx")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("data/latest.brx")));
    EXPECT_TRUE(contentOf(path("data/spine.brx")) == contentOf(path("new.brx"))) << "what a save writes";
    EXPECT_EQ(modeOf(path("data/spine.brx")), 0600u);
    EXPECT_EQ(namesIn(folder.path() / "data"), (std::vector<std::string>{"latest.brx", "spine.brx"}));

    std::ofstream(path("one.brx")) << "old content";
    ASSERT_EQ(link(path("one.brx").c_str(), path("other.brx").c_str()), 0);
    const auto [exitCode, lastLine] = runHost(sample + " --save " + shellQuoted(path("one.brx")));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(lastLine, "rivized-host: cannot save " + path("one.brx") +
                            ": it is one of 2 hard links to the same file, which a new file in its place would "
                            "split from the others; save to another name, or remove the other links first");
    EXPECT_EQ(contentOf(path("one.brx")), "old content");
    EXPECT_EQ(contentOf(path("other.brx")), "old content");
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
         cannotOpen + "Refusing to extract entry \"L1/bomb.stl\" of zip archive " + bomb +
             ": it is no STL file: neither binary STL (its size does not match its triangle count) nor ASCII STL"},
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
            return runTool("(RIVIZED_PROGRESS_QUIET_SECONDS=" + seconds + " " + shellQuoted(RIVIZED_HOST) + " " +
                           arguments + " 2>&1 >/dev/null)");
        };
        const ToolRun run = withQuietPeriod("0");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> tasks;
        std::vector<std::string> lastSteps;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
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
