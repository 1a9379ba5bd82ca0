/*
 * Pins down how a structure keeps its stores of named objects consistent with its own matrix, and
 * what it announces while doing so. The fixture fills one structure with world values and records
 * store signals, matrix changes and mesh deletion in a single list, so the tests can compare exact
 * sequences. They then move, clear, configure, clone, copy and destroy structures. Entries have a
 * world value and a local one relative to the structure matrix; a move holds one of the two fixed
 * and derives the other, except for entries that opt out of synchronization.
 */
#include "model/AnatomicalStructure.h"

#include "tests/model/StoreSignalLog.h"
#include "tests/model/TestStructure.h"
#include "tests/support/HomogeneousMatrices.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::ContentType;
using Strings = std::vector<std::string>;

namespace
{
std::unique_ptr<SharedImageSet> imageSet(const Eigen::Matrix4d& toWorld)
{
    auto set = std::make_unique<SharedImageSet>();
    // The pose belongs to the image descriptor. Tests read it back through the matrixToWorld of
    // the set.
    set->add(std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)), toWorld)));
    return set;
}

// A structure holding one object of every kind, translated by (0, 0, 2), with the
// announcements of its stores and of its matrix logged in one list.
struct AnatomicalStructureTest : ::testing::Test
{
    AnatomicalStructureTest()
    {
        // The matrix is set before any content, so the values below are world values and the local
        // ones follow from it: the keypoint (1, 2, 3) becomes (1, 2, 1) locally, and the mesh at z
        // = 7 gets a local z of 5.
        structure.setMatrixToWorld(translation(0, 0, 2), false);
        structure.keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
        structure.keypoints()["held"] = Eigen::Vector3d(1, 2, 3);
        // Opts this keypoint out of following the structure. It starts equal to "k", so any later
        // difference between the two comes from this attribute alone.
        structure.keypoints()["held"].modify([](Properties& a) { a.setParam("synchronization", false); });
        // The plane z = 5 in the world. Relative to a structure at z = 2 it is z = 3, so its local
        // form is (0, 0, 1, -3).
        structure.planes()["p"] = Eigen::Vector4d(0, 0, 1, -5);
        structure.splines()["s"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{0, 0, 2}, {1, 0, 2}});
        structure.images()["i"] = imageSet(translation(0, 0, 3));
        auto mesh = named<Mesh>("m", log);
        mesh->addVertex(Eigen::Vector3d(1, 1, 1));
        mesh->setMatrixToWorld(translation(0, 0, 7));
        structure.meshes()["m"] = std::move(mesh);
        structure.pointClouds()["c"] = std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{1, 2, 3}});
        structure.graphs()["g"] = std::make_unique<Graph>();
        ScaledIso3 shift;
        shift.translation = Eigen::Vector3d(1, 0, 0);
        structure.deformations()["d"] = AnatomicalStructureDeformation(shift);
        structure.attributes().setParam("hidden", true);
        structure.matrixChanged.connect([this] { log.push_back("matrixChanged"); });
        // The store logs are members and so are already connected while this body fills the
        // stores. Clearing drops those announcements and lets each test start from an empty list.
        log.clear();
    }

    // Must stay the first member. The store logs and the named mesh hold on to this list, and the
    // mesh still writes "deleted m" when the structure is destroyed; members are destroyed in
    // reverse order, so the list goes last.
    Strings log;
    TestStructure structure;
    StoreSignalLog<Eigen::Vector3d> keypointLog{structure.keypoints(), log};
    StoreSignalLog<Eigen::Vector4d> planeLog{structure.planes(), log};
    StoreSignalLog<std::unique_ptr<Spline>> splineLog{structure.splines(), log};
    StoreSignalLog<std::unique_ptr<SharedImageSet>> imageLog{structure.images(), log};
    StoreSignalLog<std::unique_ptr<Mesh>> meshLog{structure.meshes(), log};
    StoreSignalLog<std::unique_ptr<PointCloud>> cloudLog{structure.pointClouds(), log};
    StoreSignalLog<std::unique_ptr<Graph>> graphLog{structure.graphs(), log};
    StoreSignalLog<AnatomicalStructureDeformation> deformationLog{structure.deformations(), log};
};
}    // namespace

