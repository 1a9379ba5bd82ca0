/*
 * Checks getObjectAsVector, appendObject and setObjectFromVector, which read an object stored in a
 * GenericAnatomicalStructure as world points and write such points back. The kinds that hold
 * points are described once in kindCases(). The tests that loop over that table store an object,
 * read it, write a list back and compare either the world points or the points held inside. The
 * other tests build a structure of their own for rules that differ by kind: how many points a
 * write accepts, which kinds give nothing, and which signals a write sends.
 */
#include "model/StructureObjectPoints.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/support/ScaledIso3Expectations.h"
#include "tests/support/PointExpectations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <functional>
#include <limits>
#include <memory>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;
using RivizedPlugin::ContentType;
using Points = std::vector<Eigen::Vector3d>;
using Revududu::Testing::expectPointsNear;

namespace
{
// The four points do not lie in one plane, so where they land fixes a rigid pose completely. The
// counts 4 and 6 expected in the appending test depend on the size of this list.
const Points local = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {3, 4, 5.5}};

// Builds a rigid matrix from local to world: a turn about the direction (1, 2, 3) in the upper
// left block and the translation in the last column. The last row keeps (0, 0, 0, 1) from the
// identity.
Eigen::Matrix4d turnedPose(double angle, const Eigen::Vector3d& translation)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Testing::rotationAbout({1, 2, 3}, angle);
    m.topRightCorner<3, 1>() = translation;
    return m;
}

// Multiplies with w = 1 and drops w without dividing, which is right for matrices whose last row
// is (0, 0, 0, 1). Under the translation (5, -7, 2), the point (10, 0, 0) becomes (15, -7, 2).
Points mapped(const Eigen::Matrix4d& m, const Points& points)
{
    Points out;
    for (const Eigen::Vector3d& p : points)
        out.push_back((m * p.homogeneous()).head<3>());
    return out;
}

// One stored object of each kind with points: how to store it under "obj", the world points
// expected back, and its local points as the object holds them after a write.
struct KindCase
{
    const char* name;
    ContentType type;
    std::function<void(GenericAnatomicalStructure&)> store;
    // In the order of the stored points, since the comparison goes by position in the list.
    Points world;
    // Reads the points without applying the object's matrix, so a test sees what a write did to
    // the object itself.
    std::function<Points(const GenericAnatomicalStructure&)> held;
};

// The storing functions run after this function has returned, so those that need a matrix capture
// it by value. They build a new object on each call and can therefore be used for several
// structures.
std::vector<KindCase> kindCases()
{
    // The angle 0 leaves the rotation block an identity, so this pose moves points without turning
    // them.
    const Eigen::Matrix4d shift = turnedPose(0.0, {5, -7, 2});
    const Eigen::Matrix4d turn = turnedPose(0.9, {-3, 8, 1});
    return {
        {"mesh under a translation", ContentType::Meshes,
         [=](GenericAnatomicalStructure& s) {
             auto mesh = std::make_unique<Mesh>();
             for (const Eigen::Vector3d& p : local)
                 mesh->addVertex(p);
             // The matrix has to be set before the move below, which leaves the local pointer
             // null.
             mesh->setMatrixToWorld(shift);
             s.meshes().set("obj", std::move(mesh));
         },
         mapped(shift, local),
         [](const GenericAnatomicalStructure& s) {
             Points held;
             for (int i = 0; i < s.meshes()["obj"].value()->numberOfVertices(); ++i)
                 held.push_back(s.meshes()["obj"].value()->vertex(i));
             return held;
         }},
        {"point cloud under a rotation and translation", ContentType::PointClouds,
         [=](GenericAnatomicalStructure& s) {
             auto cloud = std::make_unique<PointCloud>(local);
             cloud->setMatrixToWorld(turn);
             s.pointClouds().set("obj", std::move(cloud));
         },
         mapped(turn, local), [](const GenericAnatomicalStructure& s) { return s.pointClouds()["obj"].value()->points(); }},
        {"graph under a rotation and translation", ContentType::Graphs,
         [=](GenericAnatomicalStructure& s) {
             auto graph = std::make_unique<Graph>();
             for (const Eigen::Vector3d& p : local)
                 graph->addNode({p, 1.0, {}, {}});
             graph->setMatrixToWorld(turn);
             s.graphs().set("obj", std::move(graph));
         },
         mapped(turn, local),
         [](const GenericAnatomicalStructure& s) {
             Points held;
             // Positions are copied out in the order in which the graph visits its nodes; the
             // comparison expects this to be the order of adding.
             s.graphs()["obj"].value()->forEachNode([&](int, const Graph::NodeInfo& n) { held.push_back(n.position); });
             return held;
         }},
        {"spline as stored", ContentType::Splines,
         [](GenericAnatomicalStructure& s) { s.splines().set("obj", std::make_unique<Spline>(local)); }, local,
         [](const GenericAnatomicalStructure& s) { return s.splines()["obj"].value()->getPoints(); }},
        {"keypoint as stored", ContentType::Keypoints,
         [](GenericAnatomicalStructure& s) { s.keypoints()["obj"] = local[3]; }, {local[3]},
         [](const GenericAnatomicalStructure& s) { return Points{s.keypoints()["obj"].value()}; }},
    };
}
}    // namespace

