/*
 * Checks how anatomical structures are split into a properties tree and a flat data list, and how
 * they are put together again. Most tests call write(), which saves one structure, sends the data
 * list through a file in memory and hands back tree and elements; they then inspect the tree, or
 * alter it, before loadSingleAnatomicalStructure rebuilds the structure. The tree refers to
 * elements by their index in the list, so a tree is only meaningful with the list it was saved
 * with. The first test goes through a file on disk with a whole collection instead.
 */
#include "io/ASCRevududuFileUtils.h"

#include "display/ASCDisplayOptions.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"
#include "tests/io/CollectionFiles.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Revududu;
using namespace Revududu::Testing;
using ASCRevududuFileUtils::loadSingleAnatomicalStructure;
using ASCRevududuFileUtils::saveAnatomicalStructure;

namespace
{
struct ASCRevududuFileUtilsTest : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so initialisePlugin() runs ahead of every
    // test body and has to tolerate being called repeatedly in one process.
    ASCRevududuFileUtilsTest() { initialisePlugin(); }
};

/// The structure written into a tree, and its data list turned into an owning one (of copies:
/// the store keeps its own objects).
struct Written
{
    // Holds the indexes that point into `data`; the two must come from the same write() call.
    Properties tree;
    OwningDataList data;
};

// Saves one structure and returns what a loader needs. The collection is passed along because the
// save also depends on it: its display options can add colours to the meshes written.
Written write(const AnatomicalStructure& structure, const GenericASC& collection)
{
    Written written;
    DataList list;
    // Owns objects the save creates on the way, which `list` merely points to. It has to live
    // until saved(list) has turned them into bytes; after that the elements in `written.data` are
    // independent of it.
    OwningDataList keepAlive;
    saveAnatomicalStructure(list, structure, &written.tree, collection, keepAlive);
    // Through the host's own file: the elements come back as the reader would get them.
    ByteBuffer bytes = saved(list);
    written.data = std::move(*loaded(bytes));
    return written;
}

}    // namespace

TEST_F(ASCRevududuFileUtilsTest, ACollectionWithEveryStoreComesBackEqualThroughABrxFile)
{
    GenericASC collection;
    collection.setMatrix(pose(-0.3, {0, 10, 20}), true);
    collection.keypoints()["origin"] = Eigen::Vector3d(1, 2, 3);
    collection.meshes().set("table", tetrahedron("table", {0, 0, -50}));
    collection.addAnatomicalStructure("L1", richStructure("L1", 10));
    collection.addAnatomicalStructure("L2", richStructure("L2", 40));

    // Declared before the file objects, so it is destroyed after them and the folder is still
    // there while they are in use.
    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "collection.brx").string();
    ASSERT_TRUE(RevududuFile(path).save(DataList{&collection}));
    RevududuFile file(path);
    std::optional<OwningDataList> read = file.load(-1);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    const auto* back = dynamic_cast<const GenericASC*>((*read)[0]);
    ASSERT_NE(back, nullptr);
    expectEqualCollections(collection, *back);
    // The equality check above is not relied on for this parameter: it must not be left among the
    // attributes of a loaded collection.
    EXPECT_FALSE(back->attributes().hasParam("ASCDisplayOptionsVersionForUpgrade"));
}

