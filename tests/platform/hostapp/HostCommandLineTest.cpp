// The stand-in host on the command line: a file it cannot read, or reads only in part, stops it
// with a non-zero exit and one last line on standard error that says what is wrong; so does a
// run that lacks its input, or that the user interrupts.
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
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

/// The same, opening the file.
std::pair<int, std::string> openWithHost(const std::string& file)
{
    return runHost(shellQuoted(file));
}

void writeFile(const std::string& path, const ByteBuffer& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    const std::pair<const char*, const ByteBuffer&> cases[] = {{"empty-slot.brx", withEmptySlot},
                                                               {"unknown-block.brx", withUnknownBlock}};
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        const std::string path = (folder.path() / name).string();
        const std::string copy = (folder.path() / "copy.brx").string();
        writeFile(path, bytes);
        const auto [exitCode, lastLine] = runHost(shellQuoted(path) + " --save " + shellQuoted(copy));
        EXPECT_EQ(exitCode, 0) << lastLine;
        std::ifstream in(copy, std::ios::binary);
        EXPECT_EQ(ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
    }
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
/// How the host ended when it was sent SIGINT once the line of standard error that starts a long
/// run's progress appeared.
struct Interruption
{
    int exitCode = -1;
    std::string lastLine;
    double secondsToEnd = 0;
};

Interruption interruptHost(const std::vector<std::string>& arguments, const std::string& progress)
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
    pid_t host = -1;
    const int spawned = posix_spawn(&host, RIVIZED_HOST, &actions, nullptr, argv.data(), environ);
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
        if (poll(&readable, 1, 100) <= 0)
            continue;
        const ssize_t n = read(errors[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        text.append(chunk, std::size_t(n));
        if (!sent && text.find(progress) != std::string::npos)
        {
            kill(host, SIGINT);
            sent = Clock::now();
        }
    }
    close(errors[0]);
    int status = 0;
    waitpid(host, &status, 0);
    EXPECT_TRUE(sent) << "no progress was seen; the host wrote:\n" << text;
    if (sent)
        result.secondsToEnd = std::chrono::duration<double>(Clock::now() - *sent).count();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    result.lastLine = text.substr(text.rfind('\n') + 1);
    return result;
}
}    // namespace

// Ctrl-C during a long legal run ends it soon with exit code 130 and one line, and saves
// nothing: the target keeps its old content. The smoothing grid of 0.1 mm is computed without
// asking to stop (the host ends the run itself); the mean-shape update asks before every batch.
TEST(HostCommandLineTest, AnInterruptedRunEndsAtOnceAndSavesNothing)
{
    Filesystem::TemporaryDirectory folder;
    const std::string target = (folder.path() / "result.brx").string();
    struct Case
    {
        std::vector<std::string> arguments;
        std::string identifier;
        std::string progress;
    };
    const Case cases[] = {
        {{"--run", "RivizedPluginSmoothMeshes", RIVIZED_SAMPLE_SPINE, "--set", "resolution=0.1"},
         "RivizedPluginSmoothMeshes",
         "Smoothing meshes... (1 steps)"},
        {{"--run", "RivizedPluginGenerateLinearShapeModel", RIVIZED_SHAPE_MEAN, "--set",
          std::string("inputDirectory=") + RIVIZED_SHAPE_TRAINING, "--set", "updateMeanShape=true", "--set",
          "meanUpdateNumBatches=10000"},
         "RivizedPluginGenerateLinearShapeModel",
         "Computing mean shape (10000 steps)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        std::ofstream(target) << "old content";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", target});
        const Interruption run = interruptHost(arguments, c.progress);
        EXPECT_EQ(run.exitCode, 130);
        EXPECT_EQ(run.lastLine, "rivized-host: the run of " + c.identifier + " was interrupted; nothing is saved");
        EXPECT_LT(run.secondsToEnd, 10.0);
        std::ifstream saved(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "old content");
    }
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
         cannotOpen + "Issue reading mesh: " + bomb + "/L1/bomb.stl"},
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
