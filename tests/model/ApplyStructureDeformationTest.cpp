/*
 * Checks how a similarity is applied to a deformation, to a whole structure, and to image sets and
 * sampling grids. The deformation tests re-express a source in a moved frame and compare both
 * sides at probe points, so they test the mapping and not the way it is stored. The structure
 * tests start from fullStructure(), which holds one or more objects of each kind, and apply the
 * product of an extra similarity and the deformation's global part to it, either in place or into
 * another structure. The last tests call applyScaledIso3 directly, with its refusals, its change
 * signal and its two ways of moving a grid.
 */
#include "model/ApplyStructureDeformation.h"

#include "model/ApplyScaledIso3.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/StructureObjectPoints.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/SignalBlocker.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::expectSameMapping;
using Revududu::Testing::probePoints;
using Revududu::Testing::rotationAbout;

namespace
{
// The arguments are centre, rotation, translation and scale, in that order. The centre is
// optional: a transform without one only translates, whatever its rotation and scale say.
const ScaledIso3 pointwiseLinear({0, 1, 0}, rotationAbout({1, 0, 0}, 0.7), {0.5, 0, -1}, 0.8);
const std::vector<Eigen::Vector3d> displacements = {{0.1, 0, 0}, {0, 0.2, 0}, {0, 0, -0.3}};
const Eigen::Vector3d keypoint(2, -1, 4);
const Eigen::Vector3d keypointShift(0.5, 0.25, -1);

// Puts the same pointwise part under "object" into all four maps, so that one loop in
// expectReexpressed can check them alike. The dense part stays unset, and tests that need one add
// it.
AnatomicalStructureDeformation deformation(const ScaledIso3& global)
{
    AnatomicalStructureDeformation d(global);
    // The list holds pointers so that the loop fills the members of d and not copies of them.
    for (auto* parts : {&d.meshDeformations, &d.pointCloudDeformations, &d.graphDeformations, &d.splineDeformations})
        parts->emplace("object", AnatomicalStructurePointwiseDeformation(pointwiseLinear, displacements));
    d.keypointDisplacements["keypoint"] = {keypoint, keypointShift};
    return d;
}

// The extra similarities the re-expression is tried with: the frame X it builds is
// transform * frameDeformation.globalPart.
struct Frame
{
    const char* name;
    ScaledIso3 transform;
    ScaledIso3 frameGlobal;
};

std::vector<Frame> frames()
{
    ScaledIso3 shift;
    shift.translation = {3, 0, -2};
    return {
        {"identity", ScaledIso3(), ScaledIso3()},
        {"pure translation", shift, ScaledIso3()},
        {"similarity after a translation", ScaledIso3({1, 1, 1}, rotationAbout({0, 0, 1}, 0.6), {2, 0, 1}, 1.5),
         shift},
        {"similarity after a similarity", ScaledIso3({0, 0, 0}, rotationAbout({1, 1, 0}, -0.4), {0, 5, 0}, 2.0),
         ScaledIso3({4, 0, 0}, rotationAbout({0, 1, 0}, 1.2), {0, 0, 3}, 0.5)},
    };
}

// With X as the frame change, the result must equal X after the original after the inverse of X.
// Testing out(X(p)) against X(original(p)) states the same without inverting X.
void expectReexpressed(const AnatomicalStructureDeformation& out, const AnatomicalStructureDeformation& original,
                       const ScaledIso3& x)
{
    // The result carries X(p) to X(original(p)), for the global part and each linear part.
    for (const Eigen::Vector3d& p : probePoints())
        EXPECT_LT((out.globalPart * (x * p) - x * (original.globalPart * p)).norm(), 1e-8);
    // Displacements are vectors, so they take the scale and rotation of X but not its translation.
    // When X has no centre it merely shifts points, and the vectors must come out unchanged.
    const Eigen::Matrix3d linear = x.center ? Eigen::Matrix3d(x.scale * x.rotation) : Eigen::Matrix3d::Identity();
    for (const auto* parts : {&out.meshDeformations, &out.pointCloudDeformations, &out.graphDeformations,
                              &out.splineDeformations})
    {
        // A size of exactly one also proves that an entry the output held before, such as "stale",
        // has been removed.
        ASSERT_EQ(parts->size(), 1u);
        const AnatomicalStructurePointwiseDeformation& part = parts->at("object");
        for (const Eigen::Vector3d& p : probePoints())
            EXPECT_LT((part.linearPart * (x * p) - x * (pointwiseLinear * p)).norm(), 1e-8);
        ASSERT_TRUE(part.displacements);
        ASSERT_EQ(part.displacements->size(), displacements.size());
        for (std::size_t i = 0; i < displacements.size(); ++i)
            EXPECT_LT(((*part.displacements)[i] - linear * displacements[i]).norm(), 1e-12);
    }
    ASSERT_EQ(out.keypointDisplacements.size(), 1u);
    // The keypoint and its displaced end point must both map by X. For the pure translation (3, 0,
    // -2), the position (2, -1, 4) becomes (5, -1, 2) and the end (2.5, -0.75, 3) becomes (5.5,
    // -0.75, 1), so the shift stays (0.5, 0.25, -1).
    const auto& [position, shift] = out.keypointDisplacements.at("keypoint");
    EXPECT_LT((position - x * keypoint).norm(), 1e-9);
    EXPECT_LT((position + shift - x * Eigen::Vector3d(keypoint + keypointShift)).norm(), 1e-9);
}
}    // namespace

