#include "io/GenericASCRevududuFilePlugin.h"

#include "display/ASCDisplayOptions.h"
#include "io/ASCRevududuFileUtils.h"
#include "io/NestedRevududuFile.h"
#include "io/UnreadContent.h"
#include "model/DependentKeypoint.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/SignalBlocker.h"
#include "platform/data/UnrestoredDataComponents.h"
#include "tests/display/DisplayOptionsTesting.h"
#include "tests/io/CollectionFiles.h"
#include "tests/model/CollectionTestSupport.h"

#include <algorithm>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
constexpr const char* factoryCategory = "AnatomicalPlugin.AnatomicalStructureFactory";

struct GenericASCRevududuFilePluginTest : ::testing::Test
{
    GenericASCRevududuFilePluginTest() { initialisePlugin(); }

    GenericASCRevududuFilePlugin plugin;
    ScopedLogCapture log;

    /// The block body the plug-in writes for the collection.
    std::string body(const GenericASC& collection)
    {
        std::ostringstream out;
        EXPECT_TRUE(plugin.save(&collection, out, nullptr));
        return out.str();
    }
    /// A block body made by hand: a nested file with these properties and no elements.
    static std::string body(Properties root)
    {
        std::ostringstream out;
        EXPECT_TRUE(NestedRevududuFile::write(DataList(), std::move(root), out));
        return out.str();
    }
    /// Reads a body into a new collection of the block type.
    std::unique_ptr<GenericASC> read(const std::string& bytes, std::uint32_t type = GenericASCRevududuFilePlugin::blockType,
                                     bool* result = nullptr, std::streamoff* position = nullptr)
    {
        return readBlock<GenericASC>(plugin, type, bytes, result, position);
    }
    std::vector<std::string> messages(int level) const { return categorisedMessages(log, level); }
};

Properties rootWithStructures(std::vector<std::string> serializationIDs)
{
    Properties root;
    root.setParam("NAnatomicalStructures", int(serializationIDs.size()));
    for (std::size_t i = 0; i < serializationIDs.size(); ++i)
    {
        Properties* group = root.addSubProperties(fmt::format("as_{}", i));
        group->setParam("serializationID", serializationIDs[i]);
        group->addSubProperties("keypoints");
        group->setParam("Identifier", fmt::format("S{}", i));
    }
    return root;
}
}    // namespace

TEST_F(GenericASCRevududuFilePluginTest, ABlockFollowedByOtherBytesLeavesTheStreamRightAfterTheNestedFile)
{
    GenericASC collection;
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    const std::string block = body(collection);
    for (std::uint32_t type : {GenericASCRevududuFilePlugin::blockType, GenericASCRevududuFilePlugin::acceptedBlockType})
    {
        bool ok = false;
        std::streamoff position = 0;
        const auto back = read(block + "next block", type, &ok, &position);
        EXPECT_TRUE(ok);
        EXPECT_EQ(position, std::streamoff(block.size()));
        EXPECT_TRUE(plugin.loadCustomProperties(back.get(), nullptr));
        expectEqualCollections(collection, *back);
    }
    // Any seekable stream will do, not only the host's in-memory one.
    std::istringstream stream(block + "next block");
    GenericASC fromStream;
    EXPECT_TRUE(plugin.load(GenericASCRevududuFilePlugin::blockType, &fromStream, stream, nullptr));
    EXPECT_EQ(stream.tellg(), std::streampos(block.size()));
    EXPECT_EQ(fromStream.numAnatomicalStructures(), 1);
    EXPECT_EQ(plugin.loadInstance(628004, 0), nullptr);
    EXPECT_EQ(plugin.saveType(&collection), 624004u);
    EXPECT_EQ(plugin.saveType(nullptr), 0u);
    EXPECT_TRUE(messages(Log::Warning).empty());
}

TEST_F(GenericASCRevududuFilePluginTest, ACollectionWithoutStructuresWritesItsCountsAndMarker)
{
    GenericASC collection;
    collection.keypoints()["own"] = Eigen::Vector3d(1, 2, 3);
    const std::string bytes = body(collection);
    ByteBuffer buffer(bytes.begin(), bytes.end());
    RevududuFile nested(buffer);
    ASSERT_TRUE(nested.load(-1));
    const Properties& root = *nested.fileProperties();
    int version = -5, count = -5;
    std::string marker;
    EXPECT_TRUE(root.param("Version", version) && version == 0);
    EXPECT_TRUE(root.param("NAnatomicalStructures", count) && count == 0);
    EXPECT_TRUE(root.param("ASCDisplayOptionsVersionForUpgrade", marker) && marker == "1.0");
    EXPECT_NE(root.subProperties("keypoints"), nullptr) << "the collection's own objects are in the root";

    const auto back = read(bytes);
    EXPECT_EQ(back->numAnatomicalStructures(), 0);
    EXPECT_EQ(back->keypoints()["own"].value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(back->attributes().paramNames(), std::vector<std::string>{"ASCDisplayOptionsVersionForUpgrade"})
        << "until the custom properties are loaded";
}

TEST_F(GenericASCRevududuFilePluginTest, VersionsOtherThanOursAreReadWithAWarning)
{
    for (int version : {1, -1})
    {
        Properties root = rootWithStructures({""});
        root.setParam("Version", version);
        bool ok = false;
        EXPECT_EQ(read(body(root), 624004, &ok)->numAnatomicalStructures(), 1);
        EXPECT_TRUE(ok);
    }
    read(body(rootWithStructures({})));
    EXPECT_EQ(messages(Log::Warning),
              (std::vector<std::string>{
                  std::string(factoryCategory) + "|GenericASC has version: 1 which is newer than your software supports: 0. "
                                          "Attemption to load anyway",
                  std::string(factoryCategory) + "|GenericASC has version: -1 which is older than what your software "
                                          "supports: 0. Attemption to load anyway"}));
}

TEST_F(GenericASCRevududuFilePluginTest, AStructureOfAnUnregisteredTypeIsSkipped)
{
    const auto back = read(body(rootWithStructures({"", "revududu.GenericAnatomicalStructure", "nobody.Type", ""})));
    EXPECT_EQ(identifiers(*back), (std::vector<std::string>{"S0", "S1", "S3"}));
    const std::vector<std::string> warnings = messages(Log::Warning);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), std::string(factoryCategory) + "|Failed to construct anatomical structure #2, attempting to skip");
}