// A read applies the object's matrix and a write has to undo it. For the translated mesh, the
// local origin is read as (5, -7, 2), and writing that point back must leave the origin in the
// mesh again. The spline and the keypoint have no matrix here, so their world points equal the
// stored ones.
TEST(StructureObjectPointsTest, ObjectsReadAsWorldPointsAndWriteBackUnchanged)
{
    for (const KindCase& c : kindCases())
    {
        SCOPED_TRACE(c.name);
        GenericAnatomicalStructure structure("s");
        c.store(structure);
        // Taken before the write, as the reference for what the object must still hold afterwards.
        const Points before = c.held(structure);

        const Points world = getObjectAsVector(structure, "obj", c.type);
        expectPointsNear(world, c.world, 1e-12);

        setObjectFromVector(structure, "obj", c.type, world);
        expectPointsNear(c.held(structure), before, 1e-12);
    }
}

// Moves what was read by a rigid motion and expects the next read to return the moved points.
// Comparing in world space leaves open whether a write changes the points or the matrix. For the
// translated mesh, the first point (5, -7, 2) turns to about (6.85, -5.21, 2) and is then shifted
// to about (7.85, -3.21, 5).
TEST(StructureObjectPointsTest, MovedPointsMoveTheObject)
{
    for (const KindCase& c : kindCases())
    {
        SCOPED_TRACE(c.name);
        GenericAnatomicalStructure structure("s");
        c.store(structure);
        Points moved = getObjectAsVector(structure, "obj", c.type);
        for (Eigen::Vector3d& p : moved)
            p = Testing::rotationAbout({0, 0, 1}, 0.3) * p + Eigen::Vector3d(1, 2, 3);
        setObjectFromVector(structure, "obj", c.type, moved);
        expectPointsNear(getObjectAsVector(structure, "obj", c.type), moved, 1e-5);
    }
}

// Kinds without points, unknown keys and an entry without an object must answer 0 and leave the
// caller's list alone.
TEST(StructureObjectPointsTest, PlanesDeformationsAndMissingKeysGiveNothing)
{
    GenericAnatomicalStructure structure("s");
    structure.planes()["obj"] = Eigen::Vector4d(0, 0, 1, -2);
    structure.deformations()["obj"] = AnatomicalStructureDeformation(ScaledIso3());
    // No mesh is assigned under this key, so a read must answer 0 without looking inside a mesh.
    structure.meshes()["never filled"];
    // The list starts with one point so that the last check notices both an added point and a
    // cleared list.
    Points points = {{1, 1, 1}};
    for (ContentType type : {ContentType::Planes, ContentType::Deformations, ContentType::Final, ContentType(42)})
        EXPECT_EQ(appendObject(structure, "obj", type, points), 0);
    for (ContentType type : {ContentType::Meshes, ContentType::PointClouds, ContentType::Keypoints,
                             ContentType::Splines, ContentType::Images, ContentType::Graphs})
        EXPECT_EQ(appendObject(structure, "missing", type, points), 0) << RivizedPlugin::toString(type);
    EXPECT_EQ(appendObject(structure, "never filled", ContentType::Meshes, points), 0);
    EXPECT_EQ(points, (Points{{1, 1, 1}}));
}

// The return value counts the points added by that call, not the length of the list: 4 for the
// curve and 1 for the tip, which with the first point makes 6.
TEST(StructureObjectPointsTest, AppendingKeepsEarlierPointsInFrontAndCountsOnlyItsOwn)
{
    GenericAnatomicalStructure structure("s");
    structure.splines().set("curve", std::make_unique<Spline>(local));
    structure.keypoints()["tip"] = Eigen::Vector3d(9, 9, 9);
    Points points = {{-1, -1, -1}};
    EXPECT_EQ(appendObject(structure, "curve", ContentType::Splines, points), 4);
    EXPECT_EQ(appendObject(structure, "tip", ContentType::Keypoints, points), 1);
    // Stops the test on a wrong size, because the index and back() below need the elements to
    // exist.
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points.front(), Eigen::Vector3d(-1, -1, -1));
    EXPECT_EQ(points[1], local[0]);
    EXPECT_EQ(points.back(), Eigen::Vector3d(9, 9, 9));
}