TEST(ApplyStructureDeformationTest, ReexpressesTheDeformationInTheMovedFrame)
{
    const AnatomicalStructureDeformation source =
        deformation(ScaledIso3({1, 0, 2}, rotationAbout({0, 0, 1}, 0.25), {0, -1, 0}, 1.1));
    for (const Frame& f : frames())
    {
        SCOPED_TRACE(f.name);
        const AnatomicalStructureDeformation frameDeformation(f.frameGlobal);
        // The frame's global part acts first and the transform second; swapping them gives another
        // X as soon as both are more than translations.
        const ScaledIso3 x = f.transform * f.frameGlobal;

        // Into another deformation, which brings stale parts of its own, a dense part and a
        // global part that must not matter.
        AnatomicalStructureDeformation out(ScaledIso3({9, 9, 9}, rotationAbout({1, 0, 0}, 2.0), {7, 7, 7}, 4.0));
        out.meshDeformations.emplace("stale", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d::Zero()));
        out.keypointDisplacements["stale"] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
        // The dense part is recognisable by its translation (1, 2, 3), which is read back after
        // the call to show that the output keeps its own dense part.
        out.denseDeformation.emplace(ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {1, 2, 3}, 1.0));
        EXPECT_TRUE(applyDeformation(source, f.transform, frameDeformation, out));
        expectReexpressed(out, source, x);
        ASSERT_TRUE(out.denseDeformation);
        EXPECT_EQ(out.denseDeformation->globalPart.translation, Eigen::Vector3d(1, 2, 3));

        // In place.
        AnatomicalStructureDeformation inPlace = source.clone();
        EXPECT_TRUE(applyDeformation(inPlace, f.transform, frameDeformation, inPlace));
        expectReexpressed(inPlace, source, x);
    }
}

TEST(ApplyStructureDeformationTest, TheIdentityFrameChangesNothing)
{
    const AnatomicalStructureDeformation source =
        deformation(ScaledIso3({1, 0, 2}, rotationAbout({0, 0, 1}, 0.25), {0, -1, 0}, 1.1));
    AnatomicalStructureDeformation out{ScaledIso3()};
    // With X equal to the identity, the displacements and keypoints are compared exactly, while
    // the similarities get a tolerance of 1e-12.
    applyDeformation(source, ScaledIso3(), AnatomicalStructureDeformation(ScaledIso3()), out);
    expectSameFields(out.globalPart, source.globalPart, 1e-12);
    expectSameFields(out.meshDeformations.at("object").linearPart, pointwiseLinear, 1e-12);
    EXPECT_EQ(out.meshDeformations.at("object").displacements, displacements);
    EXPECT_EQ(out.keypointDisplacements, source.keypointDisplacements);
    EXPECT_FALSE(out.denseDeformation);
}