// A collection's block holds a group per structure, each found by its name: finding them looks
// at as many sub-trees per structure in a block of 3 000 structures as in one of 30.
TEST_F(GenericASCRevududuFilePluginTest, FindingTheStructuresCostsTheSamePerStructureInABlockOfThousands)
{
    const std::string type = GenericAnatomicalStructure().serializationID();
    std::vector<double> visitedPerStructure;
    for (const int count : {30, 3000})
    {
        const std::string bytes = body(rootWithStructures(std::vector<std::string>(std::size_t(count), type)));
        const std::uint64_t before = Properties::subTreesVisited();
        const std::unique_ptr<GenericASC> collection = read(bytes);
        visitedPerStructure.push_back(double(Properties::subTreesVisited() - before) / count);
        ASSERT_EQ(collection->numAnatomicalStructures(), count);
        EXPECT_EQ(collection->anatomicalStructure(count - 1)->identifier(), fmt::format("S{}", count - 1));
    }
    EXPECT_LE(visitedPerStructure[1], visitedPerStructure[0] + 1.0);
}


// A newer writer's structure may hold thousands of parameters nothing reads: keeping them on
// open and writing them back on save looks at about as many parameters for each of 3 000 as for
// each of 100, where copying each out of all the others grew with their number.
TEST_F(GenericASCRevududuFilePluginTest, KeptParametersCostTheSamePerParameterInAStructureOfThousands)
{
    std::vector<double> openedPerParameter;
    std::vector<double> savedPerParameter;
    for (const int count : {100, 3000})
    {
        Properties root = rootWithStructures({GenericAnatomicalStructure().serializationID()});
        for (int i = 0; i < count; ++i)
            root.subProperties("as_0")->setParam(fmt::format("peer{:05}", i), i);
        const std::string bytes = body(root);
        const std::uint64_t beforeOpen = Properties::parametersVisited();
        const std::unique_ptr<GenericASC> collection = read(bytes);
        openedPerParameter.push_back(double(Properties::parametersVisited() - beforeOpen) / count);
        const std::uint64_t beforeSave = Properties::parametersVisited();
        const std::string saved = body(*collection);
        savedPerParameter.push_back(double(Properties::parametersVisited() - beforeSave) / count);

        const std::unique_ptr<GenericASC> reopened = read(saved);
        ASSERT_EQ(reopened->numAnatomicalStructures(), 1);
        const std::vector<std::string> kept = ASCRevududuFileUtils::keptUnreadParts(*reopened);
        ASSERT_EQ(kept.size(), std::size_t(count));
        EXPECT_EQ(kept.back(), fmt::format("structure \"S0\" of collection \"{}\": parameter \"peer{:05}\"",
                                           reopened->name(), count - 1));
    }
    EXPECT_LE(openedPerParameter[1], 2 * openedPerParameter[0]);
    EXPECT_LE(savedPerParameter[1], 2 * savedPerParameter[0]);
}
TEST_F(GenericASCRevududuFilePluginTest, CorruptCountsAndMissingGroupsAreSkippedNotFollowed)
{
    Properties missingCount = rootWithStructures({""});
    missingCount.removeParam("NAnatomicalStructures");
    bool ok = true;
    EXPECT_EQ(read(body(missingCount), 624004, &ok)->numAnatomicalStructures(), 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const Log::Message& m) { return m.level > Log::Debug; }))
        << "a missing count fails silently";

    // Far more structures announced than groups: the loop ends with the groups.
    Properties huge = rootWithStructures({"", ""});
    huge.setParam("NAnatomicalStructures", std::uint64_t(1) << 62);
    EXPECT_EQ(read(body(huge), 624004, &ok)->numAnatomicalStructures(), 2);
    EXPECT_TRUE(ok);
    // A group far beyond the others is read without a walk through the positions between.
    huge.subProperties("as_1")->setName("as_1000000000000");
    EXPECT_EQ(identifiers(*read(body(huge), 624004, &ok)), (std::vector<std::string>{"S0", "S1"}));

    Properties gap = rootWithStructures({"", "", ""});
    gap.deleteSubProperty(gap.subProperties("as_1"));
    gap.addSubProperties("extra");
    EXPECT_EQ(identifiers(*read(body(gap), 624004, &ok)), (std::vector<std::string>{"S0", "S2"}));
    EXPECT_EQ(messages(Log::Error), std::vector<std::string>{"|Failed loading anatomical structure 1"});
}

