/*
 * Saves elements to memory or disk in a block-structured format, loads them again and compares
 * elements, bytes, log messages and the lists of dropped elements. A small plug-in stores chains
 * of boxes, each holding a nested file, which lets the tests reach nesting limits, error paths and
 * memory failures. The fixture registers that plug-in and a sample component before each test and
 * clears the plug-ins afterwards. Damage is made by cutting saved bytes or changing single ones,
 * at offsets that follow from the layout: a 13-byte header, the blocks, then a 12-byte end marker.
 * Refusals are looked up at log level 4, skipped or unread elements at level 3.
 */
#include "platform/algo/BuiltinBlocks.h"
#include "platform/algo/RevududuFile.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/data/DataComponentFactory.h"
#include "platform/data/UnrestoredDataComponents.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <random>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// The expected messages below spell this number out as "block type 5001", so changing it means
// changing them too.
constexpr std::uint32_t boxType = 5001;

/// A plug-in element: a text and, optionally, a child box, stored as the collection block does
/// it: a nested file (text in its file properties, the child as its element) written straight
/// into the block, then a tail. A box that runs out of memory throws as a plug-in would then.
struct Box : Data
{
    using Data::Data;
    DataKind kind() const override { return DataKind::Any; }
    std::string text;
    std::unique_ptr<Box> child;
    // When set, BoxPlugin::save() throws std::bad_alloc before it writes anything of this box's
    // payload.
    bool runsOutOfMemory = false;
    // This and the next two fields are filled in during a load and are not saved; -1 means that
    // the step has not run.
    std::int64_t payloadSeen = -1;
    std::int64_t leftAfterNestedFile = -1;
    int componentsAtCustomLoad = -1;
};

// Saves and loads Box elements. Both directions open a second RevududuFile inside the block, so a
// chain of boxes makes the file class call this plug-in again from within its own save or load.
struct BoxPlugin : RevududuFilePlugin
{
    BoxPlugin()
        : RevududuFilePlugin({boxType})
    {
    }
    // Null answers a type that is not a box. The plug-in keeps no pointer to the new Box, so it
    // belongs to the caller.
    Data* loadInstance(std::uint32_t type, std::uint32_t) override { return type == boxType ? new Box : nullptr; }
    // 0 says that this plug-in does not take the element, as for the Unknown types in the tests
    // below, whose save then fails.
    std::uint32_t saveType(const Data* data) override { return dynamic_cast<const Box*>(data) ? boxType : 0; }
    bool save(const Data* data, std::ostream& out, Progress*) override
    {
        const auto& box = static_cast<const Box&>(*data);
        if (box.runsOutOfMemory)
            throw std::bad_alloc();
        RevududuFile file(out);
        Properties properties;
        properties.setParam("text", box.text);
        file.setFileProperties(properties);
        file.setCompressionOptions(65, 0, 0, 0);
        // A box without a child still writes a nested file, one with no elements. A chain of n
        // boxes therefore holds n nested files inside the outer one.
        DataList children;
        if (box.child)
            children.add(box.child.get());
        if (!file.save(children))
            return false;
        // Four bytes after the nested file's end marker. They make a wrong read position visible,
        // because load() counts what is left after the nested file and a test expects exactly 4.
        out << "TAIL";
        return true;
    }
    bool load(std::uint32_t, Data* data, std::istream& in, Progress*) override
    {
        auto& box = static_cast<Box&>(*data);
        // The payload is measured by seeking to the end, which relies on the stream ending where
        // the block's payload does. On a stream that ran on, the buffer would take in the bytes
        // that follow and payloadSeen would be too large.
        const std::streampos start = in.tellg();
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.seekg(start);
        ByteBuffer bytes(std::size_t(end - start));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        RevududuFile file(bytes);
        std::optional<OwningDataList> children = file.load(-1);
        if (!children || !file.fileProperties())
            return false;
        // The nested file was read from a copy, so the stream stands at the end of the payload.
        // This moves it back to just after the nested file: with a payload of 100 bytes of which
        // the nested file used 96, 4 are left.
        in.seekg(start + std::streamoff(file.getReadPosition()));
        box.payloadSeen = end - start;
        box.leftAfterNestedFile = end - in.tellg();
        file.fileProperties()->param("text", box.text);
        // A child that was dropped leaves an empty slot, and dynamic_cast of null gives null, so
        // the box still loads, only without a child. take() ends the list's ownership before the
        // box takes over; otherwise the child would be deleted twice.
        if (children->size() == 1 && dynamic_cast<Box*>((*children)[0]))
            box.child.reset(static_cast<Box*>(children->take(0).release()));
        return true;
    }
    bool loadCustomProperties(Data* data, const Properties*) override
    {
        // The count is taken at this moment to show the order of a load: it includes the saved
        // components only if they were restored before this call.
        static_cast<Box*>(data)->componentsAtCustomLoad = int(data->components().size());
        return true;
    }
};

struct RevududuFileTest : ::testing::Test
{
    // Plug-ins are registered with the class and not with one file, so the files that BoxPlugin
    // opens inside blocks find them as well.
    RevududuFileTest()
    {
        DataComponentFactory::get().registerComponent(SampleComponent::componentId,
                                                      [] { return std::make_unique<SampleComponent>(); });
        RevududuFile::addPlugin(std::make_unique<BoxPlugin>());
    }
    // The registry outlives the fixture, so without this each further test would add another
    // BoxPlugin to those already there.
    ~RevududuFileTest() override { RevududuFile::clearPlugins(); }