// Imitates an older tree by writing a current one and cutting parts out of it, then expects the
// load to succeed with the missing parts empty and the remaining ones unchanged.
TEST_F(ASCRevududuFileUtilsTest, ASubTreeWithoutTheAddedDeformationFieldsLoadsOnlyWhatItsLayoutHolds)
{
    GenericASC collection;
    const auto structure = richStructure("L1", 0);
    Written written = write(*structure, collection);
    Properties* group = written.tree.subProperties("deformation_registration");
    ASSERT_NE(group, nullptr);
    // What a writer of the older layout leaves out.
    for (const char* name : {"pointcloud_deformation_cloud", "graph_deformation_tree", "spline_deformation_canal",
                             "keypoint_displacements"})
    {
        // Asserting that the group is there before removing it keeps the test honest: if the
        // writer renamed a group, the removal would do nothing and the test would no longer cover
        // the older layout.
        ASSERT_NE(group->subProperties(name), nullptr) << name;
        group->removeSubProperties(name);
    }
    ASSERT_TRUE(group->removeParam("restoreAttributes"));

    GenericAnatomicalStructure back;
    ASSERT_TRUE(loadSingleAnatomicalStructure(written.data, &back, &written.tree, "0", true));
    const auto& entry = back.deformations()["registration"];
    const AnatomicalStructureDeformation& original = structure->deformations()["registration"].value();
    expectEqual(entry.value().globalPart, original.globalPart);
    expectEqual(entry.value().meshDeformations, original.meshDeformations);
    // Must stop the test when the field is missing, since the next statement dereferences it.
    ASSERT_TRUE(entry.value().denseDeformation);
    expectEqualFields(entry.value().denseDeformation->pointDeformation(false),
                      original.denseDeformation->pointDeformation(false));
    EXPECT_TRUE(entry.value().pointCloudDeformations.empty());
    EXPECT_TRUE(entry.value().graphDeformations.empty());
    EXPECT_TRUE(entry.value().splineDeformations.empty());
    EXPECT_TRUE(entry.value().keypointDisplacements.empty());
    EXPECT_TRUE(entry.attributes().empty());
    // The rest of the structure is as it was.
    expectEqualObjects(back.meshes(), structure->meshes());
    expectEqualValues(back.keypoints(), structure->keypoints());
}

// A group is written even when its store is empty, with an empty "Names" list instead of none, so
// a reader finds the same layout whatever the structure holds.
TEST_F(ASCRevududuFileUtilsTest, AnEmptyStructureWritesEveryGroupWithEmptyLists)
{
    GenericASC collection;
    GenericAnatomicalStructure empty("empty");
    Written written = write(empty, collection);
    for (const char* group : {"keypoints", "planes", "splines", "images", "meshes", "pointclouds", "graphs"})
    {
        const Properties* sub = written.tree.subProperties(group);
        ASSERT_NE(sub, nullptr) << group;
        // Starts with one entry so that the emptiness checked next can only come from the stored
        // list having replaced it.
        std::vector<std::string> names{"x"};
        EXPECT_TRUE(sub->param("Names", names) && names.empty()) << group;
    }
    std::string id;
    EXPECT_TRUE(written.tree.param("serializationID", id));
    EXPECT_EQ(id, "revududu.GenericAnatomicalStructure");
    EXPECT_TRUE(written.tree.hasParam("Matrix"));
    EXPECT_NE(written.tree.subProperties("attributes"), nullptr);
    EXPECT_NE(written.tree.subProperties("parameters"), nullptr);
}

// Two saves into the same list must not reuse indexes: each structure's tree has to point at its
// own elements in the shared block.
TEST_F(ASCRevududuFileUtilsTest, DataListIndicesContinueAcrossStructuresOfOneBlock)
{
    GenericASC collection;
    const auto first = richStructure("L1", 0);
    const auto second = richStructure("L2", 1);
    DataList list;
    OwningDataList keepAlive;
    Properties a, b;
    saveAnatomicalStructure(list, *first, &a, collection, keepAlive);
    saveAnatomicalStructure(list, *second, &b, collection, keepAlive);
    // Image, mesh, cloud, graph and the two fields of the first structure: 0 to 5.
    std::vector<int> indexes;
    ASSERT_TRUE(b.subProperties("images")->param("Indexes", indexes));
    EXPECT_EQ(indexes, std::vector<int>{6});
    // Attribute groups of images are named after the index in the data list, hence 6 here.
    // Keypoints take no place in that list, so theirs are numbered within the structure and start
    // at 0 again.
    EXPECT_NE(b.subProperties("images")->subProperties("Attributes_6"), nullptr);
    EXPECT_NE(b.subProperties("keypoints")->subProperties("Attributes_0"), nullptr);
    // Four objects after two saves: the second call adds to keepAlive and leaves what the first
    // put there, which `list` still points to.
    EXPECT_EQ(keepAlive.size(), 4u);
}