// Whatever a collection block holds that its load leaves out (a structure, an entry, an element
// of the block) is listed as dropped by the file that holds the block, so that a caller tells
// the load from a complete one; the collection keeps what loaded. Most cases are what single
// changed bytes of a sample file do: a name or a number that no longer reads.
TEST_F(GenericASCRevududuFilePluginTest, EveryPartTheLoadLeavesOutIsListedAsDropped)
{
    GenericASC collection;
    collection.keypoints()["own"] = Eigen::Vector3d(1, 2, 3);
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    auto second = std::make_unique<GenericAnatomicalStructure>("L2");
    second->keypoints()["tip"] = Eigen::Vector3d(0, 0, 1);
    collection.addAnatomicalStructure("L2", std::move(second));
    // The block's elements: L1's image set, mesh, point cloud, graph and its two displacement fields.
    const std::string intact = body(collection);
    // A group of the first structure's sub-tree.
    const auto group = [](Properties& root, const char* name) { return root.subProperties("as_0")->subProperties(name); };
    const auto rename = [](Properties& tree, const char* from, const char* to) {
        tree.setParamValue(to, *tree.paramValue(from));
        tree.removeParam(from);
    };
    struct Case
    {
        const char* what;
        std::function<void(Properties& root, OwningDataList& elements)> damage;
        std::vector<std::string> dropped;
        int structures;
    };
    const std::vector<Case> cases = {
        {"intact", [](Properties&, OwningDataList&) {}, {}, 2},
        {"a type that no library registers",
         [](Properties& root, OwningDataList&) {
             root.subProperties("as_1")->setParam("serializationID", "revududu.XenericAnatomicalStructure");
         },
         {"structure 1 (\"L2\"): no loaded library registers its type \"revududu.XenericAnatomicalStructure\""},
         1},
        {"a count below the structures", [](Properties& root, OwningDataList&) { root.setParam("NAnatomicalStructures", 1); },
         {"structure 1 (\"L2\"): the structure count 1 leaves it out"}, 1},
        {"a count above the structures", [](Properties& root, OwningDataList&) { root.setParam("NAnatomicalStructures", 4); },
         {"structures 2 to 3: the block holds no group for them"}, 2},
        {"a structure's group at another position",
         [](Properties& root, OwningDataList&) { root.subProperties("as_1")->setName("as_2"); },
         {"structure 1: the block holds no group \"as_1\" for it",
          "structure 2 (\"L2\"): the structure count 2 leaves it out"},
         1},
        {"a structure without keypoints",
         [](Properties& root, OwningDataList&) {
             root.subProperties("as_1")->deleteSubProperty(root.subProperties("as_1")->subProperties("keypoints"));
         },
         {"structure 1 (\"L2\"): it has no \"keypoints\" group"}, 1},
        {"fewer keypoint values than keys",
         [&](Properties& root, OwningDataList&) {
             group(root, "keypoints")->setParam("Values", std::vector<Eigen::Vector3d>{{1, 2, 3}});
         },
         {"structure 0 (\"L1\"), keypoints \"base\", \"tip\": \"Values\" holds 1 for 2 names"}, 2},
        {"keypoint values that are no numbers",
         [](Properties& root, OwningDataList&) { root.subProperties("keypoints")->setParam("Values", "1 2 x"); },
         {"its own keypoint \"own\": \"Values\" cannot be read"}, 2},
        {"a key listed twice",
         [&](Properties& root, OwningDataList&) {
             group(root, "planes")->setParam("Names", std::vector<std::string>{"mid", "mid"});
             group(root, "planes")->setParam("Values", std::vector<Eigen::Vector4d>{{0, 0, 1, 0}, {0, 1, 0, 0}});
         },
         {"structure 0 (\"L1\"), plane \"mid\": a later entry of its group has the same key and replaced it"}, 2},
        {"a mesh index naming the image set",
         [&](Properties& root, OwningDataList&) { group(root, "meshes")->setParam("Indexes", std::vector<int>{0}); },
         {"structure 0 (\"L1\"), mesh \"body\": the index 0 of \"body\" names no mesh of the block",
          "element 1 (\"body mesh\") of the block: nothing that was read refers to it"},
         2},
        {"a legacy key beside its standard key",
         [&](Properties& root, OwningDataList&) {
             group(root, "keypoints")->setParam("Names", std::vector<std::string>{"Revududu.Spine", "revududu.spine"});
         },
         {}, 2},
        {"the mesh group under another name, its mesh unclaimed",
         [&](Properties& root, OwningDataList&) { group(root, "meshes")->setName("mexhes"); },
         {"element 1 (\"body mesh\") of the block: nothing that was read refers to it"}, 2},
        {"mesh indexes that are no numbers",
         [&](Properties& root, OwningDataList&) { group(root, "meshes")->setParam("Indexes", "1x"); },
         {"structure 0 (\"L1\"), mesh \"body\": \"Indexes\" cannot be read",
          "element 1 (\"body mesh\") of the block: nothing that was read refers to it"},
         2},
        {"spline names under another name",
         [&](Properties& root, OwningDataList&) { rename(*group(root, "splines"), "Names", "Nxmes"); },
         {"structure 0 (\"L1\"), splines: \"Names\" is missing"}, 2},
        {"a spline without points", [&](Properties& root, OwningDataList&) { group(root, "splines")->removeParam("_canal"); },
         {"structure 0 (\"L1\"), spline \"canal\": \"_canal\" is missing"}, 2},
        {"a displacement field index naming nothing",
         [&](Properties& root, OwningDataList&) {
             group(root, "deformation_registration")->subProperties("image_deformation")->setParam("pointDeformationIndex", 9);
         },
         {"structure 0 (\"L1\"), deformation \"registration\", displacement field: \"pointDeformationIndex\" 9 names no "
          "image set of the block with an image",
          "element 4 (\"\") of the block: nothing that was read refers to it"},
         2},
        {"a scale that is no number",
         [&](Properties& root, OwningDataList&) { group(root, "deformation_registration")->setParam("scale", "big"); },
         {"structure 0 (\"L1\"), deformation \"registration\", similarity: \"scale\" cannot be read"}, 2},
        {"a translation of two numbers",
         [&](Properties& root, OwningDataList&) { group(root, "deformation_registration")->setParam("translation", "1 0"); },
         {"structure 0 (\"L1\"), deformation \"registration\", similarity: \"translation\" cannot be read"}, 2},
        {"a rotation that is no matrix",
         [&](Properties& root, OwningDataList&) { group(root, "deformation_registration")->setParam("orthogonal", "x"); },
         {"structure 0 (\"L1\"), deformation \"registration\", similarity: \"orthogonal\" cannot be read"}, 2},
        {"a flag for the attributes that is no flag",
         [&](Properties& root, OwningDataList&) {
             group(root, "deformation_registration")->setParam("restoreAttributes", "maybe");
         },
         {"structure 0 (\"L1\"), deformation \"registration\", attributes: \"restoreAttributes\" cannot be read"}, 2},
        {"a mesh part's scale that is no number",
         [&](Properties& root, OwningDataList&) {
             group(root, "deformation_registration")->subProperties("mesh_deformation_body")->setParam("scale", "big");
         },
         {"structure 0 (\"L1\"), deformation \"registration\", similarity of \"mesh_deformation_body\": \"scale\" "
          "cannot be read"},
         2},
        {"keypoint displacements of more vectors than names",
         [&](Properties& root, OwningDataList&) {
             group(root, "deformation_registration")
                 ->subProperties("keypoint_displacements")
                 ->setParam("Displacements", std::vector<Eigen::Vector3d>{{1, 0, 0}, {0, 1, 0}});
         },
         {"structure 0 (\"L1\"), deformation \"registration\", keypoint displacements: \"Displacements\" holds 2 "
          "for 1 names"},
         2},
        {"keypoint displacements without positions",
         [&](Properties& root, OwningDataList&) {
             group(root, "deformation_registration")->subProperties("keypoint_displacements")->removeParam("Positions");
         },
         {"structure 0 (\"L1\"), deformation \"registration\", keypoint displacements: \"Positions\" is missing"}, 2},
        {"a matrix that is no matrix", [](Properties& root, OwningDataList&) { root.subProperties("as_1")->setParam("Matrix", "x"); },
         {"structure 1 (\"L2\"), matrix to world: \"Matrix\" cannot be read"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream in(intact);
        std::optional<NestedRevududuFile::Content> content = NestedRevududuFile::read(in);
        ASSERT_TRUE(content && content->properties);
        c.damage(*content->properties, content->data);
        std::ostringstream damaged;
        ASSERT_TRUE(NestedRevududuFile::write(content->data.dataListView(), *content->properties, damaged));
        const ByteBuffer bytes = fileOfOneBlock(GenericASCRevududuFilePlugin::blockType, "spine", damaged.str());
        RevududuFile file(bytes);
        std::optional<OwningDataList> loaded = file.load();
        ASSERT_TRUE(loaded && loaded->size() == 1);
        const auto* back = dynamic_cast<const GenericASC*>((*loaded)[0]);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->numAnatomicalStructures(), c.structures);
        std::vector<std::string> expected;
        for (const std::string& line : c.dropped)
            expected.push_back("element 0 (\"spine\", block type 624004), " + line);
        EXPECT_EQ(file.droppedElements(), expected);
    }
}

// What other writers put into a collection block, intact, that nothing here reads (a peer's
// groups and parameters, dependent keypoints, attributes of groups and parameters) is kept:
// the block opens without a loss, with a warning naming each part, and the collection is saved
// again into the same bytes.
TEST_F(GenericASCRevududuFilePluginTest, IntactContentNothingReadsIsKeptAndSavedAgainByteForByte)
{
    GenericASC collection;
    collection.keypoints()["own"] = Eigen::Vector3d(1, 2, 3);
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    collection.addAnatomicalStructure("L2", std::make_unique<GenericAnatomicalStructure>("L2"));
    const std::string intact = body(collection);
    const auto structure = [](Properties& root) { return root.subProperties("as_0"); };
    const auto deformation = [](Properties& root) { return root.subProperties("as_0")->subProperties("deformation_registration"); };
    KeyValueStore<DependentKeypoint> dependent;
    DependentKeypoint middle;
    middle.addOrSetPoint("L1", DependentKeypoint::DataType::Keypoint, "tip", 0, 0.5);
    dependent["middle"] = std::move(middle);
    struct Case
    {
        const char* what;
        std::function<void(Properties& root)> add;
        std::vector<std::string> kept;
        std::function<void(OwningDataList& elements)> addElements = [](OwningDataList&) {};
    };
    const std::string l1 = "structure 0 (\"L1\"), ";
    const std::vector<Case> cases = {
        {"nothing", [](Properties&) {}, {}},
        {"a peer's group in a structure",
         [&](Properties& root) {
             Properties* peer = structure(root)->addSubProperties("peerAnnotations");
             peer->setParam("author", "peer");
             peer->setParam("rating", 4);
         },
         {l1 + "group \"peerAnnotations\""}},
        {"a peer's group between the stores",
         [&](Properties& root) {
             structure(root)->addSubProperties("peerAnnotations")->setParam("author", "peer");
             moveGroupBefore(*structure(root), "peerAnnotations", "meshes");
         },
         {l1 + "group \"peerAnnotations\""}},
        {"dependent keypoints in a group of a structure",
         [&](Properties& root) {
             ASCRevududuFileUtils::saveDependentKeypoints(dependent, *structure(root)->addSubProperties("dependentKeypoints"));
         },
         {l1 + "group \"dependentKeypoints\""}},
        {"dependent keypoints in a structure's own sub-tree",
         [&](Properties& root) { ASCRevududuFileUtils::saveDependentKeypoints(dependent, *structure(root)); },
         {l1 + "parameter \"nDepKeypoints\"", l1 + "group \"depKeypoint0\""}},
        {"parameters at the roots of a structure and of the collection",
         [&](Properties& root) {
             structure(root)->setParam("peerFlag", 3);
             root.setParam("peerVersion", "2");
         },
         {l1 + "parameter \"peerFlag\"", "its own parameter \"peerVersion\""}},
        {"a parameter among a structure's parameters",
         [&](Properties& root) { structure(root)->subProperties("parameters")->setParam("peerScale", 1.5); },
         {l1 + "parameter \"peerScale\" of \"parameters\""}},
        {"a group among a structure's parameters",
         [&](Properties& root) {
             Properties* rig = structure(root)->subProperties("parameters")->addSubProperties("peerRig");
             rig->setParam("stiffness", 3.0);
             rig->addSubProperties("joint")->setParam("axis", "0 0 1");
         },
         {l1 + "group \"peerRig\" of \"parameters\""}},
        {"attributes of sub-trees, groups and parameters",
         [&](Properties& root) {
             structure(root)->setAttributes({{"label", "vertebra"}});
             structure(root)->subProperties("keypoints")->setAttributes({{"label", "points"}});
             structure(root)->subProperties("attributes")->setAttributes({{"label", "free"}});
             structure(root)->subProperties("keypoints")->setParamAttributes("Names", {{"hint", "ordered"}});
             structure(root)->subProperties("parameters")->setParamAttributes("identifier", {{"hint", "unique"}});
         },
         {l1 + "attributes of its sub-tree", l1 + "attributes of \"keypoints\"",
          l1 + "attributes of parameter \"Names\" of \"keypoints\"", l1 + "attributes of \"attributes\"",
          l1 + "attributes of parameter \"identifier\" of \"parameters\""}},
        {"an attribute group of no entry",
         [&](Properties& root) { structure(root)->subProperties("keypoints")->addSubProperties("Attributes_7")->setParam("x", 1); },
         {l1 + "group \"Attributes_7\" of \"keypoints\""}},
        {"parameters of a deformation, its dense part and a mesh part",
         [&](Properties& root) {
             deformation(root)->setParam("peerWeight", 0.5);
             deformation(root)->subProperties("image_deformation")->setParam("peerSpacing", 2.0);
             deformation(root)->subProperties("mesh_deformation_body")->setParam("peerStiffness", 3.0);
         },
         {l1 + "parameter \"peerWeight\" of \"deformation_registration\"",
          l1 + "parameter \"peerStiffness\" of \"deformation_registration/mesh_deformation_body\"",
          l1 + "parameter \"peerSpacing\" of \"deformation_registration/image_deformation\""}},
        {"displacements under another name",
         [&](Properties& root) {
             Properties* part = deformation(root)->subProperties("mesh_deformation_body");
             part->setParamValue("nonlinead", *part->paramValue("nonlinear"));
             part->removeParam("nonlinear");
         },
         {l1 + "parameter \"nonlinead\" of \"deformation_registration/mesh_deformation_body\""}},
        {"a group in a deformation", [&](Properties& root) { deformation(root)->addSubProperties("peerRig")->setParam("a", 1); },
         {l1 + "group \"peerRig\" of \"deformation_registration\""}},
        {"a group of the collection after its structures' groups",
         [](Properties& root) { root.addSubProperties("peerLayers")->setParam("count", 2); },
         {"its own group \"peerLayers\""}},
        {"a block of a type no plug-in reads after the objects", [](Properties&) {},
         {"element 6 (\"extra\") of the block, of block type 777777 that no plug-in reads"},
         [](OwningDataList& elements) {
             Properties custom;
             custom.setParam("peer", 1);
             auto unknown = std::make_unique<UnknownBlock>(777777, ByteBuffer{1, 2, 3}, custom);
             unknown->setName("extra");
             elements.add(std::move(unknown));
         }},
        // Of many, the first few are named and the rest counted.
        {"a thousand and five groups in a structure",
         [&](Properties& root) {
             for (int i = 0; i < 1005; ++i)
                 structure(root)->addSubProperties(fmt::format("peer{}", i));
         },
         {l1 + "group \"peer0\"", l1 + "group \"peer1\"", l1 + "group \"peer2\"", l1 + "group \"peer3\"",
          l1 + "group \"peer4\"", l1 + "1,000 more parts"}},
        // Across the structures and the collection itself, the first few of the block.
        {"groups in every structure and the collection",
         [](Properties& root) {
             for (const char* owner : {"as_0", "as_1"})
                 for (const char* name : {"peerA", "peerB", "peerC"})
                     root.subProperties(owner)->addSubProperties(name);
             root.addSubProperties("peerLayers");
         },
         {l1 + "group \"peerA\"", l1 + "group \"peerB\"", l1 + "group \"peerC\"", "structure 1 (\"L2\"), group \"peerA\"",
          "structure 1 (\"L2\"), group \"peerB\"", "2 more parts"}},
        {"seven blocks of types no plug-in reads", [](Properties&) {},
         {"element 6 (\"x0\") of the block, of block type 777777 that no plug-in reads",
          "element 7 (\"x1\") of the block, of block type 777777 that no plug-in reads",
          "element 8 (\"x2\") of the block, of block type 777777 that no plug-in reads",
          "element 9 (\"x3\") of the block, of block type 777777 that no plug-in reads",
          "element 10 (\"x4\") of the block, of block type 777777 that no plug-in reads",
          "2 more elements of the block, of block types no plug-in reads"},
         [](OwningDataList& elements) {
             for (int i = 0; i < 7; ++i)
             {
                 elements.add(std::make_unique<UnknownBlock>(777777, ByteBuffer{std::uint8_t(i)}));
                 elements.elements().back()->setName(fmt::format("x{}", i));
             }
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string edited = editedBody(intact, [&](Properties& root, OwningDataList& elements) {
            c.add(root);
            c.addElements(elements);
        });
        ScopedLogCapture warnings;
        const ByteBuffer bytes = fileOfOneBlock(GenericASCRevududuFilePlugin::blockType, "spine", edited);
        RevududuFile file(bytes);
        std::optional<OwningDataList> loaded = file.load();
        ASSERT_TRUE(loaded && loaded->size() == 1);
        EXPECT_EQ(file.droppedElements(), std::vector<std::string>());
        std::vector<std::string> expected;
        for (const std::string& part : c.kept)
            expected.push_back(std::string(factoryCategory) + "|" + part + ": kept unread, and written back when saved");
        EXPECT_EQ(categorisedMessages(warnings, Log::Warning), expected);
        const auto* back = dynamic_cast<const GenericASC*>((*loaded)[0]);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(body(*back) == edited) << "saved again byte for byte";
    }
}

// An entry whose index names a block of a type no plug-in reads is read as the format reads an
// index naming an object of another kind: the group's entries from it on are not read. That is
// no damage: a warning names them, and the block itself is kept and written back after the
// collection's objects.
TEST_F(GenericASCRevududuFilePluginTest, AnEntryNamingABlockNoPluginReadsEndsItsGroupAndTheBlockIsKept)
{
    GenericASC collection;
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    const std::string edited = editedBody(body(collection), [](Properties&, OwningDataList& elements) {
        ASSERT_NE(dynamic_cast<const Mesh*>(elements[1]), nullptr);
        elements.elements()[1] = std::make_unique<UnknownBlock>(777777, ByteBuffer{1, 2, 3});
        elements.elements()[1]->setName("peer");
    });
    ScopedLogCapture warnings;
    const ByteBuffer bytes = fileOfOneBlock(GenericASCRevududuFilePlugin::blockType, "spine", edited);
    RevududuFile file(bytes);
    std::optional<OwningDataList> loaded = file.load();
    ASSERT_TRUE(loaded && loaded->size() == 1);
    EXPECT_EQ(file.droppedElements(), std::vector<std::string>());
    EXPECT_EQ(categorisedMessages(warnings, Log::Warning),
              (std::vector<std::string>{
                  std::string(factoryCategory) + "|structure 0 (\"L1\"), mesh \"body\": not read, as the index 1 of "
                                                 "\"body\" names element 1 (\"peer\") of the block, of block type 777777 "
                                                 "that no plug-in reads",
                  std::string(factoryCategory) + "|element 1 (\"peer\") of the block, of block type 777777 that no "
                                                 "plug-in reads: kept unread, and written back when saved"}));
    const auto* back = dynamic_cast<const GenericASC*>((*loaded)[0]);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->numAnatomicalStructures(), 1);
    EXPECT_TRUE(back->anatomicalStructure(0)->meshes().empty());
    EXPECT_EQ(back->anatomicalStructure(0)->pointClouds().size(), 1u) << "the other groups are read";

    std::istringstream resaved(body(*back));
    std::optional<NestedRevududuFile::Content> content = NestedRevududuFile::read(resaved);
    ASSERT_TRUE(content && content->data.size() > 0);
    const auto* kept = dynamic_cast<const UnknownBlock*>(content->data[content->data.size() - 1]);
    ASSERT_NE(kept, nullptr) << "the block goes last";
    EXPECT_EQ(kept->name(), "peer");
    EXPECT_EQ(kept->blockType(), 777777u);
    EXPECT_TRUE(kept->payload() == (ByteBuffer{1, 2, 3}));
}

// A store's group under a name nothing reads is kept as it was, beside the empty group the
// writer writes for the store.
TEST_F(GenericASCRevududuFilePluginTest, AStoreGroupUnderAnotherNameIsKeptBesideTheStore)
{
    GenericASC collection;
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    const std::string edited = editedBody(body(collection), [](Properties& root, OwningDataList&) {
        root.subProperties("as_0")->subProperties("planes")->setName("planxs");
    });
    const auto back = read(edited);
    ASSERT_EQ(back->numAnatomicalStructures(), 1);
    EXPECT_TRUE(back->anatomicalStructure(0)->planes().empty());
    std::istringstream resaved(body(*back));
    std::optional<NestedRevududuFile::Content> content = NestedRevududuFile::read(resaved);
    ASSERT_TRUE(content && content->properties);
    const Properties* kept = content->properties->subProperties("as_0")->subProperties("planxs");
    ASSERT_NE(kept, nullptr);
    std::vector<std::string> names;
    EXPECT_TRUE(kept->param("Names", names));
    EXPECT_EQ(names, std::vector<std::string>{"mid"});
}

// What the writer stores for entries without a value (a keypoint a modification left unset,
// entries whose object a modification removed, a key looked up but never given a value)
// opens again as such entries, without a loss, and saves into the same bytes.
TEST_F(GenericASCRevududuFilePluginTest, EntriesWithoutAValueOpenAgainAndSaveTheSame)
{
    GenericASC collection;
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    AnatomicalStructure& l1 = *collection.anatomicalStructure(0);
    {
        ScopedLogCapture modificationErrors;
        auto& tip = l1.keypoints()["tip"];
        tip.modify([&tip] { tip.value() = Eigen::Vector3d::Constant(std::nan("")); }, true);
        auto& mesh = l1.meshes()["body"];
        mesh.modify([&mesh] { mesh.value().reset(); }, false);
        auto& spline = l1.splines()["canal"];
        spline.modify([&spline] { spline.value().reset(); }, false);
        static_cast<void>(l1.keypoints()["looked up"]);
    }
    ByteBuffer first = saved(DataList{&collection});
    ScopedLogCapture messages;
    RevududuFile file(first);
    std::optional<OwningDataList> read = file.load();
    ASSERT_TRUE(read && read->size() == 1);
    EXPECT_EQ(file.droppedElements(), std::vector<std::string>());
    auto* back = dynamic_cast<GenericASC*>((*read)[0]);
    ASSERT_NE(back, nullptr);
    const AnatomicalStructure& again = *back->anatomicalStructure(0);
    for (const char* key : {"tip", "looked up"})
        EXPECT_TRUE(again.keypoints().has(key) && !again.keypoints()[key].valid()) << key;
    EXPECT_TRUE(again.meshes().has("body") && !again.meshes()["body"].valid());
    EXPECT_TRUE(again.splines().has("canal") && !again.splines()["canal"].valid());
    EXPECT_EQ(again.keypoints()["base"].value(), l1.keypoints()["base"].value());
    EXPECT_TRUE(saved(DataList{back}) == first) << "saved again byte for byte";
    EXPECT_EQ(categorisedMessages(messages, Log::Warning), std::vector<std::string>());
    EXPECT_EQ(categorisedMessages(messages, Log::Error), std::vector<std::string>());
}

TEST_F(GenericASCRevududuFilePluginTest, UnreadableNestedFilesFailWithTheirMessages)
{
    bool ok = true;
    read("not a container file", 624004, &ok);
    EXPECT_FALSE(ok);
    ByteBuffer bytes;
    RevududuFile(bytes).save(DataList());
    read(std::string(bytes.begin(), bytes.end()), 624004, &ok);
    EXPECT_FALSE(ok);
    const std::vector<std::string> errors = messages(Log::Error);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], std::string(factoryCategory) + "|Failed to load RevududuFile data.");
    EXPECT_EQ(errors.back(), std::string(factoryCategory) + "|Failed to load properties");
}