    // Builds the chain from the outside in: boxChain(2) gives "box2" with text "level 2", holding
    // "box1" with text "level 1". A depth of 1 or less gives a single box.
    static std::unique_ptr<Box> boxChain(int depth)
    {
        auto box = std::make_unique<Box>("box" + std::to_string(depth));
        box->text = "level " + std::to_string(depth);
        if (depth > 1)
            box->child = boxChain(depth - 1);
        return box;
    }

    /// One of every kind of element, with components, and an empty slot.
    OwningDataList everything()
    {
        // The order is fixed, because tests reach the elements by index: images 0, mesh 1, empty
        // slot 2, point cloud 3, graph 4, box 5.
        OwningDataList list;
        auto images = sampleImageSet<unsigned short>(PixelType::UnsignedShort, 2, 3, true);
        images->setName("scan");
        images->setModality(Modality::CT);
        images->properties().setParam("Series", "T1");
        // The elementwise components get level 4 and the set's own components level 9, so a load
        // that mixed up the two would be noticed.
        images->elementwiseComponents().getOrCreate<SampleComponent>().level.setValue(4);
        images->setSelection(Selection({1}, 1));
        images->components().getOrCreate<SampleComponent>().level.setValue(9);
        list.add(std::move(images));
        list.add(sampleColouredMesh());
        list.add(nullptr);
        // The double nearest to 1e-9 does not survive a conversion to float, so the exact
        // comparison after loading also shows that coordinates keep their full precision.
        auto cloud = std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{1, 2, 3}, {-4, 5.5, 1e-9}}, 0, 0, "dots");
        cloud->setMatrix(samplePose(1.0, Eigen::Vector3d(0, 0, 1)));
        list.add(std::move(cloud));
        list.add(sampleGraph());
        list.add(boxChain(2));
        return list;
    }

    // Saves into a fresh buffer and returns it. A failed save is reported but does not end the
    // test. Without properties none are set on the file, which leaves the header's flag false, as
    // in the file that a test below writes by hand.
    ByteBuffer saved(const DataList& data, std::optional<Properties> properties = std::nullopt)
    {
        ByteBuffer bytes;
        RevududuFile file(bytes);
        if (properties)
            file.setFileProperties(*properties);
        EXPECT_TRUE(file.save(data));
        return bytes;
    }
};
}    // namespace

TEST_F(RevududuFileTest, EveryElementComesBackEqualInItsPlace)
{
    OwningDataList original = everything();
    Properties properties("root");
    properties.setParam("Version", 0);
    properties.addSubProperties("as_0")->setParam("Identifier", "Liver");
    // The view lends the elements without owning them; the original list stays alive because the
    // loaded elements are compared with it.
    ByteBuffer bytes = saved(original.dataListView(), properties);

    RevududuFile file(bytes);
    std::optional<OwningDataList> loaded = file.load(-1);
    ASSERT_TRUE(loaded);
    // The position after a load equals the size only if the reader went through the end marker and
    // left nothing over.
    EXPECT_EQ(file.getReadPosition(), bytes.size());
    ASSERT_NE(file.fileProperties(), nullptr);
    EXPECT_EQ(*file.fileProperties(), properties);
    ASSERT_EQ(loaded->size(), original.size());
    EXPECT_EQ((*loaded)[2], nullptr);

    // A cast to a reference throws std::bad_cast on an element of another type, which fails the
    // test at once, so no null check is needed here.
    const auto& images = dynamic_cast<const SharedImageSet&>(*(*loaded)[0]);
    const auto& sourceImages = dynamic_cast<const SharedImageSet&>(*original[0]);
    EXPECT_EQ(images.name(), "scan");
    EXPECT_EQ(images.modality(), Modality::CT);
    EXPECT_EQ(images.properties(), sourceImages.properties());
    EXPECT_EQ(images.selection(), sourceImages.selection());
    expectSameImages(images, sourceImages);
    // Compares 144 raw bytes of the second image, so the stored pixels must match bit for bit and
    // not just in value.
    EXPECT_EQ(std::memcmp(images.get(1)->mem()->data(), sourceImages.get(1)->mem()->data(), 4 * 3 * 2 * 3 * 2), 0);
    ASSERT_NE(images.components().get<SampleComponent>(), nullptr);
    EXPECT_EQ(images.components().get<SampleComponent>()->level.value(), 9);
    ASSERT_NE(images.elementwiseComponents().get<SampleComponent>(), nullptr);
    EXPECT_EQ(images.elementwiseComponents().get<SampleComponent>()->level.value(), 4);

    const auto& mesh = dynamic_cast<const Mesh&>(*(*loaded)[1]);
    const auto& sourceMesh = dynamic_cast<const Mesh&>(*original[1]);
    EXPECT_EQ(mesh.name(), "tetra");
    EXPECT_EQ(mesh.matrix(), sourceMesh.matrix());
    // These two checks end the test on a mismatch, so the loops below never index a vertex or face
    // that the loaded mesh lacks.
    ASSERT_EQ(mesh.numberOfVertices(), 4);
    ASSERT_EQ(mesh.numberOfFaces(), 4);
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_EQ(mesh.faceVertices(f), sourceMesh.faceVertices(f));
        EXPECT_EQ(mesh.faceLabel(f), sourceMesh.faceLabel(f));
    }
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(mesh.vertex(v), sourceMesh.vertex(v));
        EXPECT_EQ(mesh.vertexColor(v), sourceMesh.vertexColor(v));
    }
    EXPECT_EQ(mesh.halfedgeColors(), sourceMesh.halfedgeColors());

    const auto& cloud = dynamic_cast<const PointCloud&>(*(*loaded)[3]);
    EXPECT_EQ(cloud.name(), "dots");
    EXPECT_EQ(cloud.points(), dynamic_cast<const PointCloud&>(*original[3]).points());
    EXPECT_EQ(cloud.matrix(), original[3]->matrix());

    const auto& graph = dynamic_cast<const Graph&>(*(*loaded)[4]);
    const auto& sourceGraph = dynamic_cast<const Graph&>(*original[4]);
    EXPECT_EQ(graph.isDirected(), sourceGraph.isDirected());
    EXPECT_EQ(graph.nodeFeatures(), sourceGraph.nodeFeatures());
    EXPECT_EQ(graph.edgeFeatures(), sourceGraph.edgeFeatures());
    ASSERT_EQ(graph.nodeCount(), 3);
    for (int n = 0; n < 3; ++n)
    {
        const Graph::Node& a = *graph.node(n);
        const Graph::Node& b = *sourceGraph.node(n);
        EXPECT_EQ(a.info.position, b.info.position);
        EXPECT_EQ(a.info.radius, b.info.radius);
        EXPECT_EQ(a.info.features, b.info.features);
        EXPECT_EQ(a.info.properties, b.info.properties);
        // With equal sizes, finding each neighbour of b among those of a is enough to show that
        // both nodes have the same neighbours.
        ASSERT_EQ(a.edges.size(), b.edges.size());
        for (const auto& [neighbour, info] : b.edges)
        {
            ASSERT_TRUE(a.edges.count(neighbour));
            // An edge may carry no info at all, and that absence has to come back too, apart from
            // info whose features are empty.
            EXPECT_EQ(a.edges.at(neighbour).has_value(), info.has_value());
            if (info)
            {
                EXPECT_EQ(a.edges.at(neighbour)->features, info->features);
            }
        }
    }

    const auto& box = dynamic_cast<const Box&>(*(*loaded)[5]);
    EXPECT_EQ(box.name(), "box2");
    EXPECT_EQ(box.text, "level 2");
    ASSERT_NE(box.child, nullptr);
    EXPECT_EQ(box.child->text, "level 1");
    EXPECT_EQ(box.child->name(), "box1");
}

