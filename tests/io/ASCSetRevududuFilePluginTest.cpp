/*
 * Checks how a set of collections is saved as one block of a stream and read back, and what is
 * reported when the block is incomplete, unusual or broken. Tests either save a real set through
 * the plugin or build a block by hand with NestedRevududuFile::write, which lets them choose the
 * elements and root properties freely. The block then goes through the fixture's read(), or
 * through a whole file when dropped elements are of interest. Expected warnings and errors are
 * compared with the fixture's log capture, which collects over the whole test.
 */
#include "io/ASCSetRevududuFilePlugin.h"

#include "io/NestedRevududuFile.h"
#include "model/ASCSet.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/io/CollectionFiles.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <sstream>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Captured messages are compared as category, then "|", then text, so this prefix has to match the
// category the plugin logs under.
constexpr const char* setPluginCategory = "RivizedPlugin.ASCSetRevududuFilePlugin";

struct ASCSetRevududuFilePluginTest : ::testing::Test
{
    // Members are constructed before this body runs, so `log` already exists during
    // initialisePlugin(): a warning in this category from there would upset the tests that compare
    // the full list.
    ASCSetRevududuFilePluginTest() { initialisePlugin(); }

    ASCSetRevududuFilePlugin plugin;
    ScopedLogCapture log;

    // Reads one block from `bytes`. Tests that need the success flag or the stream position after
    // the read pass pointers; the others leave them null.
    std::unique_ptr<ASCSet> read(const std::string& bytes, bool* result = nullptr, std::streamoff* position = nullptr)
    {
        return readBlock<ASCSet>(plugin, ASCSetRevududuFilePlugin::blockType, bytes, result, position);
    }
    std::vector<std::string> messages(int level) const { return categorisedMessages(log, level); }
};

// Identifier and offset differ between callers, so collections that changed places in a set would
// not compare equal.
std::unique_ptr<GenericASC> collectionWith(const std::string& identifier, double offset)
{
    auto collection = std::make_unique<GenericASC>();
    collection->addAnatomicalStructure(identifier, richStructure(identifier, offset));
    return collection;
}
}    // namespace

TEST_F(ASCSetRevududuFilePluginTest, ASetComesBackInOrderAndTheStreamGoesOnAfterIt)
{
    ASCSet set(true);
    set.add(collectionWith("A", 1));
    set.add(collectionWith("B", 2));
    // An empty collection is included to show that it keeps its place in the set and is not
    // skipped.
    set.add(std::make_unique<GenericASC>());
    std::ostringstream out;
    ASSERT_TRUE(plugin.save(&set, out, nullptr));
    const std::string block = out.str();
    bool ok = false;
    std::streamoff position = 0;
    // The four extra bytes stand for whatever follows the block in a stream; the reader must stop
    // right before them, at block.size().
    const auto back = read(block + "more", &ok, &position);
    EXPECT_TRUE(ok);
    EXPECT_EQ(position, std::streamoff(block.size()));
    ASSERT_EQ(back->size(), 3);
    EXPECT_FALSE(back->is2d());
    for (int i = 0; i < 3; ++i)
        expectEqualCollections(dynamic_cast<const GenericASC&>(*set.get(i)), dynamic_cast<const GenericASC&>(*back->get(i)));
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const Log::Message& m) { return m.level > Log::Debug; }));
    EXPECT_EQ(plugin.saveType(&set), 628004u);
    EXPECT_EQ(plugin.saveType(set.get(0)), 0u);
    EXPECT_EQ(plugin.loadInstance(624004, 0), nullptr);
}

// With no count in the properties, the reader warns, goes on with a count of 0 and still loads
// what it finds. That 0 then disagrees with the 2 collections loaded, which causes the second
// warning. The image set between them is left out without a warning in this log.
TEST_F(ASCSetRevududuFilePluginTest, ASetWithoutACountHoldingTwoCollectionsGivesBothWarnings)
{
    GenericASC first, second;
    SharedImageSet other;
    other.add(countingImages(2, 0, Eigen::Matrix4d::Identity()).get()->getShared(0));
    std::ostringstream out;
    ASSERT_TRUE(NestedRevududuFile::write(DataList{&first, &other, &second}, Properties(), out));
    bool ok = false;
    const auto back = read(out.str(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back->size(), 2);
    EXPECT_EQ(messages(Log::Warning),
              (std::vector<std::string>{
                  std::string(setPluginCategory) + "|Number of anatomical structure collections not specified in properties.",
                  std::string(setPluginCategory) + "|0 anatomical structure collections specified in properties but 2 could "
                                          "actually be loaded."}));
}

// The elements of a set's block that are no collections, and collections that its count
// announces and the block does not hold, are listed as dropped by the file that holds the set.
TEST_F(ASCSetRevududuFilePluginTest, WhatASetLeavesOutIsListedAsDropped)
{
    GenericASC first, second;
    SharedImageSet other;
    other.setName("scan");
    Properties root;
    // Announces 4 where the block holds 3 elements. Elements 0 and 2 are loaded, 1 is an image set
    // and 3 does not exist, so two collections come back and two lines are listed, one for each
    // reason.
    root.setParam("NAnatomicalStructureCollections", 4);
    std::ostringstream out;
    ASSERT_TRUE(NestedRevududuFile::write(DataList{&first, &other, &second}, root, out));
    const ByteBuffer bytes = fileOfOneBlock(ASCSetRevududuFilePlugin::blockType, "set", out.str());
    RevududuFile file(bytes);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded && loaded->size() == 1);
    EXPECT_EQ(dynamic_cast<const ASCSet&>(*(*loaded)[0]).size(), 2);
    EXPECT_EQ(file.droppedElements(),
              (std::vector<std::string>{"element 0 (\"set\", block type 628004), element 1 (\"scan\") of the block: a "
                                        "collection set holds only collections",
                                        "element 0 (\"set\", block type 628004), collection 3: the collection count "
                                        "announces more than the block holds"}));
}

