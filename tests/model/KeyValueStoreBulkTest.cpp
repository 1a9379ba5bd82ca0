// Whole-store operations of KeyValueStore: clear, clone, move assignment and the two
// directions of frame synchronisation.

#include "model/KeyValueStore.h"

#include "tests/model/StoreSignalLog.h"
#include "tests/support/HomogeneousMatrices.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Revududu;
using namespace Revududu::Testing;
using Strings = std::vector<std::string>;
using Keypoints = KeyValueStore<Eigen::Vector3d>;
using Meshes = KeyValueStore<std::unique_ptr<Mesh>>;
using Deformations = KeyValueStore<AnatomicalStructureDeformation>;

namespace
{
// Makes a deformation that only translates along x, so entries can be told apart by one number.
AnatomicalStructureDeformation shift(double x)
{
    ScaledIso3 global;
    global.translation = Eigen::Vector3d(x, 0, 0);
    return AnatomicalStructureDeformation(global);
}
}    // namespace

TEST(KeyValueStoreBulkTest, ClearAnnouncesEachEntryInKeyOrderAndDeletesItAfterwards)
{
    // Declared before the store because meshes made by named write to it when deleted, and the
    // store still holds one when the test ends.
    Strings log;
    const Eigen::Matrix4d structure = translation(1, 0, 0);
    Meshes store(&structure);
    StoreSignalLog<std::unique_ptr<Mesh>> recorder(store, log);
    store["b"] = named<Mesh>("mesh b", log);
    store["a"] = named<Mesh>("mesh a", log);
    // The lookup alone creates an entry without a mesh; clear drops it without announcing
    // anything.
    store["empty"];
    log.clear();

    store.clear();
    // Each mesh is deleted only after its removal was announced, so a slot can still read it. The
    // order is by key, although b was inserted before a.
    EXPECT_EQ(log, (Strings{"removed a: mesh a", "deleted mesh a", "removed b: mesh b", "deleted mesh b"}));
    EXPECT_TRUE(store.empty());
    // Clearing removes entries only; the link to the structure's matrix remains for later
    // insertions.
    EXPECT_EQ(store.structureMatrix(), &structure);
    store["c"] = named<Mesh>("mesh c", log);
    EXPECT_EQ(log.back(), "added c: mesh c") << "connections survive";
}

