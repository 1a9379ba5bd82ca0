// The sample collections the build writes: read back whole, refused when cut short anywhere,
// and saved again by the host as they were opened.
#include "io/GenericASCRevududuFilePlugin.h"

#include "display/ASCDisplayOptions.h"
#include "platform/core/MemoryInputStream.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/io/CollectionFiles.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
const std::vector<std::string> samples = {"sample-spine.brx", "sample-abdomen.brx"};

ByteBuffer fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<GenericASC> loadCollection(const std::string& path)
{
    std::optional<OwningDataList> read = RevududuFile(path).load(-1);
    if (!read || read->size() != 1)
        return nullptr;
    return std::unique_ptr<GenericASC>(dynamic_cast<GenericASC*>(read->take(0).release()));
}

struct SampleDataTest : ::testing::Test
{
    SampleDataTest() { initialisePlugin(); }
};
}    // namespace

TEST_F(SampleDataTest, TheSamplesHoldStructuresWithEveryKindOfObject)
{
    const auto spine = loadCollection(std::string(RIVIZED_SAMPLE_DATA_DIR) + "/sample-spine.brx");
    ASSERT_NE(spine, nullptr);
    ASSERT_EQ(spine->numAnatomicalStructures(), 3);
    const AnatomicalStructure& l1 = *spine->anatomicalStructure(0);
    EXPECT_TRUE(l1.meshes()["Revududu.Spine.Vertebra"].value()->isWatertight());
    EXPECT_EQ(l1.keypoints().size(), 2u);
    EXPECT_EQ(l1.planes().size(), 2u);
    EXPECT_EQ(l1.splines().size(), 1u);
    EXPECT_EQ(l1.images().size(), 1u);
    const AnatomicalStructureDeformation& deformation = l1.deformations()["registration"].value();
    EXPECT_EQ(deformation.meshDeformations.size(), 1u);
    ASSERT_TRUE(deformation.denseDeformation);
    EXPECT_NE(deformation.denseDeformation->pointDeformation(false), nullptr);
    EXPECT_NE(deformation.denseDeformation->imageDeformation(false), nullptr);
    EXPECT_NE(loadCollection(std::string(RIVIZED_SAMPLE_DATA_DIR) + "/sample-abdomen.brx"), nullptr);
}

TEST_F(SampleDataTest, EveryTruncationOfASampleFileFailsCleanly)
{
    ScopedLogCapture quiet;
    for (const std::string& sample : samples)
    {
        const ByteBuffer whole = fileBytes(std::string(RIVIZED_SAMPLE_DATA_DIR) + "/" + sample);
        ASSERT_GT(whole.size(), 1000u);
        // Shortened from the end, so that no cut copies the bytes.
        ByteBuffer part = whole;
        for (std::size_t cut = whole.size(); cut-- > 0;)
        {
            part.resize(cut);
            ASSERT_FALSE(RevududuFile(part).load(-1)) << sample << " cut at " << cut;
        }
    }
}

TEST_F(SampleDataTest, ACollectionBlockCutShortInsideItsNestedFileLoadsNothing)
{
    ScopedLogCapture quiet;
    const auto spine = loadCollection(std::string(RIVIZED_SAMPLE_DATA_DIR) + "/sample-spine.brx");
    ASSERT_NE(spine, nullptr);
    GenericASCRevududuFilePlugin plugin;
    std::ostringstream out;
    ASSERT_TRUE(plugin.save(spine.get(), out, nullptr));
    const std::string body = out.str();
    // Every byte of the header and of the end, a stride through the blocks between (each cut
    // inside a block is refused by the same length check).
    for (std::size_t cut = 0; cut < body.size(); cut += (cut < 1024 || cut + 64 > body.size()) ? 1 : 251)
    {
        GenericASC collection;
        MemoryInputStream in(reinterpret_cast<const std::uint8_t*>(body.data()), cut);
        ASSERT_FALSE(plugin.load(GenericASCRevududuFilePlugin::blockType, &collection, in, nullptr)) << cut;
        EXPECT_EQ(collection.numAnatomicalStructures(), 0);
        EXPECT_TRUE(collection.empty());
    }
}

