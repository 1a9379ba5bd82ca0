// Collections drawn into label maps: generated and given label tables, the drawing order, the
// failures with their messages, and colours.
#include "tests/processing/LabelMapTestData.h"
#include "processing/ConvertToMultiLabelMap.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::AnatomicalStructureProcessing::ConvertToMultiLabelMap;

namespace
{
// Voxels of a cube of half edge 2 (4³) and 3 (6³) on the unit lattice.
constexpr int small = 64;
constexpr int large = 216;
// The voxels of one frame, 8000. The expected background counts are this number minus the voxels
// drawn.
constexpr int all = 20 * 20 * 20;

// Holds what a case feeds into the conversion. The algorithm gets references and a plain pointer
// to these objects, so an Inputs has to live until its run is over.
struct Inputs
{
    std::unique_ptr<SharedImageSet> reference = referenceGrid(20);
    // Empty until a case fills it; a case with a set leaves it unused.
    std::unique_ptr<GenericASC> collection = std::make_unique<GenericASC>();
    // If set, it is converted in place of the single collection.
    std::unique_ptr<ASCSet> set;
    // Null means that no table is given, and the labels then have to come from elsewhere, such as
    // generated values.
    std::unique_ptr<LabelDataComponent> table;
};

struct ConversionOutcome
{
    // A value that no case expects, so a status that was not filled in cannot pass.
    int status = -2;
    std::unique_ptr<SharedImageSet> output;
    std::vector<Log::Message> messages;
};

// Builds the algorithm for a set or a single collection, runs it and moves everything worth
// checking into the outcome, which outlives the algorithm.
ConversionOutcome runConversion(Inputs& in)
{
    // Capturing starts before the algorithm is constructed, so messages from its constructor are
    // included as well.
    ScopedLogCapture log;
    ConversionOutcome outcome;
    std::unique_ptr<ConvertToMultiLabelMap> algorithm =
        in.set ? std::make_unique<ConvertToMultiLabelMap>(*in.reference, *in.set, in.table.get())
               : std::make_unique<ConvertToMultiLabelMap>(*in.reference, *in.collection, in.table.get());
    algorithm->compute();
    outcome.status = algorithm->status();
    // The output is taken whatever the status, because failed conversions are expected to leave a
    // set with its label table too.
    auto sets = algorithm->takeOutput().extractAll<SharedImageSet>();
    if (!sets.empty())
        outcome.output = std::move(sets.front());
    outcome.messages = log.messages();
    return outcome;
}

// Level, category and text must all match exactly. Other messages in the log do not matter.
bool logged(const ConversionOutcome& outcome, int level, const std::string& category, const std::string& text)
{
    for (const Log::Message& m : outcome.messages)
        if (m.level == level && m.category == category && m.text == text)
            return true;
    return false;
}

std::vector<std::pair<std::string, std::unique_ptr<Mesh>>> one(const std::string& key, std::unique_ptr<Mesh> mesh)
{
    std::vector<std::pair<std::string, std::unique_ptr<Mesh>>> meshes;
    // The pair is built in place because a unique_ptr cannot be copied out of an initialiser list.
    meshes.emplace_back(key, std::move(mesh));
    return meshes;
}

// Moves the collections into the set, whose index then decides the frame each one is drawn on.
std::unique_ptr<ASCSet> setOf(std::vector<std::unique_ptr<GenericASC>> collections)
{
    auto set = std::make_unique<ASCSet>(false);
    for (auto& c : collections)
        set->add(std::move(c));
    return set;
}

// Centres for the test cubes. Cubes of half edge 2 around the four outer points do not overlap, so
// their voxel counts simply add up. With half edge 3, the cube around right spans x = 2 to 8 and
// reaches into one of the same size around centre.
const Eigen::Vector3d left(-5, 0, 0), right(5, 0, 0), up(0, 5, 0), down(0, -5, 0), centre(0, 0, 0);
}    // namespace