TEST_F(RevududuFileTest, APlugInReadsOnlyItsBlockAndTheStreamGoesOnAfterTheNestedFile)
{
    auto box = boxChain(1);
    // This single component is the 1 that componentsAtCustomLoad is expected to show below.
    box->components().getOrCreate<SampleComponent>();
    auto after = sampleMesh();
    ByteBuffer bytes = saved(DataList{box.get(), after.get()});
    // Rebuilds by hand the nested file that BoxPlugin writes for this box: the same text and no
    // elements. Its size plus the 4 bytes of the tail is what the plug-in should find in its
    // stream.
    ByteBuffer nested;
    {
        RevududuFile file(nested);
        Properties text;
        text.setParam("text", "level 1");
        file.setFileProperties(text);
        ASSERT_TRUE(file.save(DataList{}));
    }

    RevududuFile file(bytes);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    const auto& read = dynamic_cast<const Box&>(*(*loaded)[0]);
    EXPECT_EQ(read.payloadSeen, std::int64_t(nested.size() + 4)) << "the stream holds exactly the payload";
    EXPECT_EQ(read.leftAfterNestedFile, 4) << "a nested file reports exactly the bytes it used";
    EXPECT_EQ(read.componentsAtCustomLoad, 1) << "components are restored before the custom properties";
    EXPECT_NE(dynamic_cast<const Mesh*>((*loaded)[1]), nullptr);

    // A file followed by other bytes stops at its end marker.
    ByteBuffer followed = bytes;
    // Four extra bytes, counted again in the last check of this test, where the refused save must
    // have left them in place.
    followed.insert(followed.end(), {'m', 'o', 'r', 'e'});
    RevududuFile longer(followed);
    ASSERT_TRUE(longer.load());
    EXPECT_EQ(longer.getReadPosition(), bytes.size());

    // Bytes held elsewhere are read where they are, and never written.
    RevududuFile view{ByteBufferView(followed)};
    // The view above is made with braces because with parentheses that line would declare a
    // function with a parameter named followed.
    ASSERT_TRUE(view.load());
    EXPECT_EQ(view.getReadPosition(), bytes.size());
    ScopedLogCapture log;
    EXPECT_FALSE(view.save(DataList{}));
    EXPECT_EQ(followed.size(), bytes.size() + 4);
}