TEST(AnatomicalStructureBasicsTest, ANewStructureIsEmpty)
{
    TestStructure structure(true);
    EXPECT_TRUE(structure.empty());
    EXPECT_TRUE(structure.is2d());
    EXPECT_EQ(structure.matrixToWorld(), Eigen::Matrix4d::Identity());
    EXPECT_EQ(structure.describe(), "Unnamed Anatomical Structure");
    const std::vector<ContentType> all = {ContentType::Meshes, ContentType::PointClouds, ContentType::Keypoints,
                                          ContentType::Splines, ContentType::Images, ContentType::Graphs};
    EXPECT_FALSE(structure.bounds(Eigen::Matrix4d::Identity(), all).isValid());

    // Attributes do not count towards empty(), but a deformation does, and merely accessing a
    // missing name with [] creates the entry.
    structure.attributes().setParam("hidden", true);
    EXPECT_TRUE(structure.empty()) << "attributes are no content";
    structure.deformations()["d"];
    EXPECT_FALSE(structure.empty());
}

TEST_F(AnatomicalStructureTest, MovingWithTheObjectsMovesTheirWorldValues)
{
    structure.setMatrixToWorld(translation(10, 0, 2), true);
    // The structure shifts by (10, 0, 0), so k goes from (1, 2, 3) to (11, 2, 3). The held
    // keypoint and the plane, whose normal is perpendicular to the shift, are announced with
    // unchanged values. Images, meshes, clouds and graphs move through their own matrices without
    // a store announcement, and matrixChanged comes after the entries.
    EXPECT_EQ(log, (Strings{"modified held: (1 2 3) / entry (1 2 3)", "modified k: (11 2 3) / entry (11 2 3)",
                            "modified p: (0 0 1 -5) / entry (0 0 1 -5)", "modified s: spline of 2 / entry spline of 2",
                            "modified d: (1 0 0) / entry (1 0 0)", "matrixChanged"}));
    EXPECT_EQ(structure.splines()["s"].value()->getPoints()[1], Eigen::Vector3d(11, 0, 2));
    // The local value is what stays fixed in this mode: (11, 2, 3) seen from (10, 0, 2) is again
    // (1, 2, 1).
    EXPECT_EQ(structure.keypoints()["k"].local(), Eigen::Vector3d(1, 2, 1));
    EXPECT_TRUE(structure.meshes()["m"].value()->matrixToWorld().isApprox(translation(10, 0, 7)));
    EXPECT_TRUE(structure.images()["i"].value()->matrixToWorld().isApprox(translation(10, 0, 3)));
    EXPECT_TRUE(structure.pointClouds()["c"].value()->matrixToWorld().isApprox(translation(10, 0, 0)));
    EXPECT_TRUE(structure.meshes()["m"].local().isApprox(translation(0, 0, 5)));
}

TEST_F(AnatomicalStructureTest, MovingUnderTheObjectsLeavesThemInPlace)
{
    structure.setMatrixToWorld(translation(10, 0, 2), false);
    structure.setMatrixToWorld(translation(10, 0, 2), false);
    EXPECT_EQ(log, (Strings{"matrixChanged", "matrixChanged"})) << "announced every time, also unchanged";
    EXPECT_EQ(structure.keypoints()["k"].value(), Eigen::Vector3d(1, 2, 3));
    // World values stay and local ones are derived again: (1, 2, 3) minus the new origin (10, 0,
    // 2) gives (-9, 2, 1). The held keypoint keeps its earlier local value, so its two values no
    // longer agree with the matrix.
    EXPECT_EQ(structure.keypoints()["k"].local(), Eigen::Vector3d(-9, 2, 1));
    EXPECT_EQ(structure.keypoints()["held"].local(), Eigen::Vector3d(1, 2, 1)) << "synchronization false";
    // The plane is perpendicular to z and the structure moved along x only, so the local offset
    // stays at -5 + 2 = -3.
    EXPECT_EQ(structure.planes()["p"].local(), Eigen::Vector4d(0, 0, 1, -3));
    EXPECT_TRUE(structure.meshes()["m"].value()->matrixToWorld().isApprox(translation(0, 0, 7)));
    EXPECT_TRUE(structure.meshes()["m"].local().isApprox(translation(-10, 0, 5)));
}