TEST(ConvertToMultiLabelMapTest, LabelTablesFramesAndDrawingOrder)
{
    struct Message
    {
        int level;
        std::string category, text;
    };
    // One conversion and all that is expected of it. The setup fills fresh inputs, and the
    // remaining members are compared with the outcome.
    struct Case
    {
        const char* what;
        std::function<void(Inputs&)> setup;
        // 0 for the cases that succeed and 1 for those that fail.
        int status;
        // The complete label table of the output, by value. It is compared for failed runs as
        // well.
        std::map<int, std::string> names;
        // For each output frame the number of voxels per value. An empty list means that the
        // output must hold no images.
        std::vector<std::map<int, int>> frames;
        std::optional<Message> message;
    };
    const Case cases[] = {
        {"generated values in order of first appearance; one value per identifier; '/' never matches",
         [](Inputs& in) {
             addStructure(*in.collection, "A", one("Surface", cube(left, 2)));
             addStructure(*in.collection, "B", one("Surface", cube(right, 2)));
             // The second A shares value 1 with the first, which makes 2 * 64 = 128 voxels. The
             // structure x/y gets value 3 in the table, but its mesh is not drawn, so the
             // background is 8000 - 3 * 64 = 7808.
             addStructure(*in.collection, "A", one("Other", cube(up, 2)));
             addStructure(*in.collection, "x/y", one("y", cube(down, 2)));
         },
         0,
         {{0, "Background"}, {1, "A"}, {2, "B"}, {3, "x/y"}},
         {{{0, all - 3 * small}, {1, 2 * small}, {2, small}}},
         Message{Log::Debug, "", "Skipping mesh x/y/y as it is not in the label data component."}},
        {"the structure drawn last wins",
         [](Inputs& in) {
             addStructure(*in.collection, "A", one("Surface", cube(centre, 3)));
             // B lies entirely inside A and takes 64 voxels from it. C then takes 36 voxels of the
             // shared layer, 16 of them from B and 20 from A. This leaves 216 - 64 - 20 = 132 for
             // A and 64 - 16 = 48 for B.
             addStructure(*in.collection, "B", one("Surface", cube(Eigen::Vector3d(1, 0, 0), 2)));
             addStructure(*in.collection, "C", one("Surface", cube(right, 3)));
         },
         0,
         {{0, "Background"}, {1, "A"}, {2, "B"}, {3, "C"}},
         // C overlaps A in the layer x = 2 … 3 (6 × 6 voxels), 4 × 4 of them B's.
         {{{0, all - 2 * large + 36}, {1, large - small - (36 - 16)}, {2, small - 16}, {3, large}}},
         std::nullopt},
        {"the mesh drawn last wins within a structure: key order",
         [](Inputs& in) {
             std::vector<std::pair<std::string, std::unique_ptr<Mesh>>> keys;
             // The small cube is added first but drawn last, since "b" sorts after "a". It keeps
             // its 64 voxels and leaves 216 - 64 = 152 to the large one. Drawn in the order of
             // insertion or of label value, it would be covered completely.
             keys.emplace_back("b", cube(right, 2));
             keys.emplace_back("a", cube(right, 3));
             addStructure(*in.collection, "C", std::move(keys));
             in.table = labelTable({{1, "C/b"}, {2, "C/a"}});
         },
         0,
         {{1, "C/b"}, {2, "C/a"}},
         {{{0, all - large}, {1, small}, {2, large - small}}},
         std::nullopt},
        {"a given table draws exactly its labels, without background",
         [](Inputs& in) {
             std::vector<std::pair<std::string, std::unique_ptr<Mesh>>> l1;
             l1.emplace_back("Body", cube(left, 2));
             l1.emplace_back("Canal", cube(up, 2));
             addStructure(*in.collection, "L1", std::move(l1));
             addStructure(*in.collection, "L2", one("Surface", cube(right, 2)));
             addStructure(*in.collection, "L3", one("Surface", cube(down, 2)));
             // A table entry can name a single mesh, "L1/Body", or a whole structure, "L2". Canal
             // and L3 match neither and are skipped. Undrawn voxels are still 0, although the
             // table has no entry for that value.
             in.table = labelTable({{1, "L1/Body"}, {2, "L2"}});
         },
         0,
         {{1, "L1/Body"}, {2, "L2"}},
         {{{0, all - 2 * small}, {1, small}, {2, small}}},
         Message{Log::Debug, "", "Skipping mesh L1/Canal as it is not in the label data component."}},
        {"a given table naming a structure and one of its meshes",
         [](Inputs& in) {
             addStructure(*in.collection, "L1", one("Body", cube(left, 2)));
             // The mesh Body would match both entries, so its value would be ambiguous and the
             // conversion fails before a frame is drawn.
             in.table = labelTable({{1, "L1"}, {2, "L1/Body"}});
         },
         1,
         {{1, "L1"}, {2, "L1/Body"}},
         {},
         Message{Log::Error, "", "Inconsistent LabelDataComponent: label name 'L1/Body' conflicts with existing label 'L1'."}},
        {"a given table with a name twice",
         [](Inputs& in) {
             addStructure(*in.collection, "L1", one("Body", cube(left, 2)));
             // The same name with two values leaves open which of them to draw, so this is an
             // error as well.
             in.table = labelTable({{1, "L1"}, {4, "L1"}});
         },
         1,
         {{1, "L1"}, {4, "L1"}},
         {},
         Message{Log::Error, "", "Inconsistent LabelDataComponent: duplicate label name 'L1'."}},
        {"a collection on every frame, values generated once",
         [](Inputs& in) {
             in.reference = referenceGrid(20, 3, M_PI / 2);
             addStructure(*in.collection, "A", one("Surface", cube(left, 2)));
             // This cube spans x = -3 to 3 and merely touches the one around left, which ends at x
             // = -3. No voxel is shared, and each of the three frames has 8000 - 64 - 216 = 7720
             // background voxels.
             addStructure(*in.collection, "B", one("Surface", cube(up, 3)));
         },
         0,
         {{0, "Background"}, {1, "A"}, {2, "B"}},
         {{{0, all - small - large}, {1, small}, {2, large}},
          {{0, all - small - large}, {1, small}, {2, large}},
          {{0, all - small - large}, {1, small}, {2, large}}},
         std::nullopt},
        {"a set: collection i on frame i, the first collection's table for all",
         [](Inputs& in) {
             in.reference = referenceGrid(20, 2);
             std::vector<std::unique_ptr<GenericASC>> collections;
             collections.push_back(std::make_unique<GenericASC>());
             addStructure(*collections[0], "A", one("Surface", cube(left, 2)));
             addStructure(*collections[0], "B", one("Surface", cube(right, 2)));
             // This table lists just B, so A is left out on frame 0 although its mesh is there.
             collections[0]->components().add(labelTable({{9, "B"}}));
             collections.push_back(std::make_unique<GenericASC>());
             addStructure(*collections[1], "B", one("Surface", cube(up, 3)));
             // Must have no effect. If the second collection's own table were used, its B would be
             // missing on frame 1.
             collections[1]->components().add(labelTable({{3, "A"}}));
             in.set = setOf(std::move(collections));
         },
         0,
         {{9, "B"}},
         {{{0, all - small}, {9, small}}, {{0, all - large}, {9, large}}},
         std::nullopt},
        {"a set on a reference without images",
         [](Inputs& in) {
             // With no frame to draw on, the conversion succeeds and generates no label beyond the
             // background.
             in.reference = referenceGrid(20, 0);
             std::vector<std::unique_ptr<GenericASC>> collections;
             collections.push_back(std::make_unique<GenericASC>());
             addStructure(*collections[0], "A", one("Surface", cube(left, 2)));
             in.set = setOf(std::move(collections));
         },
         0,
         {{0, "Background"}},
         {},
         std::nullopt},
        {"a set with fewer collections than frames",
         [](Inputs& in) {
             in.reference = referenceGrid(20, 3);
             std::vector<std::unique_ptr<GenericASC>> collections;
             collections.push_back(std::make_unique<GenericASC>());
             addStructure(*collections[0], "A", one("Surface", cube(left, 2)));
             // One collection for three frames is an error, and no frame is drawn for the
             // collection that does exist.
             in.set = setOf(std::move(collections));
         },
         1,
         {},
         {},
         Message{Log::Error, "ConvertToMultiLabelMap", "The collection set holds 1 collections for 3 frames"}},
        {"a label value that does not fit a byte",
         [](Inputs& in) {
             addStructure(*in.collection, "A", one("Surface", cube(left, 2)));
             addStructure(*in.collection, "B", one("Surface", cube(right, 2)));
             // The frames store unsigned bytes, which end at 255, so 300 has to be refused instead
             // of being wrapped to another label.
             in.table = labelTable({{1, "A"}, {300, "B"}});
         },
         1,
         {{1, "A"}, {300, "B"}},
         {},
         Message{Log::Error, "ConvertToMultiLabelMap", "Label value 300 of 'B' does not fit an 8-bit label map"}},
        {"inherited entries: a generated name's old value goes, others stay",
         [](Inputs& in) {
             // The generated values are A = 1 and B = 2. The old entry 5 goes because A now has
             // another value, and Zed gives way to B at value 2. Value 7 clashes with neither and
             // stays.
             in.reference->components().add(labelTable({{2, "Zed"}, {5, "A"}, {7, "Other"}}));
             addStructure(*in.collection, "A", one("Surface", cube(left, 2)));
             addStructure(*in.collection, "B", one("Surface", cube(right, 2)));
         },
         0,
         {{0, "Background"}, {1, "A"}, {2, "B"}, {7, "Other"}},
         {{{0, all - 2 * small}, {1, small}, {2, small}}},
         Message{Log::Warning, "ConvertToMultiLabelMap",
                 "Auto-generated label value 1 for A conflicts with value from reference image LabelDataComponent (5)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Inputs in;
        c.setup(in);
        const ConversionOutcome outcome = runConversion(in);
        EXPECT_EQ(outcome.status, c.status);
        // A failed assertion ends the whole test, not just this case, because the checks below
        // dereference the output and its table.
        ASSERT_TRUE(outcome.output);
        const LabelDataComponent* table = outcome.output->components().get<LabelDataComponent>();
        ASSERT_TRUE(table);
        EXPECT_EQ(labelNames(*table), c.names);
        // Has to hold before the loop, which uses the index of an output frame for the expected
        // frames too.
        ASSERT_EQ(outcome.output->size(), int(c.frames.size()));
        for (int f = 0; f < outcome.output->size(); ++f)
        {
            const SharedImage& frame = *outcome.output->get(f);
            // The maps must be equal, so a value that unexpectedly appears in the frame fails the
            // check just like a wrong count.
            EXPECT_EQ(voxelCounts(frame), c.frames[std::size_t(f)]) << "frame " << f;
            EXPECT_EQ(frame.descriptor().pixelType, PixelType::UnsignedByte);
            EXPECT_TRUE(frame.matrix().isApprox(in.reference->matrix(f)));
        }
        if (c.message)
        {
            EXPECT_TRUE(logged(outcome, c.message->level, c.message->category, c.message->text)) << c.message->text;
        }
        // Each frame drawn marks the output as a label map.
        if (!c.frames.empty())
        {
            EXPECT_EQ(outcome.output->modality(), Modality::Label);
        }
    }
}

TEST(ConvertToMultiLabelMapTest, ColoursComeFromTheReferenceThePaletteOrTheFirstVertex)
{
    Inputs in;
    LabelDataComponent inherited;
    LabelDataComponent::LabelConfig old;
    old.name = "Old";
    // A colour recognisable as the reference's own, stored under value 3, which the third
    // structure below will receive.
    old.color = Eigen::Vector4d(0.1, 0.2, 0.3, 1.0);
    inherited.setLabelConfig(3, old);
    in.reference->components().add(std::make_unique<LabelDataComponent>(inherited));
    auto coloured = cube(right, 2);
    // The fourth component is 0 on purpose, as the colour must be taken over unchanged even so.
    // The value 0.5 is exact as float and double, which allows the comparison for equality.
    coloured->setVertexColor(0, Eigen::Vector4f(0.0f, 0.5f, 0.0f, 0.0f));
    auto black = cube(up, 2);
    // An all-zero vertex colour must not displace the one the reference holds for value 3.
    black->setVertexColor(0, Eigen::Vector4f::Zero());
    // Values are generated in the order of adding, so these three structures become labels 1, 2
    // and 3.
    addStructure(*in.collection, "Palette", one("Surface", cube(left, 2)));
    addStructure(*in.collection, "Vertex", one("Surface", std::move(coloured)));
    addStructure(*in.collection, "Inherited", one("Surface", std::move(black)));
    const ConversionOutcome outcome = runConversion(in);
    const auto& labels = outcome.output->components().get<LabelDataComponent>()->labelConfigs();
    EXPECT_EQ(labels.at(0).color, Eigen::Vector4d::Zero());
    EXPECT_EQ(labels.at(1).color, LabelDataComponent::defaultLabelConfig(1).color);
    EXPECT_EQ(labels.at(2).color, Eigen::Vector4d(0.0, 0.5, 0.0, 0.0));
    EXPECT_EQ(labels.at(3).color, old.color);
    // For an inherited value the colour stays, while the name is replaced by that of the
    // structure.
    EXPECT_EQ(labels.at(3).name, "Inherited");
}

TEST(ConvertToMultiLabelMapTest, TheOutputIsHandedOverOnceAndReplacedByEachRun)
{
    Inputs in;
    addStructure(*in.collection, "A", one("Surface", cube(left, 2)));
    ConvertToMultiLabelMap algorithm(*in.reference, *in.collection);
    // Before the first run there is nothing to take and the status is still Unknown.
    EXPECT_TRUE(algorithm.takeOutput().empty());
    EXPECT_EQ(algorithm.status(), Algorithm::Unknown);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    EXPECT_EQ(algorithm.takeOutput().size(), 1u);
    // The first call has moved the result out, so a second one without another run finds nothing.
    EXPECT_TRUE(algorithm.takeOutput().empty());
}