// Parameters and groups of a set's own properties that nothing reads (another writer's) are
// kept, each named in a warning, and written back: the set is saved again into the same bytes.
TEST_F(ASCSetRevududuFilePluginTest, WhatASetsOwnPropertiesHoldThatNothingReadsIsKeptAndSavedAgain)
{
    GenericASC only;
    Properties root;
    // Version and count are the parameters the reader knows; written with values it accepts, they
    // cause no warning and leave only the peer's content to be reported.
    root.setParam("Version", 0);
    root.setParam("NAnatomicalStructureCollections", 1);
    root.setParam("peerFrameRate", 25);
    Properties* timing = root.addSubProperties("peerTiming");
    timing->setParam("unit", "ms");
    // A group within the unread group: the warning names the outer one alone, but the nested
    // content has to survive too.
    timing->addSubProperties("frames")->setParam("count", 1);
    std::ostringstream out;
    ASSERT_TRUE(NestedRevududuFile::write(DataList{&only}, root, out));
    const auto back = read(out.str());
    ASSERT_EQ(back->size(), 1);
    EXPECT_EQ(messages(Log::Warning),
              (std::vector<std::string>{
                  std::string(setPluginCategory) + "|its own parameter \"peerFrameRate\": kept unread, and written back when saved",
                  std::string(setPluginCategory) + "|its own group \"peerTiming\": kept unread, and written back when saved"}));
    std::ostringstream again;
    ASSERT_TRUE(plugin.save(back.get(), again, nullptr));
    // Equal bytes also require the order of parameters and groups to be kept. Comparing inside
    // EXPECT_TRUE means a failure prints the message and not two binary strings.
    EXPECT_TRUE(again.str() == out.str()) << "saved again byte for byte";
}

TEST_F(ASCSetRevududuFilePluginTest, VersionsAndFailuresAreReported)
{
    // One version on either side of the supported 0. Both are loaded anyway, so the result is
    // ignored and the log is checked at the end.
    for (int version : {1, -1})
    {
        Properties root;
        root.setParam("Version", version);
        root.setParam("NAnatomicalStructureCollections", 0);
        std::ostringstream out;
        ASSERT_TRUE(NestedRevududuFile::write(DataList(), std::move(root), out));
        read(out.str());
    }
    bool ok = true;
    read("garbage", &ok);
    EXPECT_FALSE(ok);
    ByteBuffer bytes;
    // A valid file with no elements and no properties passes the stage at which "garbage" fails
    // and stops at the next, so the two inputs give two different errors.
    RevududuFile(bytes).save(DataList());
    read(std::string(bytes.begin(), bytes.end()), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages(Log::Warning),
              (std::vector<std::string>{
                  std::string(setPluginCategory) + "|ASCSet has newer version than your software supports: 1 > 0. Trying to load anyway.",
                  std::string(setPluginCategory) + "|ASCSet has older version than your software supports: -1 < 0. Trying to load anyway."}));
    const std::vector<std::string> errors = messages(Log::Error);
    // Guards the index below: with fewer than two errors, size() - 2 would wrap around. Counting
    // from the end allows for further errors logged earlier.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], std::string(setPluginCategory) + "|Failed to load RevududuFile data.");
    EXPECT_EQ(errors.back(), std::string(setPluginCategory) + "|Failed to load properties.");
}

// A save that fails must leave the stream untouched, or the surrounding file would contain part of
// a block.
TEST_F(ASCSetRevududuFilePluginTest, ASetThatCannotBeWrittenWritesNothing)
{
    ASCSet set(false);
    auto collection = std::make_unique<GenericASC>();
    auto unsavable = std::make_unique<SharedImageSet>();
    // A shared image around a null MemImage is what makes the save fail: there is an entry to
    // write but no pixel data behind it.
    unsavable->add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
    collection->images().set("gone", std::move(unsavable));
    set.add(std::move(collection));
    std::ostringstream out;
    EXPECT_FALSE(plugin.save(&set, out, nullptr));
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(messages(Log::Error).back(), std::string(setPluginCategory) + "|Failed to save RevududuFile data.");
}