TEST(StructureObjectPointsTest, ImageSetsGiveASampleOfTheirCurrentImage)
{
    ImageDescriptor d(PixelType::UnsignedByte, {20, 10, 10}, 1);
    auto labelled = std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()));
    // The count 2000 is 20 * 10 * 10 voxels of one channel and must follow the descriptor if its
    // size changes.
    std::fill_n(static_cast<TypedImage<unsigned char>*>(labelled->mem())->pointer(), 2000, 1);
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity())));
    set->add(labelled);
    // Index 1 is the labelled image. The set's first image is not filled here, so the sample has
    // to come from the one in focus.
    set->setFocus(1);
    GenericAnatomicalStructure structure("s");
    structure.images().set("label", std::move(set));

    Points points = {{0, 0, 0}};
    // The 2000 labelled voxels count as 2 ml, which gives 2 sample points behind the one already
    // in the list.
    EXPECT_EQ(appendObject(structure, "label", ContentType::Images, points), 2) << "2 ml of label, 1 point per ml";
    EXPECT_EQ(points.size(), 3u);
    setObjectFromVector(structure, "label", ContentType::Images, {});
    EXPECT_EQ(getObjectAsVector(structure, "label", ContentType::Images).size(), 2u) << "images are never written";
}

// A keypoint is a single position, so a list of two and an empty list are both ignored instead of
// using the first point or clearing the entry.
TEST(StructureObjectPointsTest, KeypointsTakeExactlyOnePointAndRefuseNaN)
{
    GenericAnatomicalStructure structure("s");
    structure.keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    setObjectFromVector(structure, "tip", ContentType::Keypoints, {{4, 5, 6}, {7, 8, 9}});
    setObjectFromVector(structure, "tip", ContentType::Keypoints, {});
    EXPECT_EQ(structure.keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));

    // Capturing starts after the two ignored writes, so the single error expected below belongs to
    // the NaN write.
    ScopedLogCapture log;
    // One NaN coordinate is enough for a refusal. The point count is right here, so the write
    // reaches the store, whose own check logs the error and keeps the old value.
    setObjectFromVector(structure, "tip", ContentType::Keypoints,
                        {{std::numeric_limits<double>::quiet_NaN(), 0, 0}});
    EXPECT_EQ(structure.keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));
    ASSERT_EQ(log.messages(Log::Error).size(), 1u);
    EXPECT_EQ(log.messages(Log::Error)[0].text, "Attempted to insert invalid entry (nullptr/NaN) into KeyValueStore!");

    setObjectFromVector(structure, "missing", ContentType::Keypoints, {{1, 1, 1}});
    EXPECT_FALSE(structure.keypoints().has("missing")) << "no entry is created";
}

// Meshes, point clouds and graphs accept a write only with as many points as they hold, here 4.
// Lists of 5 and of 3 points must change nothing.
TEST(StructureObjectPointsTest, ObjectsOfOtherPointCountsStayUnchanged)
{
    for (const KindCase& c : kindCases())
    {
        // Splines accept other counts and keypoints hold one point; both have tests of their own.
        if (c.type == ContentType::Splines || c.type == ContentType::Keypoints)
            continue;
        SCOPED_TRACE(c.name);
        GenericAnatomicalStructure structure("s");
        c.store(structure);
        const Points before = c.held(structure);
        Points tooMany = getObjectAsVector(structure, "obj", c.type);
        tooMany.push_back({100, 100, 100});
        setObjectFromVector(structure, "obj", c.type, tooMany);
        // Compared exactly, since a refused write must not even cause rounding differences.
        EXPECT_EQ(c.held(structure), before);
        // Cuts the list from 5 to 3 points, dropping the added point and the last one of the
        // object.
        tooMany.resize(before.size() - 1);
        setObjectFromVector(structure, "obj", c.type, tooMany);
        EXPECT_EQ(c.held(structure), before);
    }
}

// A write may shorten a spline from 4 points to 2. It replaces the points but keeps the closed
// flag, and listeners of the store hear of it once.
TEST(StructureObjectPointsTest, SplinesAreReplacedWithAnyNumberOfPointsAndStayClosed)
{
    GenericAnatomicalStructure structure("s");
    structure.splines().set("loop", std::make_unique<Spline>(local, true));
    int modified = 0;
    // Connected after the spline was stored, so storing it does not count as a modification.
    structure.splines().entryModified.connect(
        [&](const std::string&, const Spline&, KeyValueStore<std::unique_ptr<Spline>>::Entry&) { ++modified; });
    setObjectFromVector(structure, "loop", ContentType::Splines, {{1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(structure.splines()["loop"].value()->getPoints(), (Points{{1, 0, 0}, {2, 0, 0}}));
    EXPECT_TRUE(structure.splines()["loop"].value()->isClosed());
}

TEST(StructureObjectPointsTest, MeshesAreWrittenInOneUpdate)
{
    GenericAnatomicalStructure structure("s");
    auto mesh = std::make_unique<Mesh>();
    for (const Eigen::Vector3d& p : local)
        mesh->addVertex(p);
    int changes = 0;
    // Connected after the vertices were added, so those changes are not counted. Moving the
    // pointer into the structure keeps the same mesh object and with it this connection.
    mesh->signalDataChanged.connect([&] { ++changes; });
    structure.meshes().set("m", std::move(mesh));
    // Putting the four vertices on one spot cannot be done by a rigid motion, so the vertices
    // themselves must change, yet with one signal and not four.
    setObjectFromVector(structure, "m", ContentType::Meshes, Points(local.size(), Eigen::Vector3d(1, 1, 1)));
    EXPECT_EQ(changes, 1);
}