TEST_F(RevududuFileTest, UnknownComponentsAreKeptAndWrittenBackUnchanged)
{
    auto mesh = sampleMesh();
    Properties spine;
    spine.setParam("version", 1);
    spine.addSubProperties("StyleSheets")->setParam("name", "Default Values");
    // No component of this name is registered by the fixture, so the load cannot build it and has
    // to keep its name and properties as an entry.
    mesh->components().getOrCreate<UnrestoredDataComponents>().add("SpineDataDisplayOptions", spine);
    mesh->components().getOrCreate<SampleComponent>().level.setValue(3);
    ByteBuffer first = saved(DataList{mesh.get()});

    RevududuFile file(first);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded);
    const Data& read = *(*loaded)[0];
    const auto* unrestored = read.components().get<UnrestoredDataComponents>();
    ASSERT_NE(unrestored, nullptr);
    ASSERT_EQ(unrestored->entries().size(), 1u);
    EXPECT_EQ(unrestored->entries()[0].name, "SpineDataDisplayOptions");
    int version = 0;
    EXPECT_TRUE(unrestored->entries()[0].properties.param("version", version));
    EXPECT_EQ(version, 1);
    ASSERT_NE(read.components().get<SampleComponent>(), nullptr);
    // Equal bytes ask for more than equal values: the kept component and the restored one must
    // also be written in the same order as before.
    EXPECT_EQ(saved(loaded->dataListView()), first);

    // Another writer's parameters and attributes beside the components, at the root of a
    // block's custom properties, are kept with them, and its components keep their parameters
    // in the order it wrote them.
    Properties custom;
    custom.setAttributes({{"writer", "peer"}});
    custom.setParam("peerNote", std::string("kept"));
    custom.setParam("peerLevel", 2);
    Properties peerComponent;
    // Parameters then keep the order in which they are set, zeta before alpha. A load or save that
    // sorted them by name would fail the byte comparison at the end.
    peerComponent.listParametersInOrderSet();
    peerComponent.setParam("zeta", 1);
    peerComponent.setParam("alpha", 2);
    custom.addSubProperties("PeerComponent", peerComponent);
    ByteBuffer byPeer;
    ByteWriter out(byPeer);
    // From here the file is written field by field, without RevududuFile, so this also pins down
    // the layout. The seven letters and their terminating zero make up the 8 bytes of the magic.
    out.writeBytes("RVDDBRX", 8);
    out.write(RevududuFile::formatVersion);
    // No file properties follow. The flag must be false for the final comparison, since saved() is
    // called there without properties. It closes the header at 8 + 4 + 1 = 13 bytes.
    out.writeBool(false);
    out.write<std::uint32_t>(BuiltinBlocks::MeshBlock);
    // Lengths nest: the block's length spans its name, payload and custom properties and so is
    // closed last, while the payload's is closed before the custom properties begin. Another order
    // would give lengths that do not match their contents.
    const std::uint64_t block = out.beginLength();
    out.writeString("peer mesh");
    const std::uint64_t payload = out.beginLength();
    EXPECT_EQ(BuiltinBlocks::write(*mesh, out), "");
    out.endLength(payload);
    const std::uint64_t customStart = out.beginLength();
    PropertiesBinary::write(out, custom);
    out.endLength(customStart);
    out.endLength(block);
    // The end marker has the shape of a block's start, a 4-byte type and an 8-byte length of zero,
    // 12 bytes in all. Tests below cut or change exactly these bytes.
    out.write<std::uint32_t>(BuiltinBlocks::End);
    out.write<std::uint64_t>(0);
    RevududuFile fromPeer(byPeer);
    std::optional<OwningDataList> peerElements = fromPeer.load();
    ASSERT_TRUE(peerElements && peerElements->size() == 1);
    EXPECT_NE(dynamic_cast<const Mesh*>((*peerElements)[0]), nullptr);
    EXPECT_EQ(saved(peerElements->dataListView()), byPeer);
}

TEST_F(RevududuFileTest, EveryTruncationFailsCleanly)
{
    OwningDataList original = everything();
    ByteBuffer bytes = saved(original.dataListView());
    // Runs from the empty file up to one byte short of the whole, so each size tried is a real
    // truncation and must be refused.
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        ByteBuffer cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        ScopedLogCapture log;
        RevududuFile file(cut);
        ASSERT_FALSE(file.load()) << size;
        // A refused load hands out nothing halfway: the position stays 0 and no file properties
        // are kept, even where the cut lies far behind them.
        EXPECT_EQ(file.getReadPosition(), 0u);
        EXPECT_EQ(file.fileProperties(), nullptr);
        ASSERT_FALSE(log.messages(4).empty()) << size;
        EXPECT_EQ(log.messages(4).back().category, "IO.RevududuFile");
    }
}

// Asked to recover, a file cut anywhere after its header gives back every block before the cut,
// each in its place, and says what it left out.
TEST_F(RevududuFileTest, EveryTruncationRecoversTheBlocksBeforeIt)
{
    OwningDataList original = everything();
    const ByteBuffer bytes = saved(original.dataListView());
    // Starts at 13 because a shorter file lacks part of its header, and then there is nothing to
    // recover.
    for (std::size_t size = 13; size < bytes.size(); ++size)
    {
        const ByteBuffer cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        ScopedLogCapture log;
        RevududuFile file(cut);
        file.setRecoverReadable(true);
        std::optional<OwningDataList> loaded = file.load();
        ASSERT_TRUE(loaded) << size;
        EXPECT_FALSE(file.droppedElements().empty()) << size;
        // Block i ends where block i + 1 starts, so it is whole as soon as that position is not
        // beyond the cut. For the last element the next position is that of the end marker.
        for (std::size_t i = 0; i < original.size() && blockPosition(bytes, i + 1) <= size; ++i)
        {
            ASSERT_LT(i, loaded->size()) << size;
            EXPECT_EQ((*loaded)[i] ? (*loaded)[i]->name() : "", original[i] ? original[i]->name() : "") << size;
        }
    }
}

TEST_F(RevududuFileTest, CorruptFilesAreRefusedWithTheReason)
{
    auto mesh = sampleMesh();
    ByteBuffer bytes = saved(DataList{mesh.get()});
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        const char* reason;
    };
    // The offsets follow the layout: magic at 0 to 7, version at 8 to 11, flag at 12, the first
    // block's type at 13 to 16 and its length at 17 to 24. Lengths are stored with the low byte
    // first, so 0x7f at 13 + 4 + 7 = 24 sets the highest byte and claims about 9.2e18 bytes.
    const Case cases[] = {
        {"magic", 0, 'X', "it is not a RevududuFile"},
        {"newer format", 8, 2, "format version 2 is not supported"},
        {"no such flag", 12, 7, "it ends before its end marker"},
        {"block longer than the file", 13 + 4 + 7, 0x7f, "block 0 is longer than the bytes left"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ByteBuffer corrupt = bytes;
        corrupt[c.offset] = c.value;
        ScopedLogCapture log;
        RevududuFile file(corrupt);
        EXPECT_FALSE(file.load());
        // One refusal gives one message. Only part of its text is compared, since it also names
        // the file and may say where the reading stopped.
        ASSERT_EQ(log.messages(4).size(), 1u);
        EXPECT_NE(log.messages(4)[0].text.find(c.reason), std::string::npos) << log.messages(4)[0].text;
    }
}