TEST_F(GenericASCRevududuFilePluginTest, ANestedFileThatCannotBeWrittenWritesNothing)
{
    GenericASC collection;
    auto unsavable = std::make_unique<SharedImageSet>();
    unsavable->add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
    collection.images().set("gone", std::move(unsavable));
    std::ostringstream out;
    EXPECT_FALSE(plugin.save(&collection, out, nullptr));
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(messages(Log::Error).back(), std::string(factoryCategory) + "|Failed to save RevududuFile data.");
    EXPECT_FALSE(plugin.save(nullptr, out, nullptr));
}

TEST_F(GenericASCRevududuFilePluginTest, CustomPropertiesUpgradeOlderDisplayOptionsAndDropTheMarker)
{
    const std::string hidden = "Revududu System Hidden Attributes";
    auto prepare = [&](GenericASC& collection, int version, bool marker) {
        ASCDisplayOptions& options = collection.components().getOrCreate<ASCDisplayOptions>();
        const std::vector<std::string> names = sheetNames(options);
        for (const std::string& name : names)
            options.removeStyleSheetsByName(name);
        for (const std::string& name : {std::string("Default Values"), hidden, std::string("Mine")})
            options.addStyleSheet(RivizedPlugin::StyleSheet(name), std::nullopt);
        options.version.setValue(version);
        if (marker)
            collection.attributes().setParam("ASCDisplayOptionsVersionForUpgrade", std::string("1.0"));
        return &options;
    };
    // version, marker, sheets afterwards
    struct Case
    {
        int version;
        bool marker;
        bool upgraded;
    };
    for (const Case c : {Case{1, true, true}, Case{2, true, false}, Case{2, false, true}})
    {
        GenericASC collection;
        ASCDisplayOptions* options = prepare(collection, c.version, c.marker);
        EXPECT_TRUE(plugin.loadCustomProperties(&collection, nullptr));
        EXPECT_EQ(sheetNames(*options).back(), c.upgraded ? hidden : "Mine");
        EXPECT_EQ(options->version.value(), 2);
        EXPECT_FALSE(collection.attributes().hasParam("ASCDisplayOptionsVersionForUpgrade"));
    }
}