TEST(ApplyStructureDeformationTest, OnlyTheGlobalPartOfTheFrameDeformationIsRead)
{
    const AnatomicalStructureDeformation source = deformation(ScaledIso3());
    const ScaledIso3 frameGlobal({0, 0, 1}, rotationAbout({0, 1, 0}, 0.3), {1, 0, 0}, 2.0);
    AnatomicalStructureDeformation plain(frameGlobal);
    // Has the same global part as plain, plus pointwise parts, a displaced keypoint and a dense
    // part. If any of these were read, the two results would differ.
    AnatomicalStructureDeformation busy = deformation(frameGlobal);
    busy.denseDeformation.emplace(ScaledIso3());

    AnatomicalStructureDeformation fromPlain{ScaledIso3()};
    AnatomicalStructureDeformation fromBusy{ScaledIso3()};
    applyDeformation(source, ScaledIso3(), plain, fromPlain);
    applyDeformation(source, ScaledIso3(), busy, fromBusy);
    // A tolerance of zero is possible because both calls must run the same arithmetic on the same
    // numbers.
    expectSameFields(fromBusy.globalPart, fromPlain.globalPart, 0.0);
    EXPECT_EQ(fromBusy.keypointDisplacements, fromPlain.keypointDisplacements);
    EXPECT_FALSE(fromBusy.denseDeformation);
}

namespace
{
using Points = std::vector<Eigen::Vector3d>;

// Rotation, translation, an off-origin centre and a scale other than 1 are all present, so leaving
// one out changes the result.
const ScaledIso3 move({1, 0, 0}, rotationAbout({0, 1, 1}, 0.5), {2, -3, 4}, 1.5);

std::unique_ptr<Mesh> triangleMesh()
{
    auto mesh = std::make_unique<Mesh>();
    mesh->addVertex({0, 0, 0});
    mesh->addVertex({4, 0, 0});
    mesh->addVertex({0, 4, 0});
    mesh->addFace({0, 1, 2});
    return mesh;
}

// A structure holding one object of every kind.
std::unique_ptr<GenericAnatomicalStructure> fullStructure()
{
    auto s = std::make_unique<GenericAnatomicalStructure>("s");
    // The matrix is set before any object is added, so the coordinates given below are world
    // coordinates under this matrix.
    s->setMatrixToWorld(Testing::translation(1, 2, 3), false);
    s->keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    s->keypoints()["base"] = Eigen::Vector3d(-1, 0, 5);
    // The plane is a normal followed by an offset: z - 2 = 0, so the points with z = 2 lie on it.
    s->planes()["mid"] = Eigen::Vector4d(0, 0, 1, -2);
    s->splines().set("curve", std::make_unique<Spline>(Points{{0, 0, 0}, {1, 1, 1}, {2, 0, 0}}));
    s->meshes().set("body", triangleMesh());
    s->pointClouds().set("cloud", std::make_unique<PointCloud>(Points{{1, 0, 0}, {0, 1, 0}}));
    auto graph = std::make_unique<Graph>();
    graph->addNode({{0, 0, 0}, 1.0, {}, {}});
    graph->addNode({{0, 0, 7}, 1.0, {}, {}});
    s->graphs().set("tree", std::move(graph));
    // The two keys differ in where "Registration::" stands. An image counts as temporary when its
    // key begins with that text, not when the text merely occurs in it.
    s->images().set("Registration::a", Testing::imageSet("temporary"));
    s->images().set("x.Registration::a", Testing::imageSet("kept"));
    AnatomicalStructureDeformation stored(ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {1, 0, 0}, 1.0));
    // The dense part is there to be lost: a stored deformation is written to the target without
    // it.
    stored.denseDeformation.emplace(ScaledIso3());
    s->deformations()["earlier"].replace(std::move(stored));
    return s;
}

// Reads the first image of the set, so the key must exist and its set must not be empty.
Eigen::Matrix4d imageMatrix(const AnatomicalStructure& s, const std::string& key)
{
    return s.images()[key].value()->get(0)->matrixToWorld();
}
}    // namespace