TEST_F(AnatomicalStructureTest, ClearEmptiesStoresAttributesAndParametersButKeepsTheMatrix)
{
    structure.level.setValue(5);
    log.clear();
    structure.clear();
    // The stores are emptied in a fixed order, from keypoints to deformations. "deleted m" follows
    // "removed m: m", which shows that the mesh is still alive while the slots of its removal run.
    EXPECT_EQ(log, (Strings{"removed held: (1 2 3)", "removed k: (1 2 3)", "removed p: (0 0 1 -5)",
                            "removed s: spline of 2", "removed i: ", "removed m: m", "deleted m", "removed c: ",
                            "removed g: ", "removed d: (1 0 0)"}));
    EXPECT_TRUE(structure.empty());
    EXPECT_TRUE(structure.attributes().empty());
    // 1 is the value a new TestStructure starts with, so clearing resets parameters and does not
    // merely leave them.
    EXPECT_EQ(structure.level.value(), 1);
    EXPECT_EQ(structure.matrixToWorld(), translation(0, 0, 2));
}

TEST_F(AnatomicalStructureTest, ConfigurationCarriesAttributesAndParametersOnly)
{
    structure.level.setValue(5);
    Properties tree;
    structure.configuration(&tree);
    ASSERT_NE(tree.subProperties("attributes"), nullptr);
    ASSERT_NE(tree.subProperties("parameters"), nullptr);

    TestStructure fresh;
    fresh.configure(&tree);
    EXPECT_EQ(fresh.level.value(), 5);
    bool hidden = false;
    EXPECT_TRUE(fresh.attributes().param("hidden", hidden));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(fresh.empty());

    Properties unrelated;
    // The value sits at the top level and not below "parameters", so configure must ignore it and
    // keep the 5.
    unrelated.setParam("level", 9);
    fresh.configure(&unrelated);
    EXPECT_EQ(fresh.level.value(), 5);
}