TEST_F(GenericASCRevududuFilePluginTest, DisplayOptionsStoredUnderTheOlderNameAreAdopted)
{
    GenericASC source;
    ASCDisplayOptions& stored = source.components().getOrCreate<ASCDisplayOptions>();
    stored.showPlanes.setValue(true);
    Properties older;
    stored.configuration(&older);

    GenericASC collection;
    Properties components;
    components.addSubProperties("SpineDataDisplayOptions", older);
    components.addSubProperties("SomeoneElses")->setParam("x", 1);
    collection.components().configure(&components);
    ASSERT_NE(collection.components().get<UnrestoredDataComponents>(), nullptr);
    ASSERT_FALSE(collection.components().get<ASCDisplayOptions>()->showPlanes.value());
    EXPECT_TRUE(plugin.loadCustomProperties(&collection, nullptr));

    EXPECT_TRUE(collection.components().get<ASCDisplayOptions>()->showPlanes.value());
    const auto& entries = collection.components().get<UnrestoredDataComponents>()->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "SomeoneElses");
}

namespace
{
// A sheet edit that the parameters have not followed, as a stored file may hold it.
Edit storedRule(const char* sheet, const char* rule, std::function<void(Properties&)> edit)
{
    return [=](ASCDisplayOptions& o) {
        SignalBlocker unread(o.styleSheets.signalValueChanged);
        declare(sheet, rule, edit)(o);
    };
}

std::function<void(Properties&)> flags(std::vector<std::pair<const char*, bool>> values)
{
    return [=](Properties& d) {
        for (const auto& [name, value] : values)
            d.setParam(name, value);
    };
}

ByteBuffer savedFile(const GenericASC& collection)
{
    ByteBuffer bytes;
    EXPECT_TRUE(RevududuFile(bytes).save(DataList{const_cast<GenericASC*>(&collection)}));
    return bytes;
}
}    // namespace