TEST(ApplyStructureDeformationTest, TheIdentityInPlaceChangesNoKeypointPlaneOrImage)
{
    const std::unique_ptr<GenericAnatomicalStructure> s = fullStructure();
    const Eigen::Matrix4d image = imageMatrix(*s, "x.Registration::a");
    // The last two arguments say whether missing objects are created in the target and whether
    // temporary images are skipped.
    EXPECT_TRUE(applyDeformation(*s, AnatomicalStructureDeformation(ScaledIso3()), *s, false, false));
    EXPECT_EQ(s->keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(s->planes()["mid"].value(), Eigen::Vector4d(0, 0, 1, -2));
    EXPECT_EQ(imageMatrix(*s, "x.Registration::a"), image);
    EXPECT_EQ(s->matrixToWorld(), Testing::translation(1, 2, 3));
    EXPECT_TRUE(s->meshes()["body"].value()->vertex(1).isApprox(Eigen::Vector3d(4, 0, 0)));
}

TEST(ApplyStructureDeformationTest, EveryKindFollowsTheCombinedSimilarity)
{
    const std::unique_ptr<GenericAnatomicalStructure> source = fullStructure();
    GenericAnatomicalStructure target("t");
    AnatomicalStructureDeformation d(move);
    // The stored position is far from the real keypoint (1, 2, 3), so using it by mistake would be
    // obvious. The displacement gives (1, 2, 4) before the similarity is applied.
    d.keypointDisplacements["tip"] = {Eigen::Vector3d(100, 100, 100), Eigen::Vector3d(0, 0, 1)};
    const ScaledIso3 extra({0, 0, 0}, rotationAbout({1, 0, 0}, -0.2), {0, 1, 0}, 1.0);
    // The deformation's global part acts first and the extra similarity after it.
    const ScaledIso3 a = extra * move;

    EXPECT_TRUE(applyDeformation(*source, extra, d, target, true, true));
    // Keypoints: A(p + d) with the displacement (its stored position unused), else A(p).
    EXPECT_LT((target.keypoints()["tip"].value() - a * Eigen::Vector3d(1, 2, 4)).norm(), 1e-12);
    EXPECT_LT((target.keypoints()["base"].value() - a * Eigen::Vector3d(-1, 0, 5)).norm(), 1e-12);
    // Planes by Nᵀv: a point on the plane maps onto the mapped plane.
    const Eigen::Vector4d plane = target.planes()["mid"].value();
    for (const Eigen::Vector3d& onPlane : {Eigen::Vector3d(0, 0, 2), Eigen::Vector3d(5, -3, 2)})
        EXPECT_NEAR(plane.dot((a * onPlane).homogeneous()), 0.0, 1e-12);
    // Objects: created as copies and moved by A.
    using RivizedPlugin::ContentType;
    // Points are compared index by index, so their order has to survive the copy as well as their
    // number.
    for (const auto& [key, type] : {std::pair{"body", ContentType::Meshes}, std::pair{"cloud", ContentType::PointClouds},
                                    std::pair{"tree", ContentType::Graphs}, std::pair{"curve", ContentType::Splines}})
    {
        const Points before = RivizedPluginUtils::getObjectAsVector(*source, key, type);
        const Points after = RivizedPluginUtils::getObjectAsVector(target, key, type);
        ASSERT_EQ(after.size(), before.size()) << key;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_LT((after[i] - a * before[i]).norm(), 1e-5) << key << i;
    }
    // Images: temporary ones skipped, others created and moved; the structure's matrix follows.
    EXPECT_FALSE(target.images().has("Registration::a"));
    // The similarity is multiplied from the left, because it acts in world coordinates on top of
    // the matrix the image already has.
    EXPECT_TRUE(imageMatrix(target, "x.Registration::a").isApprox(a.toMatrix() * imageMatrix(*source, "x.Registration::a")));
    EXPECT_TRUE(target.matrixToWorld().isApprox(a.toMatrix() * source->matrixToWorld()));
    // Stored deformations come out re-expressed and without their dense part.
    ASSERT_TRUE(target.deformations().has("earlier"));
    EXPECT_FALSE(target.deformations()["earlier"].value().denseDeformation);
}

TEST(ApplyStructureDeformationTest, TemporaryImagesKeepTheirMatricesOnlyWhenAsked)
{
    for (bool skip : {true, false})
    {
        const std::unique_ptr<GenericAnatomicalStructure> s = fullStructure();
        const Eigen::Matrix4d temporary = imageMatrix(*s, "Registration::a");
        const Eigen::Matrix4d kept = imageMatrix(*s, "x.Registration::a");
        applyDeformation(*s, AnatomicalStructureDeformation(move), *s, false, skip);
        // The exact comparison must give the same truth value as the flag: unchanged when
        // temporary images are skipped, moved when they are not. The image whose key only contains
        // the text moves in both runs.
        EXPECT_EQ(imageMatrix(*s, "Registration::a") == temporary, skip);
        EXPECT_FALSE(imageMatrix(*s, "x.Registration::a").isApprox(kept));
    }
}

TEST(ApplyStructureDeformationTest, MissingObjectsAreCreatedOnlyOnRequestWithTheSourceAttributes)
{
    const std::unique_ptr<GenericAnatomicalStructure> source = fullStructure();
    // Gives the source mesh an attribute that can be looked for on the created copy.
    source->meshes()["body"].modify([](Properties& attributes) { attributes.setParam("color", std::string("red")); });
    GenericAnatomicalStructure without("t");
    applyDeformation(*source, AnatomicalStructureDeformation(move), without, false, false);
    EXPECT_FALSE(without.meshes().has("body"));
    EXPECT_FALSE(without.keypoints().has("tip"));
    EXPECT_FALSE(without.deformations().has("earlier"));

    GenericAnatomicalStructure with("t");
    applyDeformation(*source, AnatomicalStructureDeformation(move), with, true, false);
    ASSERT_TRUE(with.meshes().has("body"));
    std::string color;
    EXPECT_TRUE(with.meshes()["body"].attributes().param("color", color));
    EXPECT_EQ(color, "red");
    // triangleMesh() adds no normals itself, yet the created mesh must have them.
    EXPECT_TRUE(with.meshes()["body"].value()->hasVertexNormals());
}

TEST(ApplyStructureDeformationTest, AnObjectOfAnotherPointCountFailsTheApplication)
{
    const std::unique_ptr<GenericAnatomicalStructure> source = fullStructure();
    GenericAnatomicalStructure target("t");
    // Four vertices face the source's three, so no one-to-one assignment of points exists.
    auto bigger = triangleMesh();
    bigger->addVertex({9, 9, 9});
    target.meshes().set("body", std::move(bigger));
    target.keypoints()["tip"] = Eigen::Vector3d::Zero();
    // The mismatch makes the call return false but does not stop it. The mesh keeps its fourth
    // vertex, and the keypoint is still moved.
    EXPECT_FALSE(applyDeformation(*source, AnatomicalStructureDeformation(move), target, false, false));
    EXPECT_EQ(target.meshes()["body"].value()->vertex(3), Eigen::Vector3d(9, 9, 9));
    EXPECT_LT((target.keypoints()["tip"].value() - move * Eigen::Vector3d(1, 2, 3)).norm(), 1e-12)
        << "the other objects are still written";
}

TEST(ApplyStructureDeformationTest, KeypointsWithoutDisplacementKeepTheirLocalCoordinates)
{
    const std::unique_ptr<GenericAnatomicalStructure> source = fullStructure();
    GenericAnatomicalStructure target("t");
    // Creation is switched off in the call below, so the keypoint has to exist beforehand to be
    // written at all.
    target.keypoints()["base"] = Eigen::Vector3d::Zero();
    applyDeformation(*source, AnatomicalStructureDeformation(move), target, false, false);
    // The keypoint and the structure's matrix M both move by the same similarity S, and inverse(S
    // M) S p equals inverse(M) p, so the local coordinates cancel out to the old ones.
    EXPECT_LT((target.keypoints()["base"].local() - source->keypoints()["base"].local()).norm(), 1e-12);
}

TEST(ApplyScaledIso3Test, ImageSetsOfDifferentSizesOrNoImagesAreRefused)
{
    SharedImageSet empty, alsoEmpty;
    // The sizes agree here, 0 and 0, but with no image to move the call still reports failure.
    EXPECT_FALSE(applyScaledIso3(empty, move, alsoEmpty, std::nullopt));

    const std::unique_ptr<SharedImageSet> one = Testing::imageSet("one");
    std::unique_ptr<SharedImageSet> two = Testing::imageSet("two");
    two->add(std::make_shared<SharedImage>(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {2, 2, 2}),
                                                                Eigen::Matrix4d::Identity())));
    const Eigen::Matrix4d before = two->get(0)->matrixToWorld();
    // Capturing starts right before the refused call, so the single error counted below belongs to
    // it.
    ScopedLogCapture log;
    EXPECT_FALSE(applyScaledIso3(*one, move, *two, std::nullopt));
    EXPECT_EQ(two->get(0)->matrixToWorld(), before);
    ASSERT_EQ(log.messages(Log::Error).size(), 1u);
    // The output's size is printed first: two holds 2 images and one holds 1.
    EXPECT_EQ(log.messages(Log::Error)[0].text, "Input and output sizes (2 vs 1) need to match for applyScaledIso3");
    EXPECT_EQ(log.messages(Log::Error)[0].category, "");
}

