// The stand-in host on the command line: a file it cannot read, or reads only in part, stops it
// with a non-zero exit and one last line on standard error that says what is wrong.
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(HostCommandLineTest, AnAlgorithmThatThrowsStopsItsRunWithTheReason)
{
    // Evaluating a shape model needs a structure in focus: without one, the model's lookup of
    // the focused structure throws out of compute.
    const auto [exitCode, lastLine] = runHost("--run RivizedPluginEvaluateLinearShapeModel " +
                                              shellQuoted(RIVIZED_PLANTED_SHAPE_MODEL) + " --set coefficients=1");
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(lastLine, "rivized-host: the run of RivizedPluginEvaluateLinearShapeModel stopped: Index-1is out of range");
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