// Asked to recover, a load gives what can be read of a damaged file, each damaged element in its
// place as an empty slot, and lists what it leaves out; unasked, it refuses the file. A damaged
// header leaves nothing to recover.
TEST_F(RevududuFileTest, ARecoveringLoadKeepsWhatIsReadableAndListsWhatItLeavesOut)
{
    auto mesh = sampleMesh();
    auto other = sampleMesh();
    other->setName("second");
    const ByteBuffer intact = saved(DataList{mesh.get(), other.get()});
    Properties properties;
    properties.setParam("k", std::string("v"));
    const ByteBuffer withProperties = saved(DataList{mesh.get(), other.get()}, properties);
    auto box = boxChain(2);
    const ByteBuffer boxes = saved(DataList{box.get()});
    struct Case
    {
        const char* what;
        ByteBuffer bytes;
        std::vector<std::string> names;    // "" for an empty slot
        std::vector<std::string> dropped;
    };
    // Takes the buffer by value, so each case gets a changed copy and the saved bytes stay intact
    // for the next one.
    const auto edited = [](ByteBuffer bytes, std::size_t offset, std::uint8_t value) {
        bytes[offset] = value;
        return bytes;
    };
    const auto cut = [](const ByteBuffer& bytes, std::size_t size) {
        return ByteBuffer(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
    };
    // The file properties' tree starts after the header's flag and the section's length, with
    // the length of its name.
    const std::size_t treeNameLength = 13 + 8;
    // In the framing case, byte 15 of the block lies past its type (4) and length (8), in the
    // length of its name. The block's own length is whole, so the reader can step over it to the
    // second block, but has no name to report. The properties case damages the length of their
    // tree's name in the same way, and the section's length still leads to the first block.
    // Cutting 60 bytes into a block leaves its name readable, so that entry says "second".
    const Case cases[] = {
        {"cut inside the second block", cut(intact, blockPosition(intact, 1) + 60), {"tetra", ""},
         {"the end of block 1 and what follows it: block 1 is longer than the bytes left",
          "element 1 (\"second\", block type 2): its content is corrupt"}},
        // Inside the custom properties of the inner box, whose payload is whole: the nested file
        // recovers it. After them come the nested file's end marker, the tail, the outer
        // block's custom properties (an empty tree: four counts) and the end marker.
        {"cut inside a nested file", cut(boxes, boxes.size() - 12 - (8 + 16) - 4 - 12 - 1), {"box2"},
         {"the end of block 0 and what follows it: block 0 is longer than the bytes left",
          "element 0 (\"box2\", block type 5001), the end of block 0 and what follows it: block 0 is longer than "
          "the bytes left"}},
        {"cut before the end marker", cut(intact, intact.size() - 12), {"tetra", "second"},
         {"the file from block 2 on: it ends before its end marker"}},
        {"end marker corrupt", edited(intact, intact.size() - 1, 1), {"tetra", "second"},
         {"the file from block 2 on: its end marker is corrupt"}},
        {"framing of the first block corrupt", edited(intact, blockPosition(intact, 0) + 15, 0x7f), {"", "second"},
         {"block 0: its framing is corrupt"}},
        {"file properties corrupt", edited(withProperties, treeNameLength + 3, 0x7f), {"tetra", "second"},
         {"the file properties: they are corrupt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedLogCapture log;
        // The same bytes are first loaded without asking for recovery, so each case shows both
        // behaviours.
        EXPECT_FALSE(RevududuFile(c.bytes).load()) << "refused unless asked to recover";
        RevududuFile file(c.bytes);
        file.setRecoverReadable(true);
        std::optional<OwningDataList> loaded = file.load();
        ASSERT_TRUE(loaded);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < loaded->size(); ++i)
            names.push_back((*loaded)[i] ? (*loaded)[i]->name() : "");
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(file.droppedElements(), c.dropped);
        // Only the boxes get in here: the other cases begin with a mesh or an empty slot, for
        // which the cast gives null. The cut falls in the inner box's custom properties, after its
        // text, so the text must have come through.
        if (const auto* recovered = dynamic_cast<const Box*>((*loaded)[0]))
        {
            ASSERT_NE(recovered->child, nullptr);
            EXPECT_EQ(recovered->child->text, "level 1");
        }
    }
    ScopedLogCapture log;
    const ByteBuffer notAFileBytes = edited(intact, 0, 'X');
    RevududuFile notAFile(notAFileBytes);
    notAFile.setRecoverReadable(true);
    EXPECT_FALSE(notAFile.load());
}

// An element whose block is damaged keeps its place empty, with a warning, and the load lists
// it as dropped.
TEST_F(RevududuFileTest, ADamagedElementKeepsItsPlaceEmptyAndIsListedAsDropped)
{
    auto mesh = sampleMesh();
    auto other = sampleMesh();
    other->setName("second");
    ByteBuffer damaged = saved(DataList{mesh.get(), other.get()});
    // Only the content is damaged and the block's framing stays whole. The load therefore succeeds
    // without being asked to recover, unlike with a cut file, and can still report the element's
    // name and type.
    damageMeshBlock(damaged, 1);
    ScopedLogCapture log;
    RevududuFile file(damaged);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_NE((*loaded)[0], nullptr);
    EXPECT_EQ((*loaded)[1], nullptr);
    ASSERT_EQ(log.messages(3).size(), 1u);
    EXPECT_EQ(log.messages(3)[0].text,
              "RevududuFile in memory: element 1 (\"second\", block type 2) skipped: its content is corrupt");
    EXPECT_EQ(file.droppedElements(),
              std::vector<std::string>{"element 1 (\"second\", block type 2): its content is corrupt"});

    RevududuFile only(damaged);
    // An index in place of -1 loads just that element, so the list has one entry, and damage in
    // other elements is not reported.
    std::optional<OwningDataList> first = only.load(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0]->name(), "tetra");
    EXPECT_TRUE(only.droppedElements().empty()) << "the damaged element was not asked for";

    // Of many, the warnings name the first few and count the rest; the list names each.
    ByteBuffer sevenDamaged = saved(DataList(std::vector<Data*>(7, other.get())));
    // The list above holds the same mesh seven times, which gives seven separate blocks, each
    // damaged by its own index.
    for (std::size_t block = 0; block < 7; ++block)
        damageMeshBlock(sevenDamaged, block);
    ScopedLogCapture many;
    RevududuFile seven(sevenDamaged);
    ASSERT_TRUE(seven.load());
    EXPECT_EQ(seven.droppedElements().size(), 7u);
    // Five elements are named, at indices 0 to 4, and one line counts the others: 7 - 5 = 2 more,
    // so 6 messages in all. The list of dropped elements is not shortened and holds all 7.
    ASSERT_EQ(many.messages(3).size(), 6u);
    EXPECT_EQ(many.messages(3)[4].text,
              "RevududuFile in memory: element 4 (\"second\", block type 2) skipped: its content is corrupt");
    EXPECT_EQ(many.messages(3)[5].text, "RevududuFile in memory: 2 more elements skipped");
}

// A block of a type that no plug-in reads is intact data of another library: it is kept, with a
// warning, and saved again as it came, its data components too.
TEST_F(RevududuFileTest, AnIntactBlockOfATypeNoPlugInReadsIsKeptAndWrittenBackUnchanged)
{
    auto box = boxChain(2);
    box->components().getOrCreate<SampleComponent>().level.setValue(5);
    auto mesh = sampleMesh();
    // Both buffers are saved before the plug-ins are cleared, because saving a Box needs
    // BoxPlugin.
    const ByteBuffer original = saved(DataList{box.get(), mesh.get()});
    const ByteBuffer sevenBoxes = saved(DataList(std::vector<Data*>(7, box.get())));
    RevududuFile::clearPlugins();
    ScopedLogCapture log;
    RevududuFile file(original);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    const auto* kept = dynamic_cast<const UnknownBlock*>((*loaded)[0]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->name(), "box2");
    EXPECT_EQ(kept->blockType(), boxType);
    // An element kept unread is not a dropped one: its data is still there, so the list stays
    // empty.
    EXPECT_TRUE(file.droppedElements().empty());
    ASSERT_EQ(log.messages(3).size(), 1u);
    EXPECT_EQ(log.messages(3)[0].text, "RevududuFile in memory: element 0 (\"box2\", block type 5001) kept unread: no "
                                       "plug-in reads this block type");
    // This save runs with no plug-in registered. Equal bytes show that the UnknownBlock itself
    // brings back its block type, name, payload and components.
    EXPECT_EQ(saved(loaded->dataListView()), original);

    // Of many such blocks the first few are named, the rest counted.
    ScopedLogCapture many;
    RevududuFile seven(sevenBoxes);
    ASSERT_TRUE(seven.load());
    // The same split as for damaged elements: five lines that name an element and one that counts
    // the remaining 2.
    ASSERT_EQ(many.messages(3).size(), 6u);
    EXPECT_EQ(many.messages(3)[4].text, "RevududuFile in memory: element 4 (\"box2\", block type 5001) kept unread: no "
                                        "plug-in reads this block type");
    EXPECT_EQ(many.messages(3)[5].text,
              "RevududuFile in memory: 2 more elements kept unread: no plug-in reads their block types");
}

TEST_F(RevududuFileTest, ElementsThatCannotBeStoredFailTheSave)
{
    // BoxPlugin answers 0 for this type, and the built-in blocks do not cover it either, so
    // nothing can write it.
    struct Unknown : Data
    {
        DataKind kind() const override { return DataKind::Any; }
    } unknown;
    ByteBuffer bytes{1, 2, 3};
    ScopedLogCapture log;
    RevududuFile file(bytes);
    EXPECT_FALSE(file.save(DataList{&unknown}));
    ASSERT_EQ(log.messages(4).size(), 1u);
    EXPECT_NE(log.messages(4)[0].text.find("no plug-in saves elements of this type"), std::string::npos);
}

// A file is written as it is encoded: lengths whose place has gone out already are filled in
// by seeking back, in the file and in the blocks of plug-ins, which write into the file too.
TEST_F(RevududuFileTest, AFileHoldsTheBytesOfTheSameSaveInMemory)
{
    OwningDataList original = everything();
    // More pixels than the writer holds at a time, so that their block's length is filled in
    // after they went out.
    auto pixels = std::make_shared<TypedImage<unsigned char>>(
        ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(64, 64, 20), 1));
    // There are 64 * 64 * 20 = 81920 pixels of one byte each. As 7 is odd, the pattern goes
    // through all 256 byte values before it repeats, so bytes lost or moved by less than 256
    // places would show in the comparison.
    for (std::size_t i = 0; i < pixels->size(); ++i)
        pixels->pointer()[i] = static_cast<unsigned char>(i * 7);
    auto large = std::make_unique<SharedImageSet>();
    large->add(std::make_shared<SharedImage>(pixels));
    original.add(std::move(large));
    // Four files nested in one another, so lengths at several depths have to be filled in within
    // the same stream on disk.
    original.add(boxChain(4));
    const ByteBuffer inMemory = saved(original.dataListView());

    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "streamed.brx").string();
    ASSERT_TRUE(RevududuFile(path).save(original.dataListView()));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them the line
    // would declare a function.
    const ByteBuffer onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk.size(), inMemory.size());
    EXPECT_TRUE(onDisk == inMemory);
}