TEST(ApplyScaledIso3Test, ImagesMoveByTheSimilarityAndAnExtraMatrixAndTheSetAnnounces)
{
    const std::unique_ptr<SharedImageSet> source = Testing::imageSet("source", Testing::translation(5, 0, 0));
    std::unique_ptr<SharedImageSet> target = Testing::imageSet("target");
    int announced = 0;
    target->signalDataChanged.connect([&announced] { ++announced; });
    EXPECT_TRUE(applyScaledIso3(*source, move, *target, std::nullopt));
    EXPECT_TRUE(target->get(0)->matrixToWorld().isApprox(move.toMatrix() * Testing::translation(5, 0, 0)));
    EXPECT_EQ(announced, 1);
    const Eigen::Matrix4d extra = Testing::translation(0, 0, 3);
    EXPECT_TRUE(applyScaledIso3(*source, move, *target, extra));
    // The extra matrix stands to the right of the similarity, so it acts on the image before the
    // similarity does.
    EXPECT_TRUE(target->get(0)->matrixToWorld().isApprox(move.toMatrix() * extra * source->matrix(0) *
                                                         Testing::translation(5, 0, 0)));
    {
        // The blocker lives until the end of this scope. The call inside moves the images
        // silently, and the count stays at the 2 reached by the two successful calls before.
        SignalBlocker blocked(target->signalDataChanged);
        applyScaledIso3(*source, move, *target, std::nullopt);
    }
    EXPECT_EQ(announced, 2);
}