TEST_F(SampleDataTest, TheHostSavesAnOpenedSampleAgainAndItLoadsBackEqual)
{
    Filesystem::TemporaryDirectory folder;
    for (const std::string& sample : samples)
    {
        const std::string original = std::string(RIVIZED_SAMPLE_DATA_DIR) + "/" + sample;
        const std::string resaved = (folder.path() / sample).string();
        const std::string command = std::string(RIVIZED_HOST) + " " + original + " --save " + resaved + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto before = loadCollection(original);
        const auto after = loadCollection(resaved);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        expectEqualCollections(*before, *after);
        // The samples are written with a new collection's display options: opened and saved,
        // they keep its sheets and values.
        Properties written, kept;
        ASCDisplayOptions().configuration(&written);
        after->components().get<ASCDisplayOptions>()->configuration(&kept);
        EXPECT_EQ(kept, written);
    }
}

// A sample that would open without a part of it (a structure whose type is renamed to one that
// no library registers, or that a structure count one short leaves out; a deformation's flag
// that no longer reads) stops the host, which names the part and saves nothing.
TEST_F(SampleDataTest, TheHostRefusesASampleThatWouldOpenWithoutAPartOfIt)
{
    Filesystem::TemporaryDirectory folder;
    const ByteBuffer spine = fileBytes(std::string(RIVIZED_SAMPLE_DATA_DIR) + "/sample-spine.brx");
    // The count as the file's property tree stores it: its name, then a text of one character.
    const std::string count = "NAnatomicalStructures" + std::string("\x01\x01\0\0\0", 5);
    const std::string flag = "restoreAttributes" + std::string("\x01\x01\0\0\0", 5);
    struct Case
    {
        std::string from;
        std::string to;
        std::size_t occurrence;
        std::string dropped;
    };
    const Case cases[] = {
        {"revududu.GenericAnatomicalStructure", "revududu.XenericAnatomicalStructure", 2,
         "structure 2 (\"L3\"): no loaded library registers its type \"revududu.XenericAnatomicalStructure\""},
        {count + "3", count + "2", 0, "structure 2 (\"L3\"): the structure count 2 leaves it out"},
        {flag + "1", flag + "m", 0,
         "structure 0 (\"L1\"), deformation \"registration\", attributes: \"restoreAttributes\" cannot be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dropped);
        ByteBuffer changed = spine;
        auto at = changed.begin();
        for (std::size_t n = 0; n <= c.occurrence; ++n)
            at = std::search(n == 0 ? at : at + 1, changed.end(), c.from.begin(), c.from.end());
        ASSERT_NE(at, changed.end());
        std::copy(c.to.begin(), c.to.end(), at);
        const std::string path = (folder.path() / "changed.brx").string();
        const std::string copy = (folder.path() / "copy.brx").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
        const ToolRun run = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + shellQuoted(path) + " --save " +
                                    shellQuoted(copy) + " 2>&1 >/dev/null)");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find("rivized-host: cannot open " + path + ": part of it cannot be read, and was dropped: "
                                  "element 0 (\"Sample spine\", block type 624004), " + c.dropped + "\n"),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
}

// What the system writes itself (an unset keypoint, a mesh entry a modification emptied) and
// what a peer adds to a structure opens in the host, which saves it again into the same bytes.
TEST_F(SampleDataTest, TheHostSavesAgainAsItWasWhatTheSystemAndPeersWrite)
{
    Filesystem::TemporaryDirectory folder;
    ScopedLogCapture quiet;
    const auto spine = loadCollection(std::string(RIVIZED_SAMPLE_DATA_DIR) + "/sample-spine.brx");
    ASSERT_NE(spine, nullptr);
    AnatomicalStructure& l1 = *spine->anatomicalStructure(0);
    auto& keypoint = l1.keypoints().begin()->second;
    keypoint.modify([&keypoint] { keypoint.value().x() = std::nan(""); }, true);
    auto& mesh = l1.meshes().begin()->second;
    mesh.modify([&mesh] { mesh.value().reset(); }, false);
    GenericASCRevududuFilePlugin plugin;
    std::ostringstream body;
    ASSERT_TRUE(plugin.save(spine.get(), body, nullptr));
    const std::string withPeer = editedBody(body.str(), [](Properties& root, OwningDataList&) {
        Properties* peer = root.subProperties("as_1")->addSubProperties("peerAnnotations");
        peer->setParam("author", "peer");
        peer->setParam("rating", 4);
    });
    const auto written = readBlock<GenericASC>(plugin, GenericASCRevududuFilePlugin::blockType, withPeer);
    written->setName(spine->name());
    written->components().assign(spine->components());
    ASSERT_TRUE(plugin.loadCustomProperties(written.get(), nullptr));
    const std::string path = (folder.path() / "written.brx").string();
    const std::string copy = (folder.path() / "copy.brx").string();
    ASSERT_TRUE(RevududuFile(path).save(DataList{written.get()}));

    const ToolRun run = runTool("(" + shellQuoted(RIVIZED_HOST) + " " + shellQuoted(path) + " --save " + shellQuoted(copy) +
                                " 2>&1 >/dev/null)");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("structure 1 (\"L2\"), group \"peerAnnotations\": kept unread, and written back when "
                              "saved"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(fileBytes(copy) == fileBytes(path)) << "saved again byte for byte";
}

// The main job: a sample converted to an archive with the plug-in's I/O algorithm, tested by
// unzip, imported back by the host and saved as a container file again.
TEST_F(SampleDataTest, TheHostConvertsASampleToAnArchiveAndBack)
{
    RIVIZED_REQUIRE_TOOL("unzip -v", "unzip");
    Filesystem::TemporaryDirectory folder;
    for (const std::string& sample : samples)
    {
        SCOPED_TRACE(sample);
        const std::string original = std::string(RIVIZED_SAMPLE_DATA_DIR) + "/" + sample;
        const std::string archive = (folder.path() / (sample + ".zip")).string();
        const std::string again = (folder.path() / sample).string();
        const ToolRun exported = runTool(std::string(RIVIZED_HOST) + " --run RivizedPluginASCIoAlgorithm " +
                                         shellQuoted(original) + " --set location=" + shellQuoted(archive));
        ASSERT_EQ(exported.exitCode, 0) << exported.output;
        EXPECT_NE(exported.output.find("on 1 data element(s): status 0"), std::string::npos) << exported.output;
        const ToolRun tested = runTool("unzip -t " + shellQuoted(archive));
        EXPECT_EQ(tested.exitCode, 0) << tested.output;
        const ToolRun imported = runTool(std::string(RIVIZED_HOST) + " " + shellQuoted(archive) + " --save " + shellQuoted(again));
        ASSERT_EQ(imported.exitCode, 0) << imported.output;

        // What the archive carries comes back; keypoints and the other stores it leaves out do not.
        const auto before = loadCollection(original);
        const auto after = loadCollection(again);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        ASSERT_EQ(after->numAnatomicalStructures(), before->numAnatomicalStructures());
        for (int i = 0; i < before->numAnatomicalStructures(); ++i)
        {
            const AnatomicalStructure& a = *before->anatomicalStructure(i);
            const AnatomicalStructure& b = *after->anatomicalStructure(i);
            EXPECT_EQ(b.identifier(), a.identifier());
            EXPECT_EQ(b.meshes().size(), a.meshes().size());
            EXPECT_EQ(b.images().size(), a.images().size());
            EXPECT_TRUE(b.keypoints().empty());
        }
    }
}
