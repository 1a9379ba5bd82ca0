/*
 * Checks how a dependent keypoint is edited, evaluated against a structure or collection, and
 * stored in a property tree. Tests describe keypoints as lists of weighted point references, which
 * keypointOf() turns into objects. Evaluation tests resolve them against the liver fixture or a
 * small collection, while storage tests pass them through configuration() and configure(). Failure
 * texts are compared with everything the log capture holds, so the capture must exist before the
 * call under test. References are visited by structure identifier, then by kind, which fixes both
 * the numbering in the tree and which failure is reported first.
 */
#include "model/DependentKeypoint.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Properties.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;
using DataType = DependentKeypoint::DataType;
using Strings = std::vector<std::string>;

namespace
{
/// One referenced point: structure identifier, kind, object key, point id, weight.
struct PointReference
{
    // Empty stands for whatever structure or collection evaluate() is given. That object's own
    // identifier works as well, so "" and "Liver" reach the same fixture.
    std::string structure;
    DataType type;
    std::string key;
    // Index of a vertex or cloud point. For a keypoint reference the number itself does not
    // matter, but there may be only one: "tip" resolves with id 7 and fails with ids 0 and 1
    // together.
    int pointId;
    // May be negative, and the weights need not add up to 1, because evaluation divides by their
    // sum unless that is 0.
    double weight;
};

// Feeds the list through addOrSetPoint() one by one, so a repeated structure, kind, key and id
// does not add a second point: the later weight replaces the earlier one.
DependentKeypoint keypointOf(const std::vector<PointReference>& points, const Eigen::Vector3d& offset = Eigen::Vector3d::Zero())
{
    DependentKeypoint keypoint;
    for (const PointReference& p : points)
        keypoint.addOrSetPoint(p.structure, p.type, p.key, p.pointId, p.weight);
    keypoint.setOffset(offset);
    return keypoint;
}

/// The dependent-keypoint errors as "level category: text".
Strings keypointMessages(const ScopedLogCapture& capture)
{
    // Nothing is filtered by level or category here. A message from another part of the program
    // would also land in the list and fail the comparison, which is how the tests notice
    // unexpected output.
    Strings texts;
    for (const Log::Message& m : capture.messages())
        texts.push_back(std::to_string(m.level) + " " + m.category + ": " + m.text);
    return texts;
}

std::string error(const std::string& text)
{
    // Must match the format built by keypointMessages(): the numeric level, a space, the category,
    // a colon and the text.
    return "4 RivizedPlugin.DependentKeypoint: " + text;
}

void expectNear(const std::optional<Eigen::Vector3d>& actual, const Eigen::Vector3d& expected)
{
    // A fatal assertion leaves only this helper, not the calling test. It keeps the dereference
    // below from running on an empty optional.
    ASSERT_TRUE(actual.has_value());
    EXPECT_LT((*actual - expected).norm(), 1e-12) << actual->transpose() << " instead of " << expected.transpose();
}

void expectSameContents(const DependentKeypoint& actual, const DependentKeypoint& expected)
{
    // Exact comparison without a tolerance: weights and offsets have to survive copying and
    // storing bit for bit.
    EXPECT_EQ(actual.map(), expected.map());
    EXPECT_EQ(actual.offset(), expected.offset());
}

// The structure "Liver", turned by 90 degrees about z, scaled by 2 and moved by (100, 0, 0). It
// holds, in world coordinates:
// - mesh "surface", whose own matrix moves it by (0, 0, 7): vertices at (1 0 7), (3 0 7), (0 4 7);
// - point cloud "cloud", moved by (10, 0, 0): points at (10 0 0), (12 2 2);
// - keypoint "tip" at (5 5 5);
// - a mesh entry "hollow" without a mesh and a keypoint entry "unset" without a point.
struct DependentKeypointTest : ::testing::Test
{
    DependentKeypointTest()
    {
        Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
        // The linear part turns and scales in one block, so the liver's x axis (1, 0, 0) becomes
        // (0, 2, 0) in world. An error in either rotation or scale therefore shows up in the
        // offset.
        matrix.topLeftCorner<3, 3>() = 2 * Eigen::AngleAxisd(EIGEN_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
        matrix.topRightCorner<3, 1>() = Eigen::Vector3d(100, 0, 0);
        // Done while the structure is still empty, so the objects added below keep the world
        // positions they are given.
        liver.setMatrixToWorld(matrix, false);

        auto mesh = std::make_unique<Mesh>("surface");
        for (const Eigen::Vector3d& v : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(3, 0, 0), Eigen::Vector3d(0, 4, 0)})
            mesh->addVertex(v);
        // The mesh matrix alone takes its vertices to world: (1, 0, 0) becomes (1, 0, 7). The
        // liver's matrix is not applied on top, so a result containing its shift of 100 would be
        // wrong.
        mesh->setMatrixToWorld(translation(0, 0, 7));
        liver.meshes()["surface"] = std::move(mesh);

        auto cloud = std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{0, 0, 0}, {2, 2, 2}});
        cloud->setMatrixToWorld(translation(10, 0, 0));
        liver.pointClouds()["cloud"] = std::move(cloud);