TEST(KeyValueStoreBulkTest, AMeshStoreCloneHoldsIndependentCopiesAndAnnouncesNothing)
{
    Strings log;
    const Eigen::Matrix4d structure = translation(0, 0, 2);
    Meshes store(&structure);
    StoreSignalLog<std::unique_ptr<Mesh>> recorder(store, log);
    auto mesh = std::make_unique<Mesh>("m");
    mesh->addVertex(Eigen::Vector3d(1, 2, 3));
    mesh->setMatrixToWorld(translation(0, 0, 7));
    store["m"] = std::move(mesh);
    store["m"].modify([](Properties& attributes) { attributes.setParam("color", std::string("red")); });
    store["empty"];
    log.clear();

    ScopedLogCapture capture;
    Meshes copy = store.clone();
    EXPECT_TRUE(log.empty());
    // A null mesh can't be copied, so its entry is left out with a warning, and the copy ends up
    // with one entry of two.
    EXPECT_EQ(storeMessages(capture), Strings{"warning: Skipping null entry during clone: empty"});
    // The matrix pointer isn't carried over, so the copy doesn't depend on the lifetime of the
    // original structure.
    EXPECT_EQ(copy.structureMatrix(), nullptr);
    ASSERT_EQ(copy.size(), 1u);
    const Meshes::Entry& entry = copy["m"];
    EXPECT_NE(entry.value().get(), store["m"].value().get());
    EXPECT_EQ(entry.value()->vertex(0), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(entry.attributes(), store["m"].attributes());
    EXPECT_TRUE(entry.valid());
    EXPECT_TRUE(entry.local().isApprox(translation(0, 0, 7))) << "no structure matrix: the local copy is the world";

    // The copy's entries follow their own meshes.
    copy["m"].value()->setMatrixToWorld(translation(0, 0, 1));
    EXPECT_TRUE(copy["m"].local().isApprox(translation(0, 0, 1)));
    // The original keeps 7 - 2 = 5 along z: moving the copy's mesh doesn't reach the store it came
    // from.
    EXPECT_TRUE(store["m"].local().isApprox(translation(0, 0, 5)));
}

TEST(KeyValueStoreBulkTest, ADeformationStoreClonesOnlyThroughAFunction)
{
    Deformations store;
    store["a"] = shift(1);
    store["b"] = shift(2);

    ScopedLogCapture capture;
    // Without a function, clone still compiles for a type that has no copy constructor, but it
    // reports an error and returns an empty store.
    EXPECT_TRUE(store.clone().empty());
    EXPECT_EQ(storeMessages(capture),
              Strings{"error: Call to clone() without arguments for non-copy-constructible object, nothing was copied!"});

    int calls = 0;
    // The function is called once per entry and makes the copy, here through the deformation's own
    // clone.
    Deformations copy = store.clone([&calls](const AnatomicalStructureDeformation& d) {
        ++calls;
        return d.clone();
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(copy["b"].value().globalPart.translation, Eigen::Vector3d(2, 0, 0));
}

TEST(KeyValueStoreBulkTest, MoveAssignmentAnnouncesOnBothStoresEntryByEntry)
{
    Strings log;
    const Eigen::Matrix4d targetMatrix = translation(10, 0, 0);
    Keypoints source;
    Keypoints target(&targetMatrix);
    StoreSignalLog<Eigen::Vector3d> sourceLog(source, log, "source ");
    StoreSignalLog<Eigen::Vector3d> targetLog(target, log, "target ");
    source["b"] = Eigen::Vector3d(2, 0, 0);
    source["a"] = Eigen::Vector3d(1, 0, 0);
    source["b"].modify([](Properties& attributes) { attributes.setParam("synchronization", false); });
    target["old"] = Eigen::Vector3d(9, 9, 9);
    // A slot of the target sees the entry inserted while the later ones are still in the source.
    target.entryAdded.connect([&](const std::string& key, Keypoints::Entry&) {
        log.push_back("  target has " + key + ", source has b: " + (source.has("b") ? "yes" : "no"));
    });
    log.clear();

    target = std::move(source);
    // The target is emptied first; then each entry leaves the source before it enters the target,
    // so no slot sees the same key in both. Entry b is still in the source while a is announced.
    EXPECT_EQ(log, (Strings{"target removed old: (9 9 9)", "source removed a: (1 0 0)", "target added a: (1 0 0)",
                            "  target has a, source has b: yes", "source removed b: (2 0 0)", "target added b: (2 0 0)",
                            "  target has b, source has b: no"}));
    EXPECT_TRUE(source.empty());
    // Local values are taken against the target's matrix: 1 - 10 = -9 for a, and 2 - 10 = -8 for
    // b.
    EXPECT_EQ(target["a"].local(), Eigen::Vector3d(-9, 0, 0));
    EXPECT_EQ(target["b"].local(), Eigen::Vector3d(-8, 0, 0)) << "computed on insertion, whatever synchronization says";
    EXPECT_EQ(target.structureMatrix(), &targetMatrix);

    source["c"] = Eigen::Vector3d::Zero();
    EXPECT_EQ(log.back(), "source added c: (0 0 0)") << "the moved-from store stays usable";
}

TEST(KeyValueStoreBulkTest, EntriesWithoutAValidValueStayInvalidThroughCloneAndMove)
{
    // The inserting lookup leaves entries without a value; a plane store even lets such an
    // entry's value and attributes be edited. Copies keep them, but never as valid entries.
    Strings log;
    KeyValueStore<Eigen::Vector4d> planes;
    planes["edited"].modify([](Properties& attributes) { attributes.setParam("note", std::string("kept")); });
    planes["set"] = Eigen::Vector4d(1, 0, 0, 0);

    KeyValueStore<Eigen::Vector4d> copy = planes.clone();
    EXPECT_FALSE(copy["edited"].valid());
    EXPECT_TRUE(copy["set"].valid());

    KeyValueStore<Eigen::Vector4d> target;
    StoreSignalLog<Eigen::Vector4d> recorder(target, log);
    ScopedLogCapture capture;
    target = std::move(copy);
    // The invalid entry is still inserted, with its attributes, but it is reported as an error and
    // not announced as added.
    EXPECT_EQ(storeMessages(capture), Strings{"error: Trying to copy invalid entry edited to new KeyValueStore"});
    EXPECT_EQ(log, Strings{"added set: (1 0 0 0)"});
    ASSERT_TRUE(target.has("edited"));
    EXPECT_FALSE(target["edited"].valid());
    std::string note;
    EXPECT_TRUE(target["edited"].attributes().param("note", note));
    EXPECT_EQ(note, "kept");

    Meshes meshes;
    meshes["empty"];
    Meshes meshTarget;
    meshTarget = std::move(meshes);
    ASSERT_TRUE(meshTarget.has("empty"));
    EXPECT_FALSE(meshTarget["empty"].valid());
}

TEST(KeyValueStoreBulkTest, FramesSynchroniseInBothDirections)
{
    Strings log;
    // Not const, because the test moves the structure by assigning to this matrix. The stores hold
    // its address, and their entries take up the new value only when told to synchronise.
    Eigen::Matrix4d structure = translation(10, 0, 0);
    Keypoints keypoints(&structure);
    Meshes meshes(&structure);
    StoreSignalLog<Eigen::Vector3d> keypointLog(keypoints, log);
    StoreSignalLog<std::unique_ptr<Mesh>> meshLog(meshes, log);
    keypoints["free"] = Eigen::Vector3d(11, 0, 0);
    keypoints["held"] = Eigen::Vector3d(11, 0, 0);
    keypoints["held"].modify([](Properties& attributes) { attributes.setParam("synchronization", false); });
    meshes["m"] = std::make_unique<Mesh>("m");
    log.clear();

    // Under the objects: world values stay, local copies follow, nothing is announced.
    structure = translation(20, 0, 0);
    keypoints.synchronizeLocal();
    meshes.synchronizeLocal();
    EXPECT_EQ(keypoints["free"].value(), Eigen::Vector3d(11, 0, 0));
    // The free point gets 11 - 20 = -9, while the held one keeps the 11 - 10 = 1 from its
    // insertion.
    EXPECT_EQ(keypoints["free"].local(), Eigen::Vector3d(-9, 0, 0));
    EXPECT_EQ(keypoints["held"].local(), Eigen::Vector3d(1, 0, 0));
    EXPECT_TRUE(meshes["m"].local().isApprox(translation(-20, 0, 0)));
    EXPECT_TRUE(log.empty());

    // With the objects: local copies stay, world values follow.
    structure = translation(30, 0, 0);
    int meshMoves = 0;
    meshes["m"].value()->signalTransformationChanged.connect([&](const Data*) { ++meshMoves; });
    keypoints.synchronizeWorld();
    meshes.synchronizeWorld();
    // The local -9 plus the structure's 30 gives 21.
    EXPECT_EQ(keypoints["free"].value(), Eigen::Vector3d(21, 0, 0));
    EXPECT_EQ(keypoints["held"].value(), Eigen::Vector3d(11, 0, 0));
    // The held entry is announced too, although its value didn't change. Both halves of a line
    // show the new value, since no previous one is passed on here.
    EXPECT_EQ(log, (Strings{"modified free: (21 0 0) / entry (21 0 0)", "modified held: (11 0 0) / entry (11 0 0)"}));
    // The local -20 is applied to the structure at 30, which gives 10.
    EXPECT_TRUE(meshes["m"].value()->matrixToWorld().isApprox(translation(10, 0, 0)));
    // Compared exactly, not with isApprox, because recomputing the local copy from the moved mesh
    // could bring in rounding errors.
    EXPECT_EQ(meshes["m"].local(), translation(-20, 0, 0)) << "exactly the local copy the world was made from";
    EXPECT_EQ(meshMoves, 1);
}

TEST(KeyValueStoreBulkTest, SlotsMayEditTheStoreWhileItsWorldValuesFollow)
{
    Strings log;
    Eigen::Matrix4d structure = Eigen::Matrix4d::Identity();
    Keypoints store(&structure);
    // Filled before the recorder is connected, so these additions don't appear in the log.
    for (const char* key : {"a", "b", "c"})
        store[key] = Eigen::Vector3d::Zero();
    StoreSignalLog<Eigen::Vector3d> recorder(store, log);
    // Told of "a", a slot takes the next entry and adds one after "a".
    store.entryModified.connect([&store](const std::string& key, const Eigen::Vector3d&, Keypoints::Entry&) {
        if (key == "a")
        {
            store.take("b");
            store["ab"] = Eigen::Vector3d(5, 5, 5);
        }
    });

    structure = translation(1, 0, 0);
    store.synchronizeWorld();
    // The walk goes on in key order over the store as the slot left it: b is gone and isn't
    // visited, while ab, which sorts after a, is. The local copy of ab was taken with the
    // structure at x = 1, so 5 - 1 = 4, and the way back gives 5 again.
    EXPECT_EQ(log, (Strings{"modified a: (1 0 0) / entry (1 0 0)", "removed b: (0 0 0)", "added ab: (5 5 5)",
                            "modified ab: (5 5 5) / entry (5 5 5)", "modified c: (1 0 0) / entry (1 0 0)"}));
}

TEST(KeyValueStoreBulkTest, MovedMeshesStayAliveAndFollowTheirNewStore)
{
    Strings log;
    const Eigen::Matrix4d targetMatrix = translation(0, 0, 2);
    Meshes source;
    Meshes target(&targetMatrix);
    StoreSignalLog<std::unique_ptr<Mesh>> sourceLog(source, log, "source ");
    StoreSignalLog<std::unique_ptr<Mesh>> targetLog(target, log, "target ");
    source["b"] = named<Mesh>("mesh b", log);
    source["a"] = named<Mesh>("mesh a", log);
    // Refers to the mesh itself, not the entry, so it stays usable across the move, in which only
    // the ownership changes hands.
    Mesh& a = *source["a"].value();
    a.setMatrixToWorld(translation(0, 0, 7));
    // A valid entry whose mesh a modification dropped: nothing to move but the key.
    source["dropped"] = named<Mesh>("mesh dropped", log);
    // The callable destroys the mesh inside modify, which leaves the key in place with an entry
    // that has nothing to hand over.
    source["dropped"].modify([&source] { source["dropped"].value().reset(); }, false);
    target["old"] = named<Mesh>("old", log);
    log.clear();

    ScopedLogCapture capture;
    target = std::move(source);
    // No deletion is logged for a and b between leaving and arriving; only the target's old mesh
    // dies. The dropped entry is announced on neither side.
    EXPECT_EQ(log, (Strings{"target removed old: old", "deleted old", "source removed a: mesh a", "target added a: mesh a",
                            "source removed b: mesh b", "target added b: mesh b"}));
    EXPECT_EQ(storeMessages(capture), Strings{"error: Trying to copy invalid entry dropped to new KeyValueStore"});
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(target["a"].value().get(), &a);
    // 7 - 2 = 5 against the target's matrix; the source had none.
    EXPECT_TRUE(target["a"].local().isApprox(translation(0, 0, 5)));
    ASSERT_TRUE(target.has("dropped"));
    EXPECT_FALSE(target["dropped"].valid());
    EXPECT_EQ(target["dropped"].value(), nullptr);

    a.setMatrixToWorld(translation(0, 0, 9));
    EXPECT_TRUE(target["a"].local().isApprox(translation(0, 0, 7))) << "linked to the target's entry";
    log.clear();
    target.clear();
    // The entry without a mesh is cleared without being announced.
    EXPECT_EQ(log, (Strings{"target removed a: mesh a", "deleted mesh a", "target removed b: mesh b", "deleted mesh b"}));
}
