// Label maps turned into structures: label names to identifiers and keys, colours, added
// structures, the failures with their messages, and the round trip through the drawing.
#include "tests/processing/LabelMapTestData.h"
#include "processing/ConvertToMultiLabelMap.h"
#include "processing/GenericASCFromMultiLabelMap.h"
#include "model/StandardKeys.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::AnatomicalStructureProcessing::ConvertToMultiLabelMap;
using Revududu::AnatomicalStructureProcessing::GenericASCFromMultiLabelMap;

namespace
{
// Exercises the conversion of an 8-bit label map into a collection of anatomical structures.
// labelMap builds a synthetic map from a name table and a voxel function, runImport converts it
// and gathers status, created collection and log, and layout and colorOf reduce the result to
// plain values to compare. A collection passed as target is filled in place; without one the
// conversion hands back a new one. The last test gives the structures to ConvertToMultiLabelMap,
// in memory and through NIfTI files, and expects the same voxels back.
const std::string segmentation = Keys::Segmentation::key;

// A 16³ label map of 1 mm voxels, turned and shifted, with a label table: voxel (x, y, z) holds
// value(x, y, z).
std::unique_ptr<SharedImageSet> labelMap(const std::map<int, std::string>& names,
                                         const std::function<int(int, int, int)>& value)
{
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(16, 16, 16), 1);
    // The spacing differs along each axis, so together with the oblique matrix below no two axes
    // are interchangeable.
    d.setSpacing(Eigen::Vector3d(1.0, 1.2, 0.9), true);
    auto mem = std::make_shared<TypedImage<unsigned char>>(d);
    // One running index is enough because the loops visit x fastest and z slowest, the order of
    // the voxels in memory.
    std::size_t i = 0;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                mem->pointer()[i++] = static_cast<unsigned char>(value(x, y, z));
    auto image = std::make_shared<SharedImage>(mem);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(3, -2, 5);
    image->setMatrixToWorld(toWorld);
    auto set = std::make_unique<SharedImageSet>();
    set->add(image);
    set->setModality(Modality::Label);
    set->components().add(labelTable(names));
    return set;
}

// Label v fills the block 2 + 3(v − 1) ≤ x < 4 + 3(v − 1), 3 ≤ y, z < 9.
int blocks(int x, int y, int z)
{
    // The x < 2 test is needed: integer division truncates towards zero, so x = 1 would give a
    // remainder of −1, which is below 2, and −1 / 3 + 1 = 1, widening label 1 to the left.
    if (y < 3 || y >= 9 || z < 3 || z >= 9 || x < 2)
        return 0;
    // x = 5 and 6 give remainders 0 and 1 with quotient 1, hence label 2; x = 7 gives remainder 2,
    // the gap. In 16 voxels the blocks run up to label 5 at x = 14 and 15.
    return (x - 2) % 3 < 2 ? (x - 2) / 3 + 1 : 0;
}

// What one run leaves behind, kept apart from the algorithm and the log capture, which end with
// runImport. created stays null when the run filled a given target.
struct ImportOutcome
{
    int status = -2;
    std::unique_ptr<AnatomicalStructureCollection> created;
    std::vector<Log::Message> messages;
};

ImportOutcome runImport(SharedImageSet& map, AnatomicalStructureCollection* target, bool addMissing = true)
{
    // Declared before the algorithm so that messages logged while it is constructed are captured
    // as well.
    ScopedLogCapture log;
    GenericASCFromMultiLabelMap algorithm(map, target);
    algorithm.addMissing.setValue(addMissing);
    algorithm.compute();
    ImportOutcome outcome;
    outcome.status = algorithm.status();
    auto collections = algorithm.takeOutput().extractAll<AnatomicalStructureCollection>();
    if (!collections.empty())
        outcome.created = std::move(collections.front());
    outcome.messages = log.messages();
    return outcome;
}

// Each structure as "identifier: key key …", in structure order.
std::vector<std::string> layout(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> out;
    for (const AnatomicalStructure* s : collection.anatomicalStructures())
    {
        // The colon is written even for a structure without meshes, so "Background:" in the
        // expectations means a structure that exists but is empty.
        std::string line = s->identifier() + ":";
        for (const auto& [key, entry] : s->meshes())
            line += " " + key;
        out.push_back(line);
    }
    return out;
}