// What a collection's display options store comes back as it was, however often it is loaded
// and saved: the parameters of a new collection agree with its sheets, and those a user sets are
// written into them.
TEST_F(GenericASCRevududuFilePluginTest, DisplayOptionsInStepWithTheirSheetsComeBackAsStored)
{
    using ImageMode = ASCDisplayOptions::ImageDisplayMode;
    const std::pair<std::string, Edit> cases[] = {
        {"a new collection", [](ASCDisplayOptions&) {}},
        {"parameters set by the user",
         [](ASCDisplayOptions& o) {
             o.meshRenderMode.setValue(GlMesh::RenderMode3d::Intersection);
             o.showImages.setValue(ImageMode::All);
             o.graphRenderMode.setValue(ASCDisplayOptions::GraphRenderMode::CurveEdges);
             o.meshAlpha.setValue(0.6);
         }},
        {"a sheet edited by the user", declare(defaultsSheet, "Planes", flags({{"visibility", true}}))},
    };
    for (const auto& [label, edit] : cases)
    {
        SCOPED_TRACE(label);
        GenericASC collection;
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("L1"));
        edit(collection.components().getOrCreate<ASCDisplayOptions>());
        const ASCDisplayOptions& original = *collection.components().get<ASCDisplayOptions>();
        const ByteBuffer saved = savedFile(collection);
        ByteBuffer bytes = saved;
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(round);
            std::optional<OwningDataList> loaded = RevududuFile(bytes).load(-1);
            ASSERT_TRUE(loaded && loaded->size() == 1);
            const auto* again = dynamic_cast<const GenericASC*>((*loaded)[0]);
            ASSERT_NE(again, nullptr);
            const ASCDisplayOptions& restored = *again->components().get<ASCDisplayOptions>();
            EXPECT_EQ(declarationLines(restored), declarationLines(original));
            EXPECT_EQ(parameterValues(restored), parameterValues(original));
            bytes = savedFile(*again);
            EXPECT_TRUE(bytes == saved) << "saved again byte for byte";
        }
    }
}