        liver.keypoints()["tip"] = Eigen::Vector3d(5, 5, 5);
        // Access by key is enough to create the entry. This leaves "hollow" present but without a
        // mesh, a different case from an absent key, though both must give the same message.
        liver.meshes()["hollow"];
        liver.keypoints()["unset"];
    }

    GenericAnatomicalStructure liver{"Liver"};
    /// The offset (1, 0, 0) in the liver's axes: (0, 2, 0) in world.
    const Eigen::Vector3d offset{1, 0, 0};
    const Eigen::Vector3d turnedOffset{0, 2, 0};
};
}    // namespace

TEST_F(DependentKeypointTest, WithoutReferencesItIsTheOffsetTurnedAndScaledButNotMoved)
{
    // A zero offset has to stay at the origin. If the offset were transformed as a point instead
    // of a direction, the result would be (100, 0, 0).
    expectNear(DependentKeypoint().evaluate(liver), Eigen::Vector3d::Zero());
    expectNear(keypointOf({}, offset).evaluate(liver), turnedOffset);
}

TEST_F(DependentKeypointTest, EvaluatesToTheWeightedMeanOfTheReferencedPointsInWorld)
{
    struct Case
    {
        const char* name;
        std::vector<PointReference> points;
        Eigen::Vector3d expected;
    };
    // World positions as the fixture places them, with the mesh and cloud matrices already
    // applied.
    const Eigen::Vector3d a(1, 0, 7), b(3, 0, 7), c(0, 4, 7);
    const Eigen::Vector3d cloudPoint(12, 2, 2), tip(5, 5, 5);
    // The rule is (turned offset + sum of weight times point) / sum of weights. With weights 1 and
    // 1 that is ((0, 2, 0) + (1, 0, 7) + (3, 0, 7)) / 2 = (2, 1, 7). With 1 and -2 the sum is -1
    // and (-5, 2, -7) turns into (5, -2, 7). With 1 and -1 the division is skipped, leaving (-2,
    // 2, 0).
    const std::vector<Case> cases = {
        {"weights 1 and 1 divide the offset too", {{"", DataType::Mesh, "surface", 0, 1}, {"", DataType::Mesh, "surface", 1, 1}}, (turnedOffset + a + b) / 2},
        {"weights 0.5 and 0.5", {{"", DataType::Mesh, "surface", 0, 0.5}, {"", DataType::Mesh, "surface", 1, 0.5}}, turnedOffset + (a + b) / 2},
        {"a negative sum divides too", {{"", DataType::Mesh, "surface", 0, 1}, {"", DataType::Mesh, "surface", 1, -2}}, -(turnedOffset + a - 2 * b)},
        {"weights summing to 0 are not divided", {{"", DataType::Mesh, "surface", 0, 1}, {"", DataType::Mesh, "surface", 1, -1}}, turnedOffset + a - b},
        {"a cloud point and a keypoint", {{"", DataType::PointCloud, "cloud", 1, 1}, {"", DataType::Keypoint, "tip", 0, 3}}, (turnedOffset + cloudPoint + 3 * tip) / 4},
        {"the structure's own identifier is the structure", {{"", DataType::Mesh, "surface", 2, 1}, {"Liver", DataType::Keypoint, "tip", 7, 1}}, (turnedOffset + c + tip) / 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new capture for each case keeps the messages of one case out of the next.
        ScopedLogCapture capture;
        expectNear(keypointOf(test.points, offset).evaluate(liver), test.expected);
        EXPECT_TRUE(capture.messages().empty());
    }
}

TEST_F(DependentKeypointTest, FollowsTheStructureWhenItMovesWithItsObjects)
{
    const DependentKeypoint keypoint = keypointOf({{"", DataType::Mesh, "surface", 0, 1}, {"", DataType::Keypoint, "tip", 0, 1}}, offset);
    // Copied out before the move: ((0, 2, 0) + (1, 0, 7) + (5, 5, 5)) / 2 = (3, 3.5, 6). The
    // keypoint stores references rather than positions, so evaluating it again gives (3, 3.5, 16).
    const Eigen::Vector3d before = *keypoint.evaluate(liver);
    // Multiplying from the left shifts along the world axes, and true carries the mesh and the
    // keypoint along. The offset contributes the same (0, 2, 0) afterwards, since a translation
    // does not affect a direction.
    liver.setMatrixToWorld(translation(0, 0, 10) * liver.matrixToWorld(), true);
    expectNear(keypoint.evaluate(liver), before + Eigen::Vector3d(0, 0, 10));
}

TEST_F(DependentKeypointTest, AnUnresolvableReferenceGivesNothingWithItsMessage)
{
    struct Case
    {
        const char* name;
        std::vector<PointReference> points;
        std::string message;    // empty: no message
    };
    // Ids count from 0, so with three vertices and two cloud points, 3 and 2 are the first ids
    // past the end. Messages repeat the identifier as the reference gives it, hence '' for the
    // structure itself. In "only the first failure" the mesh is reported although the cloud was
    // added first, because kinds are visited in enum order. An unknown kind gives no point and no
    // message.
    const std::vector<Case> cases = {
        {"absent mesh", {{"", DataType::Mesh, "nothing", 0, 1}}, "evaluate(): No mesh 'nothing' in ''."},
        {"mesh entry without a mesh", {{"", DataType::Mesh, "hollow", 0, 1}}, "evaluate(): No mesh 'hollow' in ''."},
        {"vertex id -1", {{"Liver", DataType::Mesh, "surface", -1, 1}}, "evaluate(): Invalid point id '-1' for mesh 'surface' in 'Liver'."},
        {"vertex id past the end", {{"", DataType::Mesh, "surface", 3, 1}}, "evaluate(): Invalid point id '3' for mesh 'surface' in ''."},
        {"absent point cloud", {{"", DataType::PointCloud, "nothing", 0, 1}}, "evaluate(): No point cloud 'nothing' in ''."},
        {"point id past the end", {{"", DataType::PointCloud, "cloud", 2, 1}}, "evaluate(): Invalid point id '2' for point cloud 'cloud' in ''."},
        {"point id -1", {{"", DataType::PointCloud, "cloud", -1, 1}}, "evaluate(): Invalid point id '-1' for point cloud 'cloud' in ''."},
        {"absent keypoint", {{"", DataType::Keypoint, "nothing", 0, 1}}, "evaluate(): No keypoint 'nothing' in ''."},
        {"keypoint entry without a point", {{"", DataType::Keypoint, "unset", 0, 1}}, "evaluate(): No keypoint 'unset' in ''."},
        {"keypoint reference with two ids", {{"Liver", DataType::Keypoint, "tip", 0, 1}, {"Liver", DataType::Keypoint, "tip", 1, 1}}, "evaluate(): No keypoint 'tip' in 'Liver'."},
        {"another structure, but no collection", {{"Spleen", DataType::Keypoint, "tip", 0, 1}}, "evaluate(): No anatomical structure 'Spleen' in 'Liver'."},
        {"only the first failure", {{"", DataType::PointCloud, "nothing", 0, 1}, {"", DataType::Mesh, "nothing", 0, 1}}, "evaluate(): No mesh 'nothing' in ''."},
        {"unknown kind", {{"", DataType(3), "surface", 0, 1}}, ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ScopedLogCapture capture;
        EXPECT_FALSE(keypointOf(test.points, offset).evaluate(liver).has_value());
        // Compares the whole list, so a second message after the first failure is an error too.
        EXPECT_EQ(keypointMessages(capture), test.message.empty() ? Strings{} : Strings{error(test.message)});
    }
}

TEST(DependentKeypointCollectionTest, NamesMembersOfACollectionByIdentifier)
{
    GenericASC collection;
    addGeneric(collection, "L1")->keypoints()["k"] = Eigen::Vector3d(1, 0, 0);
    AnatomicalStructure* l2 = addGeneric(collection, "L2");
    l2->keypoints()["k"] = Eigen::Vector3d(3, 0, 0);
    collection.keypoints()["c"] = Eigen::Vector3d(0, 3, 0);

    const DependentKeypoint members = keypointOf({{"L1", DataType::Keypoint, "k", 0, 1}, {"L2", DataType::Keypoint, "k", 0, 1}});
    // Extends a copy, because the unextended members are evaluated once more below.
    DependentKeypoint withOwn = members;
    withOwn.addOrSetPoint("", DataType::Keypoint, "c", 0, 1);
    // The empty identifier now means the collection, so its own keypoint joins those of L1 and L2:
    // (1, 0, 0) + (3, 0, 0) + (0, 3, 0), divided by the weight sum 3.
    expectNear(withOwn.evaluate(collection), Eigen::Vector3d(4, 3, 0) / 3);

    ScopedLogCapture capture;
    const DependentKeypoint absent = keypointOf({{"Spleen", DataType::Keypoint, "k", 0, 1}});
    EXPECT_FALSE(absent.evaluate(collection).has_value());
    // A member is no collection: it resolves only itself.
    EXPECT_FALSE(members.evaluate(*l2).has_value());
    // The messages come in call order. L2 could resolve the reference to itself, but L1 sorts
    // before it and its failure ends the evaluation, so only L1 is named.
    EXPECT_EQ(keypointMessages(capture), (Strings{error("evaluate(): No anatomical structure 'Spleen' in 'GenericASC'."),
                                                  error("evaluate(): No anatomical structure 'L1' in 'L2'.")}));
}

TEST(DependentKeypointEditTest, PointsAreAddedOverwrittenAndRemovedLevelByLevel)
{
    DependentKeypoint keypoint;
    keypoint.addOrSetPoint("L1", DataType::Mesh, "m", 4, 0.5);
    // A weight is found only if identifier, kind, key and id all match. The three lookups below
    // each change one of them and must give an empty optional, not a weight of 0.
    EXPECT_EQ(keypoint.pointWeight("L1", DataType::Mesh, "m", 4), 0.5);
    EXPECT_EQ(keypoint.pointWeight("L1", DataType::Mesh, "m", 5), std::nullopt);
    EXPECT_EQ(keypoint.pointWeight("L1", DataType::PointCloud, "m", 4), std::nullopt);
    EXPECT_EQ(keypoint.pointWeight("L2", DataType::Mesh, "m", 4), std::nullopt);
    // The same four parts address the same point, so -2 replaces 0.5 instead of being added to it.
    keypoint.addOrSetPoint("L1", DataType::Mesh, "m", 4, -2);
    EXPECT_EQ(keypoint.pointWeight("L1", DataType::Mesh, "m", 4), -2);

    keypoint.addOrSetPoint("L1", DataType::Keypoint, "k", 0, 1);
    keypoint.removePoint("L1", DataType::Mesh, "m", 9);    // absent id: nothing
    keypoint.removePoint("L9", DataType::Mesh, "m", 4);    // absent identifier: nothing
    // Two references remain, mesh "m" and keypoint "k", which shows that the two removals above
    // matched nothing.
    EXPECT_EQ(keypoint.map().at("L1").size(), 2u);

    // The only point of a mesh reference takes the reference with it.
    keypoint.removePoint("L1", DataType::Mesh, "m", 4);
    EXPECT_EQ(keypoint.map().at("L1").size(), 1u);
    // A keypoint reference goes whatever the id; the identifier, now empty, goes too.
    keypoint.removePoint("L1", DataType::Keypoint, "k", 123);
    EXPECT_TRUE(keypoint.map().empty());

    keypoint.addOrSetPoint("L1", DataType::Mesh, "m", 1, 1);
    keypoint.setOffset(Eigen::Vector3d(1, 2, 3));
    // Resets the offset as well as the references, so the keypoint ends up like a newly
    // constructed one.
    keypoint.clear();
    EXPECT_TRUE(keypoint.map().empty());
    EXPECT_EQ(keypoint.offset(), Eigen::Vector3d::Zero());
}

namespace
{
// References of three structures: "" with a mesh reference of two points, "Liver" with a
// keypoint, "Spleen" with a point cloud and a reference of a kind this version does not know.
DependentKeypoint sample()
{
    // Already listed in the order in which it is written. The weights 0.1 and 1e-3 have no exact
    // binary form, so a tree that rounded numbers would fail the exact comparison after reading
    // back.
    return keypointOf({{"", DataType::Mesh, "surface", 0, 1},
                       {"", DataType::Mesh, "surface", 2, -0.25},
                       {"Liver", DataType::Keypoint, "tip", 0, 0.1},
                       {"Spleen", DataType::PointCloud, "c", 5, 1e-3},
                       {"Spleen", DataType(3), "future", 1, 2}},
                      Eigen::Vector3d(0.5, -1, 1e6));
}

Properties treeOf(const DependentKeypoint& keypoint)
{
    Properties tree;
    keypoint.configuration(&tree);
    return tree;
}

template <class T>
T read(const Properties& tree, const std::string& name)
{
    T value{};
    // Non-fatal, because a function that returns a value cannot use the ASSERT macros. The name is
    // printed to show which parameter could not be read.
    EXPECT_TRUE(tree.param(name, value)) << name;
    return value;
}
}    // namespace

TEST(DependentKeypointPropertiesTest, WritesTheLayoutTheContainerFileStores)
{
    const Properties tree = treeOf(sample());
    EXPECT_EQ(read<int>(tree, "nAnatStructs"), 3);
    EXPECT_EQ(read<std::string>(tree, "anatStruct0/id"), "");
    EXPECT_EQ(read<int>(tree, "anatStruct0/nData"), 1);
    // Kinds are stored as numbers: 0 for a mesh, 1 for a point cloud, 2 for a keypoint.
    // Renumbering the enum would change the meaning of stored trees.
    EXPECT_EQ(read<int>(tree, "anatStruct0/data0/type"), 0);
    EXPECT_EQ(read<std::string>(tree, "anatStruct0/data0/key"), "surface");
    // The points of one reference become two parallel lists: id 0 has weight 1 and id 2 has weight
    // -0.25. Reading relies on equal lengths.
    EXPECT_EQ(read<std::vector<int>>(tree, "anatStruct0/data0/pointIds"), (std::vector<int>{0, 2}));
    EXPECT_EQ(read<std::vector<double>>(tree, "anatStruct0/data0/weights"), (std::vector<double>{1, -0.25}));
    EXPECT_EQ(read<std::string>(tree, "anatStruct1/id"), "Liver");
    EXPECT_EQ(read<int>(tree, "anatStruct1/data0/type"), 2);
    EXPECT_EQ(read<std::string>(tree, "anatStruct2/id"), "Spleen");
    EXPECT_EQ(read<int>(tree, "anatStruct2/nData"), 2);
    EXPECT_EQ(read<int>(tree, "anatStruct2/data0/type"), 1);
    // The unknown kind is written back with its number, so loading and saving does not lose such a
    // reference.
    EXPECT_EQ(read<int>(tree, "anatStruct2/data1/type"), 3);
    EXPECT_EQ(read<Eigen::Vector3d>(tree, "offset"), Eigen::Vector3d(0.5, -1, 1e6));

    // Writing again into the same tree leaves one sub-tree of each name.
    Properties again = tree;
    // Goes from three structures to none and back to three. Sub-trees appended next to old ones of
    // the same name would make the final comparison fail.
    DependentKeypoint().configuration(&again);
    EXPECT_EQ(read<int>(again, "nAnatStructs"), 0);
    sample().configuration(&again);
    EXPECT_EQ(again, tree);
}

TEST(DependentKeypointPropertiesTest, ReadingBackReproducesTheContentsAndIsIdempotent)
{
    const Properties tree = treeOf(sample());
    DependentKeypoint copy;
    copy.configure(&tree);
    expectSameContents(copy, sample());
    // Reading sets weights rather than summing them, so a second pass over the same tree changes
    // nothing.
    copy.configure(&tree);
    expectSameContents(copy, sample());
}

TEST(DependentKeypointPropertiesTest, ReadingMergesReferencesAndReplacesTheOffset)
{
    // "Other" does not occur in the tree and must survive. The weight 9 belongs to a point that
    // the tree also holds, so the tree's weight 1 must replace it.
    DependentKeypoint keypoint = keypointOf({{"Other", DataType::Mesh, "m", 1, 2}, {"", DataType::Mesh, "surface", 0, 9}},
                                            Eigen::Vector3d(7, 8, 9));
    Properties tree = treeOf(keypointOf({{"", DataType::Mesh, "surface", 0, 1}, {"", DataType::Mesh, "surface", 2, -0.25}}));
    // A missing offset is read as zero and not as an error: the old (7, 8, 9) must not remain,
    // unlike the old references.
    tree.removeParam("offset");
    keypoint.configure(&tree);
    expectSameContents(keypoint, keypointOf({{"Other", DataType::Mesh, "m", 1, 2},
                                             {"", DataType::Mesh, "surface", 0, 1},
                                             {"", DataType::Mesh, "surface", 2, -0.25}}));

    Properties offsetOnly;
    // The count is required even when it is 0; a tree without it is rejected as malformed.
    offsetOnly.setParam("nAnatStructs", 0);
    offsetOnly.setParam("offset", Eigen::Vector3d(1, 2, 3));
    DependentKeypoint fresh;
    fresh.configure(&offsetOnly);
    EXPECT_TRUE(fresh.map().empty());
    EXPECT_EQ(fresh.offset(), Eigen::Vector3d(1, 2, 3));
}

TEST(DependentKeypointPropertiesTest, AStructureWithoutReferencesIsKeptWrittenAndResolved)
{
    // Built by hand, because editing cannot produce this state: adding a point always creates a
    // reference, and removing the last one removes the identifier too.
    Properties tree;
    tree.setParam("nAnatStructs", 1);
    tree.setParam("anatStruct0/id", "L3");
    tree.setParam("anatStruct0/nData", 0);
    tree.setParam("offset", Eigen::Vector3d(1, 0, 0));
    DependentKeypoint keypoint;
    keypoint.configure(&tree);
    ASSERT_EQ(keypoint.map().size(), 1u);
    EXPECT_TRUE(keypoint.map().at("L3").empty());
    EXPECT_EQ(read<int>(treeOf(keypoint), "anatStruct0/nData"), 0);

    GenericASC collection;
    {
        ScopedLogCapture capture;
        // There is no point to fetch, yet the identifier still has to resolve, so a missing
        // structure fails the evaluation.
        EXPECT_FALSE(keypoint.evaluate(collection).has_value());
        EXPECT_EQ(keypointMessages(capture), Strings{error("evaluate(): No anatomical structure 'L3' in 'GenericASC'.")});
    }
    addGeneric(collection, "L3");
    // Without references the weight sum is 0 and nothing is divided. What remains is the offset,
    // unchanged because the collection has not been moved or turned.
    expectNear(keypoint.evaluate(collection), Eigen::Vector3d(1, 0, 0));
}

TEST(DependentKeypointPropertiesTest, AMalformedTreeIsReportedAndChangesNothing)
{
    struct Case
    {
        const char* problem;
        std::function<void(Properties&)> spoil;
    };
    // Each entry damages one place in an otherwise valid tree and gives the end of the expected
    // message. The count 4 asks for 'anatStruct3' although the sample numbers its structures 0 to
    // 2. An offset of the wrong size is an error, while a missing one is not.
    const std::vector<Case> cases = {
        {"no int \"nAnatStructs\"", [](Properties& t) { t.removeParam("nAnatStructs"); }},
        {"no sub-tree 'anatStruct3'", [](Properties& t) { t.setParam("nAnatStructs", 4); }},
        {"'anatStruct1' has no string \"id\"", [](Properties& t) { t.removeParam("anatStruct1/id"); }},
        {"'anatStruct0' has no int \"nData\"", [](Properties& t) { t.setParam("anatStruct0/nData", "one"); }},
        {"no sub-tree 'anatStruct0/data1'", [](Properties& t) { t.setParam("anatStruct0/nData", 2); }},
        {"'anatStruct2/data1' has no int \"type\"", [](Properties& t) { t.removeParam("anatStruct2/data1/type"); }},
        {"'anatStruct2/data0' has no string \"key\"", [](Properties& t) { t.removeParam("anatStruct2/data0/key"); }},
        {"'anatStruct0/data0' has no int list \"pointIds\"", [](Properties& t) { t.setParam("anatStruct0/data0/pointIds", "0 x"); }},
        {"'anatStruct0/data0' has no number list \"weights\"", [](Properties& t) { t.removeParam("anatStruct0/data0/weights"); }},
        {"'anatStruct0/data0' has 2 point ids but 1 weights", [](Properties& t) { t.setParam("anatStruct0/data0/weights", std::vector<double>{1}); }},
        {"\"offset\" is no 3-vector", [](Properties& t) { t.setParam("offset", Eigen::Vector2d(1, 2)); }},
    };
    // Shares neither identifier nor offset with the sample, so anything taken over from the intact
    // parts of a damaged tree would show in the comparison.
    const DependentKeypoint held = keypointOf({{"Other", DataType::Mesh, "m", 1, 2}}, Eigen::Vector3d(7, 8, 9));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.problem);
        // Rebuilt for every case, so that the damage does not add up.
        Properties tree = treeOf(sample());
        test.spoil(tree);
        DependentKeypoint keypoint = held;
        ScopedLogCapture capture;
        keypoint.configure(&tree);
        expectSameContents(keypoint, held);
        EXPECT_EQ(keypointMessages(capture),
                  Strings{error(std::string("configure(): Malformed dependent keypoint, nothing changed: ") + test.problem + ".")});
    }

    // No tree is nothing to read, not a malformed one.
    DependentKeypoint keypoint = held;
    ScopedLogCapture capture;
    // A null tree leaves both references and offset alone and logs nothing, whereas an existing
    // tree without a count is reported.
    keypoint.configure(nullptr);
    expectSameContents(keypoint, held);
    EXPECT_EQ(keypointMessages(capture), Strings{});
}