TEST_F(AnatomicalStructureTest, ACloneIsAFullIndependentCopy)
{
    TestStructure source2d(true);
    EXPECT_FALSE(source2d.cloneImpl()->is2d()) << "the flag of a fresh instance of the type";

    structure.level.setValue(5);
    const std::unique_ptr<AnatomicalStructure> clone = structure.cloneImpl();
    // A clone takes over the matrix, so its world and local values both equal those of the source.
    // The copy constructor, tested further down, behaves differently.
    EXPECT_EQ(clone->matrixToWorld(), structure.matrixToWorld());
    EXPECT_EQ(clone->attributes(), structure.attributes());
    EXPECT_EQ(static_cast<TestStructure&>(*clone).level.value(), 1) << "derived types copy their parameters";
    EXPECT_EQ(clone->keypoints()["k"].value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(clone->keypoints()["k"].local(), Eigen::Vector3d(1, 2, 1));
    EXPECT_EQ(clone->keypoints()["held"].local(), Eigen::Vector3d(1, 2, 1));
    EXPECT_TRUE(clone->meshes()["m"].value()->matrixToWorld().isApprox(translation(0, 0, 7)));
    EXPECT_TRUE(clone->meshes()["m"].local().isApprox(translation(0, 0, 5)));
    EXPECT_NE(clone->images()["i"].value()->get(0), structure.images()["i"].value()->get(0)) << "image sets cloned";
    EXPECT_EQ(clone->deformations()["d"].value().globalPart.translation, Eigen::Vector3d(1, 0, 0));

    // Changes the clone by removing an entry and by editing a mesh in place. The second would show
    // in the source if the two shared the mesh object.
    clone->keypoints().take("k");
    clone->meshes()["m"].value()->setVertex(0, Eigen::Vector3d::Zero());
    EXPECT_TRUE(structure.keypoints().has("k"));
    EXPECT_EQ(structure.meshes()["m"].value()->vertex(0), Eigen::Vector3d(1, 1, 1));
}

TEST_F(AnatomicalStructureTest, CopyAndMoveConstructorsTakeTheContentsAndTheFlagOnly)
{
    TestStructure flat(true);
    flat.keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
    EXPECT_TRUE(TestStructure(std::move(flat)).is2d());
    EXPECT_TRUE(flat.keypoints().has("k")) << "the move constructor copies";

    log.clear();
    TestStructure copy(structure);
    // The matrix is not copied, so with an identity matrix the local keypoint equals the world
    // value (1, 2, 3), where the source has (1, 2, 1).
    EXPECT_EQ(copy.matrixToWorld(), Eigen::Matrix4d::Identity());
    EXPECT_TRUE(copy.attributes().empty());
    EXPECT_FALSE(copy.is2d());
    EXPECT_EQ(copy.keypoints()["k"].value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(copy.keypoints()["k"].local(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(copy.images()["i"].value()->get(0), structure.images()["i"].value()->get(0))
        << "image sets copied by their copy constructor, which shares the images";
    EXPECT_NE(copy.meshes()["m"].value().get(), structure.meshes()["m"].value().get());
    EXPECT_EQ(copy.deformations()["d"].value().globalPart.translation, Eigen::Vector3d(1, 0, 0));
    EXPECT_TRUE(log.empty()) << "the source announces nothing";
    EXPECT_EQ(structure.meshes().size(), 1u);
}

TEST(AnatomicalStructureBasicsTest, DestructionIsAnnouncedWhileTheStoresAreIntact)
{
    // Declared outside the inner scope because both the slot and the mesh write to it while the
    // structure is being destroyed.
    Strings log;
    {
        TestStructure structure;
        structure.keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
        structure.meshes()["m"] = named<Mesh>("m", log);
        structure.aboutToBeDeleted.connect([&] {
            // The slot reads the description and a store on purpose: the signal has to be sent
            // while both can still be used, and the mesh may be deleted only afterwards.
            log.push_back("aboutToBeDeleted, " + structure.describe() + ", has k: " +
                          (structure.keypoints().has("k") ? "yes" : "no"));
        });
    }
    EXPECT_EQ(log, (Strings{"aboutToBeDeleted, Unnamed Anatomical Structure, has k: yes", "deleted m"}));
}

TEST_F(AnatomicalStructureTest, EntriesThatLostTheirObjectAreNeverHandedToASlot)
{
    auto& splines = structure.splines();
    auto& meshes = structure.meshes();
    // Both entries remain in their stores but hold a null pointer. Neither change is announced as
    // modified, whichever flag is passed, because a slot would receive an entry without an object;
    // only the deletion of the mesh shows in the log.
    splines["s"].modify([&splines] { splines["s"].value().reset(); }, true);
    meshes["m"].modify([&meshes] { meshes["m"].value().reset(); }, false);
    EXPECT_EQ(log, Strings{"deleted m"});
    log.clear();

    structure.setMatrixToWorld(translation(10, 0, 2), true);
    structure.setMatrixToWorld(translation(20, 0, 2), false);
    // The spline is missing from the list of the first move. The second move leaves world values
    // alone and adds just its matrixChanged.
    EXPECT_EQ(log, (Strings{"modified held: (1 2 3) / entry (1 2 3)", "modified k: (11 2 3) / entry (11 2 3)",
                            "modified p: (0 0 1 -5) / entry (0 0 1 -5)", "modified d: (1 0 0) / entry (1 0 0)",
                            "matrixChanged", "matrixChanged"}));

    ScopedLogCapture capture;
    const std::unique_ptr<AnatomicalStructure> clone = structure.cloneImpl();
    // A null entry is skipped with a warning and gets no counterpart in the clone, so the clone
    // has fewer names than its source.
    EXPECT_EQ(storeMessages(capture), (Strings{"warning: Skipping null entry during clone: s",
                                               "warning: Skipping null entry during clone: m"}));
    EXPECT_FALSE(clone->splines().has("s"));
    EXPECT_FALSE(clone->meshes().has("m"));

    log.clear();
    structure.clear();
    // Clearing also drops the null entries, yet without a "removed" line for s or m. The keypoint
    // k is reported at (11, 2, 3), where the first move took it.
    EXPECT_EQ(log, (Strings{"removed held: (1 2 3)", "removed k: (11 2 3)", "removed p: (0 0 1 -5)", "removed i: ",
                            "removed c: ", "removed g: ", "removed d: (1 0 0)"}));
}