// A stored parameter that differs from what its stored sheet shows wins at the load and is
// written into the sheet, which drives the display.
TEST_F(GenericASCRevududuFilePluginTest, AStoredParameterThatDisagreesWithItsStoredSheetIsWrittenIntoIt)
{
    struct Declared
    {
        const char* rule;
        const char* name;
        bool value;
    };
    struct Case
    {
        const char* label;
        Edit edit;
        std::vector<Declared> expected;
    };
    const auto setWireframe = [](ASCDisplayOptions& o) { o.meshRenderMode.setValue(GlMesh::RenderMode3d::Wireframe); };
    const Case cases[] = {
        {"a wireframe against a sheet that shows the surface",
         both(setWireframe, storedRule(defaultsSheet, "Meshes",
                                       flags({{"visibility_surface", true}, {"visibility_wireframe", false}}))),
         {{"Meshes", "visibility_surface", false}, {"Meshes", "visibility_wireframe", true}}},
        {"the surface against a sheet that shows the wireframe",
         storedRule(defaultsSheet, "Meshes", flags({{"visibility_surface", false}, {"visibility_wireframe", true}})),
         {{"Meshes", "visibility_surface", true}, {"Meshes", "visibility_wireframe", false}}},
        {"no planes against a sheet that shows them",
         storedRule(defaultsSheet, "Planes", flags({{"visibility", true}})),
         {{"Planes", "visibility", false}}},
        {"circles shown against a sheet that hides them",
         storedRule(defaultsSheet, "Graphs", flags({{"visibility_circle_visualization", false}})),
         {{"Graphs", "visibility_circle_visualization", true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        GenericASC collection;
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("L1"));
        c.edit(collection.components().getOrCreate<ASCDisplayOptions>());
        std::optional<OwningDataList> loaded = RevududuFile(savedFile(collection)).load(-1);
        ASSERT_TRUE(loaded && loaded->size() == 1);
        auto* again = dynamic_cast<GenericASC*>((*loaded)[0]);
        ASSERT_NE(again, nullptr);
        ASCDisplayOptions& restored = *again->components().get<ASCDisplayOptions>();
        EXPECT_EQ(parameterValues(restored), parameterValues(*collection.components().get<ASCDisplayOptions>()));
        for (const Declared& d : c.expected)
        {
            SCOPED_TRACE(d.name);
            bool value = !d.value;
            ASSERT_NE(findRule(restored, defaultsSheet, d.rule), nullptr);
            EXPECT_TRUE(findRule(restored, defaultsSheet, d.rule)->declarations().param(d.name, value));
            EXPECT_EQ(value, d.value);
        }
    }
}