// A save that runs out of memory is refused in one line naming the element, down the path of
// elements in files nested in blocks, and leaves no file behind.
TEST_F(RevududuFileTest, ASaveOutOfMemoryNamesTheElementAndLeavesNothing)
{
    auto chain = boxChain(3);
    // The chain is box3, box2, box1, so this marks the innermost one. The exception has to pass
    // through two nested saves before it reaches the outer file.
    chain->child->child->runsOutOfMemory = true;
    auto mesh = sampleMesh();
    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "data.brx").string();
    ScopedLogCapture log;
    EXPECT_FALSE(RevududuFile(path).save(DataList{mesh.get(), chain.get()}));
    ASSERT_EQ(log.messages(4).size(), 1u);
    // The path reads from the outside in. box3 is element 1 because the mesh comes first in the
    // outer list, while box2 and box1 are each the only element of their nested file and so have
    // index 0.
    EXPECT_EQ(log.messages(4)[0].text, "Cannot save element 1 (\"box3\"), element 0 (\"box2\"), element 0 (\"box1\") in "
                                       "RevududuFile " + path + ": not enough memory to write it");
    // The folder must be empty, not just free of data.brx, so a partly written file under another
    // name would fail this too.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path().string()));
}

TEST_F(RevududuFileTest, CorruptImageSizesAreRefusedBeforeAllocating)
{
    ByteBuffer payload;
    ByteWriter out(payload);
    // Writes an image set's payload by hand and passes it straight to readImageSet(), with no file
    // or block around it, so that only the check of the sizes can refuse it.
    BuiltinBlocks::writeMatrix(out, Eigen::Matrix4d::Identity());
    out.write<std::uint32_t>(1);
    out.write(static_cast<std::int32_t>(PixelType::Double));
    // Four sizes of 2^20 multiply to 2^80. In 64 bits that product wraps round to 0, so a plain
    // multiplication would make the image look empty instead of far too large.
    for (int i = 0; i < 4; ++i)
        out.write<std::int32_t>(1 << 20);
    for (int i = 0; i < 3; ++i)
        out.write(1.0);
    out.writeBool(true);
    out.write(0.0);
    out.write(1.0);
    BuiltinBlocks::writeMatrix(out, Eigen::Matrix4d::Identity());
    out.write<std::uint64_t>(0);
    ByteReader in(payload.data(), payload.size());
    EXPECT_EQ(BuiltinBlocks::readImageSet(in), nullptr);
}