// Follows two meshes through save and load. "plain" gets its colour from a style sheet, so the
// writer adds colour and flag and the loader removes both; "own" has a colour attribute, which
// takes precedence over the style and survives without a flag.
TEST_F(ASCRevududuFileUtilsTest, AStyleColourIsWrittenWithItsFlagAndDroppedOnLoadWhileAMeshsOwnColourStays)
{
    GenericASC collection;
    auto* options = collection.components().get<ASCDisplayOptions>();
    ASSERT_NE(options, nullptr);
    RivizedPlugin::StyleSheet sheet("colours");
    sheet.appendOrModify(RivizedPlugin::Selector::parse("Meshes").value(),
                         [](Properties& d) { d.setParam("color", std::string("#336699")); });
    options->addStyleSheet(std::move(sheet), std::nullopt);
    GenericAnatomicalStructure structure("L1");
    structure.meshes().set("plain", tetrahedron("plain", {0, 0, 0}));
    structure.meshes().set("own", tetrahedron("own", {5, 0, 0}));
    structure.meshes()["own"].modify([](Properties& a) { a.setParam("color", Eigen::Vector4d(1, 0, 0, 1)); });
    // The expected colour is taken from the display options themselves, as a four-component
    // vector, so the test does not depend on how the text "#336699" is converted.
    const Properties style = options->combinedStyles(structure, RivizedPlugin::ContentType::Meshes, "plain", std::nullopt);
    Eigen::Vector4d styleColor;
    ASSERT_TRUE(style.param("color", styleColor));

    Written written = write(structure, collection);
    const Properties* meshes = written.tree.subProperties("meshes");
    // Keys in order: "own" at index 0, "plain" at 1.
    Eigen::Vector4d color;
    bool flag = false;
    const Properties* own = meshes->subProperties("Attributes_0");
    EXPECT_TRUE(own->param("color", color));
    EXPECT_EQ(color, Eigen::Vector4d(1, 0, 0, 1));
    EXPECT_FALSE(own->hasParam("color_is_from_deprecation_layer"));
    const Properties* plain = meshes->subProperties("Attributes_1");
    EXPECT_TRUE(plain->param("color", color));
    EXPECT_EQ(color, styleColor);
    // Needs the parameter to be present and true; `flag` started as false, so a failed read cannot
    // pass.
    EXPECT_TRUE(plain->param("color_is_from_deprecation_layer", flag) && flag);
    EXPECT_FALSE(structure.meshes()["plain"].attributes().hasParam("color")) << "the store's own entry is untouched";

    // Without the flag a loader could not tell a style's colour from the mesh's own, and the style
    // would become a fixed attribute after one round trip.
    GenericAnatomicalStructure back;
    ASSERT_TRUE(loadSingleAnatomicalStructure(written.data, &back, &written.tree, "0", true));
    EXPECT_TRUE(back.meshes()["plain"].attributes().empty());
    EXPECT_TRUE(back.meshes()["own"].attributes().param("color", color));
    EXPECT_FALSE(back.meshes()["own"].attributes().hasParam("color_is_from_deprecation_layer"));
}

TEST_F(ASCRevududuFileUtilsTest, WithoutDisplayOptionsNoMeshGetsAColour)
{
    GenericASC collection;
    // Replaces the collection's components with an empty list, as the display options are
    // otherwise present; the next line confirms they are gone before the test relies on it.
    collection.components().assign(DataComponentList());
    ASSERT_EQ(collection.components().get<ASCDisplayOptions>(), nullptr);
    GenericAnatomicalStructure structure("L1");
    structure.meshes().set("plain", tetrahedron("plain", {0, 0, 0}));
    Written written = write(structure, collection);
    // Empty means neither a colour nor its flag was written, while the attribute group itself
    // still exists.
    EXPECT_TRUE(written.tree.subProperties("meshes")->subProperties("Attributes_0")->empty());
}