TEST(ApplyScaledIso3Test, GridsTurnTheirAxesOrTakeTheWholeMatrix)
{
    ImageDescriptorWorld grid(ImageDescriptor(PixelType::Float, {4, 4, 4}), Testing::translation(1, 2, 3));
    grid.spacing = {1.0, 2.0, 3.0};
    ImageDescriptorWorld target = grid;
    // With false, the whole similarity goes into the matrix, scale included, and the spacing is
    // left alone.
    EXPECT_TRUE(applyScaledIso3(grid, move, target, false));
    EXPECT_TRUE(target.matrixToWorld.isApprox(move.toMatrix() * grid.matrixToWorld));
    EXPECT_EQ(target.spacing, grid.spacing);

    target = grid;
    // With true, the scale moves from the matrix into the spacing and the axes stay unit vectors.
    // They equal the rotation itself, because the grid starts with unturned axes.
    applyScaledIso3(grid, move, target, true);
    EXPECT_TRUE((target.matrixToWorld.topLeftCorner<3, 3>().isApprox(move.rotation)));
    EXPECT_TRUE((target.matrixToWorld.topRightCorner<3, 1>().isApprox(move * Eigen::Vector3d(1, 2, 3))));
    // The old spacing (1, 2, 3) times the scale 1.5.
    EXPECT_TRUE(target.spacing.isApprox(Eigen::Vector3d(1.5, 3.0, 4.5)));

    // Without a centre the axes still turn by the rotation; the origin only shifts.
    ScaledIso3 noCentre;
    noCentre.rotation = rotationAbout({0, 0, 1}, 0.5);
    noCentre.translation = {1, 1, 1};
    noCentre.scale = 2.0;
    target = grid;
    applyScaledIso3(grid, noCentre, target, true);
    EXPECT_TRUE((target.matrixToWorld.topLeftCorner<3, 3>().isApprox(noCentre.rotation)));
    // The origin (1, 2, 3) plus the translation (1, 1, 1); neither the rotation nor the scale of 2
    // takes part.
    EXPECT_TRUE((target.matrixToWorld.topRightCorner<3, 1>().isApprox(Eigen::Vector3d(2, 3, 4))));
}
