// The stand-in host on the command line: a file it cannot read, or reads only in part, stops it
// with a non-zero exit and one last line on standard error that says what is wrong.
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

TEST(HostCommandLineTest, AnAlgorithmThatThrowsStopsItsRunWithTheReason)
{
    // Evaluating a shape model needs a structure in focus: without one, the model's lookup of
    // the focused structure throws out of compute.
    const auto [exitCode, lastLine] = runHost("--run RivizedPluginEvaluateLinearShapeModel " +
                                              shellQuoted(RIVIZED_PLANTED_SHAPE_MODEL) + " --set coefficients=1");
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(lastLine, "rivized-host: the run of RivizedPluginEvaluateLinearShapeModel stopped: Index-1is out of range");
}