TEST_F(RevududuFileTest, FilesNestedTooDeeplyAreNotFollowed)
{
    // Saving is not bound by the nesting limit: the whole chain is written, and only the load
    // stops. With a limit of 16 this makes 20 boxes, box20 outermost.
    auto deep = boxChain(RevududuFile::maxNesting + 4);
    ByteBuffer bytes = saved(DataList{deep.get()});
    ScopedLogCapture log;
    RevududuFile file(bytes);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded);
    int depth = 0;
    for (const Box* box = dynamic_cast<const Box*>((*loaded)[0]); box; box = box->child.get())
        ++depth;
    // The outer file is level 1 and holds box20, the file in box20 is level 2 and holds box19, and
    // so on until level 16 holds box5. The file in box5 would be level 17 and is refused, so box5
    // is dropped. Boxes 20 to 6 remain, which are 15.
    EXPECT_EQ(depth, RevududuFile::maxNesting - 1);
    ASSERT_FALSE(log.messages(4).empty());
    EXPECT_NE(log.messages(4)[0].text.find("files nest more than 16 levels deep"), std::string::npos);
    // The box dropped deep inside is named by the path of boxes down to it, and the reason is
    // its nested file's.
    std::string path;
    // Builds the names from box20 down to box5, the dropped one, 16 in all. Each is element 0, the
    // only one in its file.
    for (int box = RevududuFile::maxNesting + 4; box >= 5; --box)
        path += (path.empty() ? "" : ", ") + ("element 0 (\"box" + std::to_string(box) + "\", block type 5001)");
    EXPECT_EQ(file.droppedElements(),
              std::vector<std::string>{path + ": the file it holds cannot be read: files nest more than 16 levels "
                                              "deep (at byte 0)"});
}