// The identifier must name an existing structure, because the result of the lookup is dereferenced
// unchecked.
std::vector<double> colorOf(const AnatomicalStructureCollection& collection, const std::string& identifier,
                            const std::string& key)
{
    std::vector<double> color;
    collection.anatomicalStructureByIdentifier(identifier)->meshes()[key].attributes().param("color", color);
    return color;
}

// Copies the voxels of the first frame. The cast to a reference throws std::bad_cast if the frame
// is not unsigned 8-bit, so it checks the pixel type too.
std::vector<unsigned char> values(const SharedImageSet& set)
{
    const auto& typed = dynamic_cast<const TypedImage<unsigned char>&>(*set.get(0)->mem());
    return std::vector<unsigned char>(typed.pointer(), typed.pointer() + typed.size());
}

// Returns the drawn map, or null unless the run succeeded with exactly one set of one frame, so
// callers assert on the pointer before reading voxels. A null table leaves the choice of label
// values to the drawing.
std::unique_ptr<SharedImageSet> draw(SharedImageSet& reference, AnatomicalStructureCollection& collection,
                                     const LabelDataComponent* table)
{
    ConvertToMultiLabelMap drawing(reference, collection, table);
    drawing.compute();
    auto drawn = drawing.takeOutput().extractAll<SharedImageSet>();
    if (drawing.status() != 0 || drawn.size() != 1 || drawn.front()->size() != 1)
        return nullptr;
    return std::move(drawn.front());
}

bool writeNifti(SharedImageSet& set, const std::string& file)
{
    NiftiIoAlgorithm writer(&set);
    writer.setLocation(file);
    writer.compute();
    return writer.status() == Algorithm::Success;
}

// The reader's status is not consulted: a read that does not yield exactly one image set shows up
// as null.
std::unique_ptr<SharedImageSet> readNifti(const std::string& file)
{
    NiftiIoAlgorithm reader;
    reader.setLocation(file);
    reader.compute();
    auto sets = reader.takeOutput().extractAll<SharedImageSet>();
    return sets.size() == 1 ? std::move(sets.front()) : nullptr;
}

// Refuses each structure offered through this overload, which destroys it on return, to drive the
// conversion into its failure to add.
class CollectionRefusingAll : public GenericASC
{
public:
    bool addAnatomicalStructure(std::unique_ptr<AnatomicalStructure>) override { return false; }
};
}    // namespace