// An element that its plug-in cannot read is dropped for the root cause: here the damage of
// the file nested in its block, deep inside another element. A caller that names what is
// dropped itself has the file log nothing of it, neither the damage nor the element skipped.
TEST_F(RevududuFileTest, AnElementItsPluginCannotReadIsDroppedForTheRootCause)
{
    auto box = boxChain(2);
    ByteBuffer bytes = saved(DataList{box.get()});
    // The inner box's nested file is the third file in the bytes: its magic spoilt.
    const std::string magic = "RVDDBRX";
    auto innerFile = bytes.begin();
    // The first search starts at the beginning, the later ones one byte after the last match, or
    // they would find the same magic again. The order is the outer file, the file in box2, then
    // the file in box1.
    for (int file = 0; file < 3 && innerFile != bytes.end(); ++file)
        innerFile = std::search(innerFile + (file == 0 ? 0 : 1), bytes.end(), magic.begin(), magic.end());
    ASSERT_NE(innerFile, bytes.end());
    *innerFile = 'X';
    // The position is 8 although the changed byte is at 0, because the 8 bytes of the magic have
    // been read by the time they are compared. It counts from the start of the nested file.
    const std::string damage = "it is not a RevududuFile (at byte 8)";
    const std::vector<std::string> dropped{"element 0 (\"box2\", block type 5001), element 0 (\"box1\", block type "
                                           "5001): the file it holds cannot be read: " + damage};
    for (const bool namedByCaller : {false, true})
    {
        SCOPED_TRACE(namedByCaller ? "named by the caller" : "logged");
        ScopedLogCapture log;
        // The object works by existing, so the optional creates it only in the second pass. It is
        // made before the load and lasts until the end of the pass, which covers the nested loads
        // as well.
        std::optional<RevududuFile::DroppedNamedByCaller> caller;
        if (namedByCaller)
            caller.emplace();
        RevududuFile file(bytes);
        std::optional<OwningDataList> loaded = file.load();
        ASSERT_TRUE(loaded);
        // Only the inner box is lost. The outer one loads normally with an empty child, because
        // BoxPlugin::load() accepts an empty slot in the nested file.
        EXPECT_EQ(dynamic_cast<const Box&>(*(*loaded)[0]).child, nullptr);
        EXPECT_EQ(file.droppedElements(), dropped);
        std::vector<std::string> logged;
        for (const Log::Message& message : log.messages())
            logged.push_back(message.text);
        // The log reports from the inside: first the refusal of the nested file, then the element
        // skipped because of it, named by itself. The path through box2 appears only in the list
        // of dropped elements.
        const std::vector<std::string> expected{
            "Cannot read RevududuFile in memory: " + damage,
            "RevududuFile in memory: element 0 (\"box1\", block type 5001) skipped: the file it holds cannot be read: " +
                damage};
        EXPECT_EQ(logged, namedByCaller ? std::vector<std::string>() : expected);
    }
}

TEST_F(RevududuFileTest, AFileOnDiskIsReplacedOnlyWhenWrittenCompletely)
{
    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "data.brx").string();
    auto mesh = sampleMesh();
    RevududuFile file(path);
    ASSERT_TRUE(file.save(DataList{mesh.get()}));
    struct Unknown : Data
    {
        DataKind kind() const override { return DataKind::Any; }
    } unknown;
    {
        ScopedLogCapture log;
        // Saves to the same path as the first save and fails. The load below must still find the
        // mesh, so the earlier file may not be touched before the new one is complete.
        EXPECT_FALSE(file.save(DataList{&unknown}));
    }
    RevududuFile reread(path);
    std::optional<OwningDataList> loaded = reread.load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0]->name(), "tetra");
    ScopedLogCapture log;
    EXPECT_FALSE(RevududuFile((folder.path() / "none.brx").string()).load());
    EXPECT_EQ(log.messages(4).size(), 1u);
}

// A file that cannot be opened or taken into memory is refused with the cause: the system's
// word, a path that is no regular file, or memory that an address-space limit leaves too short.
TEST_F(RevududuFileTest, AFileThatCannotBeOpenedOrReadIsRefusedWithTheCause)
{
    Filesystem::TemporaryDirectory folder;
    const std::string missing = (folder.path() / "none.brx").string();
    const std::string big = (folder.path() / "big.brx").string();
    // A gibibyte that takes no room on disk.
    std::ofstream{big}.close();
    // resize_file() needs an existing file, hence the empty one created first. The new size, 2^30,
    // is the 1073741824 bytes named in the message below.
    std::filesystem::resize_file(big, std::uintmax_t(1) << 30);
    // Loads the path and returns the text of the last refusal, or an empty string when none was
    // logged, which then fails the comparison with the expected text.
    const auto errorOf = [](const std::string& path) {
        ScopedLogCapture log;
        EXPECT_FALSE(RevududuFile(path).load());
        return log.messages(4).empty() ? std::string() : log.messages(4).back().text;
    };
    EXPECT_EQ(errorOf(missing), "Cannot open RevududuFile " + missing + ": No such file or directory");
    EXPECT_EQ(errorOf(folder.path().string()), "Cannot open RevududuFile " + folder.path().string() +
                                                   ": it is no regular file");

    // In a child process, so that the limit binds nothing else: 64 MiB beyond what it maps.
    const std::string error = answerUnderAddressSpaceLimit(std::uint64_t(64) << 20, [&] { return errorOf(big); });
    // The file needs 1 GiB and the limit leaves 64 MiB, so the memory for its bytes cannot be had.
    // The load must turn that into a message that names the size and not let an exception escape.
    EXPECT_EQ(error, "Cannot read RevududuFile " + big + ": not enough memory to read its 1073741824 bytes");
}

// Bytes changed anywhere in a file: the reader stays within the bytes and either loads a file
// that ends where its end marker is, or refuses it.
TEST_F(RevududuFileTest, ChangedBytesNeverTakeTheReaderOutOfTheFile)
{
    OwningDataList original = everything();
    const ByteBuffer bytes = saved(original.dataListView());
    // The fixed seed gives the same changes on each run, so a failing trial can be repeated.
    std::mt19937 random(20);
    ScopedLogCapture log;
    for (int trial = 0; trial < 3000; ++trial)
    {
        // Each trial starts again from the intact bytes, so changes do not pile up from one trial
        // to the next.
        ByteBuffer changed = bytes;
        // Changes one to three bytes: trial 0 makes 1 change, trial 5 makes 1 + 5 % 3 = 3. A drawn
        // value can equal the old one, so a trial may leave the file as it was.
        for (int k = 0; k < 1 + trial % 3; ++k)
            changed[random() % changed.size()] = std::uint8_t(random());
        for (bool recovering : {false, true})
        {
            RevududuFile file(changed);
            file.setRecoverReadable(recovering);
            // Refusing the file is as good an outcome as loading it, so only a load that succeeds
            // has its position checked.
            if (file.load())
            {
                EXPECT_LE(file.getReadPosition(), changed.size());
            }
        }
    }
}