TEST(GenericASCFromMultiLabelMapTest, LabelNamesGiveStructuresAndKeys)
{
    struct Case
    {
        const char* what;
        std::map<int, std::string> names;
        bool addMissing;
        std::vector<std::string> structures;
        int status;
        // nullopt means that the messages are not checked, not that the run must be silent.
        std::optional<Log::Message> message;
    };
    // A name is split at its last '/': "L1/Body" becomes structure L1 with key Body, "a/b/c"
    // becomes a/b with key c. A name without '/' gets the segmentation key. With addMissing, a
    // structure is also added for each full name that has none yet, after the others and without
    // meshes, hence "L1/Body:" and "Background:". Value 256 exceeds 255, so B gets no mesh and
    // exists only through addMissing. A repeated name fails the run before any structure is added,
    // except for Background, which may repeat.
    const Case cases[] = {
        {"the drawing's own table", {{0, "Background"}, {1, "A"}, {2, "B"}}, true,
         {"A: " + segmentation, "B: " + segmentation, "Background:"}, 0, std::nullopt},
        {"without adding missing structures", {{0, "Background"}, {1, "A"}, {2, "B"}}, false,
         {"A: " + segmentation, "B: " + segmentation}, 0, std::nullopt},
        {"one structure with two keys", {{1, "L1/Body"}, {2, "L1/Canal"}}, true,
         {"L1: Body Canal", "L1/Body:", "L1/Canal:"}, 0, std::nullopt},
        {"more than one '/'", {{1, "a/b/c"}}, false, {"a/b: c"}, 0,
         Log::Message{Log::Warning, "", "More than one '/' in label config name, concatenating all except last into identifier"}},
        {"an empty name", {{1, "//"}}, false, {"Anatomical Structure 1: " + segmentation}, 0,
         Log::Message{Log::Error, "", "Unsupported empty label name in label config"}},
        {"only the background", {{0, "Background"}}, true, {"Background:"}, 0, std::nullopt},
        {"a name twice", {{1, "A"}, {2, "A"}}, true, {}, 1,
         Log::Message{Log::Error, "", "Label name is not unique: A"}},
        {"two backgrounds", {{0, "Background"}, {3, "Background"}, {1, "A"}}, false, {"A: " + segmentation}, 0,
         std::nullopt},
        {"a value that cannot occur", {{1, "A"}, {256, "B"}}, true, {"A: " + segmentation, "B:"}, 0,
         Log::Message{Log::Warning, "", "Label value 256 of 'B' cannot occur in an 8-bit label map"}},
        {"a value that cannot occur still counts for uniqueness", {{1, "A"}, {300, "A"}}, true, {}, 1,
         Log::Message{Log::Error, "", "Label name is not unique: A"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The voxels hold labels 1 to 5 whatever the table names, so each case also shows that a
        // label without a table entry gives no structure.
        const auto map = labelMap(c.names, blocks);
        const ImportOutcome outcome = runImport(*map, nullptr, c.addMissing);
        EXPECT_EQ(outcome.status, c.status);
        // A collection is handed back even when the run fails; for a repeated name it is empty.
        ASSERT_TRUE(outcome.created);
        EXPECT_EQ(layout(*outcome.created), c.structures);
        if (c.message)
        {
            bool found = false;
            // The whole log is searched, since the expected message need not be the only one or
            // the last.
            for (const Log::Message& m : outcome.messages)
                found = found || (m.level == c.message->level && m.category == c.message->category &&
                                  m.text == c.message->text);
            EXPECT_TRUE(found) << c.message->text;
        }
    }
}

TEST(GenericASCFromMultiLabelMapTest, MeshesTakeTheLabelColourUnlessTheEntryHasOne)
{
    const auto map = labelMap({{0, "Background"}, {1, "L1"}, {2, "L2"}, {3, "L3"}}, blocks);
    // The target covers three situations: L1 has one mesh, which is replaced under its own key; L2
    // has two, so the new mesh goes beside them under the segmentation key; L3 is missing and gets
    // created.
    GenericASC target;
    auto& l1 = addStructure(target, "L1", {});
    l1.meshes()["Surface"] = cube(Eigen::Vector3d::Zero(), 1);
    l1.meshes()["Surface"].modify([](Properties& a) { a.setParam("color", std::vector<double>{1, 0, 0, 1}); });
    auto& l2 = addStructure(target, "L2", {});
    l2.meshes()["One"] = cube(Eigen::Vector3d::Zero(), 1);
    l2.meshes()["Two"] = cube(Eigen::Vector3d::Zero(), 1);
    // Kept only to compare addresses. The run replaces this mesh, so the pointer must not be
    // dereferenced afterwards.
    const Mesh* old = l1.meshes()["Surface"].value().get();

    const ImportOutcome outcome = runImport(*map, &target, false);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.created);
    EXPECT_EQ(layout(target), (std::vector<std::string>{"L1: Surface", "L2: One " + segmentation + " Two", "L3: " + segmentation}));
    EXPECT_NE(l1.meshes()["Surface"].value().get(), old);
    // The mesh is named after its label value, the form that meshLabelValue reads back.
    EXPECT_EQ(l1.meshes()["Surface"].value()->name(), "Label1");
    EXPECT_EQ(colorOf(target, "L1", "Surface"), (std::vector<double>{1, 0, 0, 1}));
    // The comparison is exact, so the expected colour goes through float before it is widened to
    // double, as a value such as 0.1 changes on that way.
    const Eigen::Vector4f palette = LabelDataComponent::defaultLabelConfig(3).color.cast<float>();
    EXPECT_EQ(colorOf(target, "L3", segmentation), (std::vector<double>{palette[0], palette[1], palette[2], palette[3]}));
}

TEST(GenericASCFromMultiLabelMapTest, FailuresKeepWhatWasAddedAndSayWhy)
{
    const auto map = labelMap({{1, "A"}}, blocks);
    CollectionRefusingAll refusing;
    ImportOutcome outcome = runImport(*map, &refusing);
    EXPECT_EQ(outcome.status, 1);
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_EQ(outcome.messages.back().text, "Failed to add new anatomical structure with identifierA");

    // Shares the frame of the map but not its components, so the voxels are there and the label
    // table is not.
    SharedImageSet withoutTable;
    withoutTable.add(map->getShared(0));
    outcome = runImport(withoutTable, nullptr);
    EXPECT_EQ(outcome.status, 1);
    ASSERT_TRUE(outcome.created);
    EXPECT_EQ(outcome.messages.back().text, "LabelDataComponent not found");

    // A mesh name the value cannot be read from.
    for (const char* name : {"Lab", "Label99999999999", "LabelX", "Label"})
    {
        // A fresh capture for each name, so that the count of one message holds for this name
        // alone.
        ScopedLogCapture log;
        EXPECT_FALSE(GenericASCFromMultiLabelMap::meshLabelValue(Mesh(name), *map)) << name;
        ASSERT_EQ(log.messages().size(), 1u);
        // The message quotes what follows the five letters of "Label": "X" for "LabelX", nothing
        // for "Label". The min keeps substr from throwing for "Lab", which is shorter than five.
        // 99999999999 is all digits but does not fit a 32-bit int.
        EXPECT_EQ(log.messages()[0].text, "Failed to convert mesh name to int: " + std::string(name).substr(std::min<std::size_t>(5, std::string(name).size())));
    }
    // 17 is not in the map's table, so the number in the name is enough.
    EXPECT_EQ(GenericASCFromMultiLabelMap::meshLabelValue(Mesh("Label17"), *map), 17);
    // A mesh named like a label of the map's own table takes that label's value.
    EXPECT_EQ(GenericASCFromMultiLabelMap::meshLabelValue(Mesh("A"), *map), 1);
}

TEST(GenericASCFromMultiLabelMapTest, DrawingTheMeshesAgainGivesTheSameVoxels)
{
    // Bodies with holes and labels touching the border and each other, on an oblique grid.
    const auto value = [](int x, int y, int z) {
        // The tests below are ordered and the first match wins: the ring around (7, 7, 8) takes
        // its voxels before the wall and the slab. At x = 2 the offset is −5 and 25 ≤ 30, so the
        // ring touches the wall at x ≤ 1.
        const int dx = x - 7, dy = y - 7, dz = z - 8;
        const int r2 = dx * dx + dy * dy + dz * dz;
        if (r2 <= 9)
            return 0;    // a hole inside the ring of label 1
        if (r2 <= 30)
            return 1;
        if (x <= 1)
            return 2;    // touches the border
        if (z >= 13 && y < 8)
            return 3;
        // A step along one axis changes the sum by 7, 3 or 1, so no two of these voxels share a
        // face, but a step of (1, 1, 1) changes it by 11, so they can meet at a corner.
        return (x * 7 + y * 3 + z) % 11 == 0 ? 4 : 0;    // scattered single voxels
    };
    const auto map = labelMap({{0, "Background"}, {1, "Ring"}, {2, "Wall"}, {3, "Slab/Top"}, {4, "Dust"}}, value);
    map->setModality(Modality::Label);
    const std::vector<unsigned char> voxels = values(*map);

    // In memory: structures from the map, drawn again on its grid with its table.
    ImportOutcome structures = runImport(*map, nullptr, false);
    ASSERT_EQ(structures.status, 0);
    EXPECT_EQ(layout(*structures.created),
              (std::vector<std::string>{"Ring: " + segmentation, "Wall: " + segmentation, "Slab: Top", "Dust: " + segmentation}));
    // With the map's own table the drawing has to give each structure its original value.
    auto drawn = draw(*map, *structures.created, map->components().get<LabelDataComponent>());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(values(*drawn), voxels);

    // Through the files, as the host's main job runs it: the map saved and opened, its
    // structures drawn without a given table, the drawing saved and opened.
    Filesystem::TemporaryDirectory folder;
    const std::string mapFile = (folder.path() / "map.nii.gz").string();
    const std::string drawnFile = (folder.path() / "drawn.nii.gz").string();
    ASSERT_TRUE(writeNifti(*map, mapFile));
    const auto opened = readNifti(mapFile);
    ASSERT_TRUE(opened);
    // The conversion fails without a label table, so success here also shows that the table came
    // through the file.
    ImportOutcome fromFile = runImport(*opened, nullptr, false);
    ASSERT_EQ(fromFile.status, 0);
    // Without a table the values are generated; they can equal the original ones only because the
    // map's labels run from 1 to 4 without a gap.
    auto drawnFromFile = draw(*opened, *fromFile.created, nullptr);
    ASSERT_TRUE(drawnFromFile);
    ASSERT_TRUE(writeNifti(*drawnFromFile, drawnFile));
    const auto reopened = readNifti(drawnFile);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(values(*reopened), voxels);
    // Generated values follow the structures' order, which is the map's; a label of one mesh
    // comes back as its structure.
    EXPECT_EQ(labelNames(*reopened->components().get<LabelDataComponent>()),
              (std::map<int, std::string>{{0, "Background"}, {1, "Ring"}, {2, "Wall"}, {3, "Slab"}, {4, "Dust"}}));
}
