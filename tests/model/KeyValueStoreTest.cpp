/*
 * Covers the life of single entries in a store that maps keys to points, planes, meshes and other
 * kinds of values. An entry holds the world value, a local copy in the frame of the owning
 * structure, and attributes; looking up a new key on a non-const store inserts an entry before any
 * value is given. A first value is announced as added, later ones as modified. Two fixtures log
 * these announcements as text, so tests compare whole sequences and notice missing, extra or
 * misplaced signals. Messages reported on refusals are captured and compared in the same way.
 */
#include "model/KeyValueStore.h"

#include "model/DependentKeypoint.h"
#include "tests/model/StoreSignalLog.h"
#include "tests/support/HomogeneousMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;
using namespace Revududu::Testing;
using Strings = std::vector<std::string>;
using Keypoints = KeyValueStore<Eigen::Vector3d>;
using Meshes = KeyValueStore<std::unique_ptr<Mesh>>;

namespace
{
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Passed to modify so that an entry keeps its local copy when the structure or the world value
// changes.
void switchOffSynchronization(Properties& attributes)
{
    attributes.setParam("synchronization", false);
}

// A store owned by a structure translated by (10, 0, 0), with every announcement logged.
struct KeypointStoreTest : ::testing::Test
{
    Eigen::Matrix4d structureMatrix = translation(10, 0, 0);
    Strings log;
    // The member order matters: the store takes the address of the matrix, and the recorder below
    // refers to the store and the log. Destruction runs in reverse, so the recorder goes first.
    Keypoints store{&structureMatrix};
    StoreSignalLog<Eigen::Vector3d> recorder{store, log};
};

// The same for meshes, in a structure translated by (0, 0, 2). The log outlives the store, so
// that the deletion of the meshes it still holds can be logged.
struct MeshStoreTest : ::testing::Test
{
    std::unique_ptr<Mesh> mesh(const std::string& name) { return named<Mesh>(name, log); }

    Eigen::Matrix4d structureMatrix = translation(0, 0, 2);
    Strings log;
    Meshes store{&structureMatrix};
    StoreSignalLog<std::unique_ptr<Mesh>> recorder{store, log};
};
}    // namespace

TEST_F(KeypointStoreTest, ARefusedPointLeavesTheInsertedEntryEmptyAndUnannounced)
{
    for (const Eigen::Vector3d& point : {Eigen::Vector3d(notANumber, 0, 0), Eigen::Vector3d(0, notANumber, 0), Eigen::Vector3d(0, 0, notANumber)})
    {
        const std::string key = describe(point);
        SCOPED_TRACE(key);
        ScopedLogCapture capture;
        // Assignment yields whether the value was accepted. The lookup has already inserted the
        // key by then, so the entry stays behind without a valid value.
        EXPECT_FALSE(store[key] = point);
        EXPECT_EQ(storeMessages(capture), Strings{"error: Attempted to insert invalid entry (nullptr/NaN) into KeyValueStore!"});
        EXPECT_TRUE(store.has(key));
        EXPECT_FALSE(store[key].valid());
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(KeypointStoreTest, TheFirstValueIsAnAdditionAndTheNextAModificationCarryingThePreviousOne)
{
    // Slots see the entry already holding the new value, with its local copy and validity.
    const Eigen::Vector3d structureOrigin(10, 0, 0);
    store.entryAdded.connect([&](const std::string&, Keypoints::Entry& entry) {
        EXPECT_TRUE(entry.valid());
        // For (1, 2, 3) the local copy is (-9, 2, 3), as the structure stands at x = 10.
        EXPECT_EQ(entry.local(), entry.value() - structureOrigin);
    });
    store.entryModified.connect([&](const std::string&, const Eigen::Vector3d&, Keypoints::Entry& entry) {
        EXPECT_EQ(entry.local(), entry.value() - structureOrigin);
    });
    EXPECT_TRUE(store["a"] = Eigen::Vector3d(1, 2, 3));
    EXPECT_TRUE(store["a"] = Eigen::Vector3d(4, 5, 6));
    EXPECT_EQ(log, (Strings{"added a: (1 2 3)", "modified a: (1 2 3) / entry (4 5 6)"}));

    // replace hands the previous value back.
    EXPECT_EQ(store["a"].replace(Eigen::Vector3d(7, 8, 9)), Eigen::Vector3d(4, 5, 6));
}

TEST_F(KeypointStoreTest, ReplaceHandsARefusedValueBackAndChangesNothing)
{
    store["a"] = Eigen::Vector3d(1, 2, 3);
    log.clear();
    ScopedLogCapture capture;
    const Eigen::Vector3d returned = store["a"].replace(Eigen::Vector3d(notANumber, 5, 6));
    // After a refusal the result is the rejected point, not the previous one, so a returned value
    // is no proof that the entry changed.
    EXPECT_TRUE(std::isnan(returned.x()));
    EXPECT_EQ(returned.tail<2>(), Eigen::Vector2d(5, 6));
    EXPECT_EQ(store["a"].value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(storeMessages(capture), Strings{"error: Attempting to insert invalid entry (nullptr/NaN) into KeyValueStore"});
    EXPECT_TRUE(log.empty());

    // Planes have no validity test.
    KeyValueStore<Eigen::Vector4d> planes;
    EXPECT_TRUE(planes["p"] = Eigen::Vector4d(notANumber, 0, 0, 1));
    EXPECT_TRUE(planes["p"].valid());
    // Still the one message from the refused point: the plane with NaN added none.
    EXPECT_TRUE(storeMessages(capture).size() == 1u);
}

TEST_F(KeypointStoreTest, ModifyAnnouncesTheChangedValueAndResynchronisesOnRequest)
{
    store["a"] = Eigen::Vector3d(1, 2, 3);
    store["b"] = Eigen::Vector3d(1, 2, 3);
    store["b"].modify(switchOffSynchronization);
    log.clear();

    for (const char* key : {"a", "b"})
    {
        Keypoints::Entry& entry = store[key];
        // The callable edits the value in place, and modify adds the checks, the local update and
        // the signal around it. The second argument asks for the local update.
        entry.modify([&entry] { entry.value() = Eigen::Vector3d(5, 5, 5); }, true);
    }
    // Entry a gets 5 - 10 = -5, while b keeps the 1 - 10 = -9 from its insertion.
    EXPECT_EQ(store["a"].local(), Eigen::Vector3d(-5, 5, 5));
    EXPECT_EQ(store["b"].local(), Eigen::Vector3d(-9, 2, 3)) << "synchronization false: the local copy stays";
    EXPECT_EQ(log, (Strings{"modified a: (5 5 5) / entry (5 5 5)", "modified b: (5 5 5) / entry (5 5 5)"}));

    Keypoints::Entry& entry = store["a"];
    entry.modify([&entry] { entry.value() = Eigen::Vector3d(6, 6, 6); }, false);
    // Without the request the local copy keeps -5, although the new value 6 would give -4.
    EXPECT_EQ(entry.local(), Eigen::Vector3d(-5, 5, 5));
    // Calling an empty std::function throws, and modify lets the exception through to the caller.
    EXPECT_THROW(entry.modify(std::function<void()>(), false), std::bad_function_call);
}

TEST_F(KeypointStoreTest, AModificationToNaNIsReportedAnnouncedAndThenRefusesFurtherEdits)
{
    store["a"] = Eigen::Vector3d(1, 2, 3);
    log.clear();
    ScopedLogCapture capture;
    Keypoints::Entry& entry = store["a"];
    entry.modify([&entry] { entry.value().x() = notANumber; }, true);
    // The edit has already happened in place, so slots are told of the NaN value and aren't left
    // believing in the old one.
    EXPECT_EQ(log, Strings{"modified a: (nan 2 3) / entry (nan 2 3)"});
    // valid() still says true although the value now contains NaN. The next modify tests the value
    // itself and refuses, so valid() alone doesn't tell whether an edit will be accepted.
    EXPECT_TRUE(entry.valid());

    bool ran = false;
    entry.modify([&ran] { ran = true; }, false);
    EXPECT_FALSE(ran);
    entry.attributes();
    EXPECT_EQ(storeMessages(capture), (Strings{"error: Modification of entry resulted in invalid value",
                                               "error: Attempting to modify invalid entry",
                                               "error: Invalid entry (nullptr/NaN) present in KeyValueStore"}));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(KeypointStoreTest, KeysAreKeptInByteOrder)
{
    // "\xC3\xA9" is a UTF-8 e acute: its bytes sort after every ASCII character.
    for (const char* key : {"b", "Revududu.Spine.Vertebra", "\xC3\xA9", "a", "Z", "Revududu.Spine",
                            "Revududu.Spine.Vertebra.LeftPedicle", "Revududu.Spine.Vertebra.Body"})
        store[key] = Eigen::Vector3d::Zero();
    Strings order;
    for (const auto& [key, entry] : store)
        order.push_back(key);
    // A prefix comes before its extensions, and upper case before lower case, as Z is byte 90 and
    // a is 97.
    EXPECT_EQ(order, (Strings{"Revududu.Spine", "Revududu.Spine.Vertebra", "Revududu.Spine.Vertebra.Body",
                              "Revududu.Spine.Vertebra.LeftPedicle", "Z", "a", "b", "\xC3\xA9"}));
}

TEST_F(KeypointStoreTest, PresenceAndMissingKeys)
{
    store["a"] = Eigen::Vector3d(1, 2, 3);
    // Creates the key without a value; has and hasAll test for presence, not validity.
    store["empty"];
    log.clear();
    EXPECT_TRUE(store.hasAll());
    EXPECT_TRUE(store.hasAll("a", std::string("empty")));
    EXPECT_FALSE(store.hasAll("missing", "a"));
    EXPECT_FALSE(store.has("A"));

    ScopedLogCapture capture;
    // A const lookup can't insert, so it reports the missing key and returns an invalid entry
    // instead.
    const Keypoints& readOnly = store;
    EXPECT_FALSE(readOnly["missing"].valid());
    EXPECT_EQ(storeMessages(capture), Strings{"error: Attempted to access missing element with key missing"});
    EXPECT_FALSE(store.has("missing"));
    // A point has no null, so taking a missing key gives NaN; the deformations below give the
    // identity instead.
    EXPECT_TRUE(store.take("missing").hasNaN());
    EXPECT_TRUE(log.empty());

    KeyValueStore<AnatomicalStructureDeformation> deformations;
    const AnatomicalStructureDeformation identity = deformations.take("missing");
    EXPECT_EQ(identity.globalPart.translation, Eigen::Vector3d::Zero());
    EXPECT_FALSE(identity.globalPart.center.has_value());
    EXPECT_EQ(deformations["new"].value().globalPart.scale, 1.0);
}

TEST(KeyValueStoreTest, AnEntryOutsideAStoreTakesAValueButCannotAnnounceIt)
{
    Keypoints store;
    Strings log;
    StoreSignalLog<Eigen::Vector3d> recorder(store, log);
    // Built on a store but never inserted under a key. The value and the local copy are set all
    // the same; only the signal fails, with an error.
    Keypoints::Entry loose(store);
    ScopedLogCapture capture;
    loose.replace(Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(loose.value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(loose.local(), Eigen::Vector3d(1, 2, 3));
    EXPECT_TRUE(loose.valid());
    EXPECT_EQ(storeMessages(capture), Strings{"error: Entry that was not part of map tried to emit signal"});
    EXPECT_TRUE(log.empty());
}

TEST(KeyValueStoreTest, EveryKindKeepsItsLocalCopyInTheStructureFrame)
{
    const Eigen::Matrix4d structure = translation(10, 0, 0);
    KeyValueStore<Eigen::Vector4d> planes(&structure);
    planes["x=15"] = Eigen::Vector4d(1, 0, 0, -15);
    // The plane x = 15 has the coefficients (1, 0, 0, -15); seen from a structure at x = 10 it is
    // x = 5, hence the -5.
    EXPECT_EQ(planes["x=15"].local(), Eigen::Vector4d(1, 0, 0, -5));

    KeyValueStore<std::unique_ptr<Spline>> splines(&structure);
    splines["line"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{10, 0, 0}, {20, 1, 0}});
    EXPECT_EQ(splines["line"].local().getPoints(), (std::vector<Eigen::Vector3d>{{0, 0, 0}, {10, 1, 0}}));

    KeyValueStore<std::unique_ptr<PointCloud>> clouds(&structure);
    auto cloud = std::make_unique<PointCloud>();
    cloud->setMatrixToWorld(translation(10, 0, 5));
    clouds["cloud"] = std::move(cloud);
    EXPECT_TRUE(clouds["cloud"].local().isApprox(translation(0, 0, 5)));
}

TEST_F(MeshStoreTest, AReplacedMeshIsAnnouncedAliveAndDeletedAfterwards)
{
    store["liver"] = mesh("first");
    store["liver"] = mesh("second");
    // The previous mesh is passed to the signal and freed afterwards, so a slot that kept a
    // reference to it would be left with a dangling one.
    EXPECT_EQ(log, (Strings{"added liver: first", "modified liver: first / entry second", "deleted first"}));
}

TEST_F(MeshStoreTest, TheEntryFollowsTheMatrixOfTheMeshItHolds)
{
    store["liver"] = mesh("first");
    // The old mesh is kept alive here so that it can be moved below, to show that its link to the
    // entry was cut.
    const std::unique_ptr<Mesh> previous = store["liver"].replace(mesh("second"));
    Mesh& second = *store["liver"].value();
    second.setMatrixToWorld(translation(0, 0, 7));
    // 7 - 2 = 5: moving the mesh through a plain reference is enough, without any call to the
    // store.
    EXPECT_TRUE(store["liver"].local().isApprox(translation(0, 0, 5)));
    previous->setMatrixToWorld(translation(0, 0, 100));
    EXPECT_TRUE(store["liver"].local().isApprox(translation(0, 0, 5))) << "no longer linked to the previous mesh";

    store["liver"].modify(switchOffSynchronization);
    second.setMatrixToWorld(translation(0, 0, 9));
    // The move to 9 would give 9 - 2 = 7, but the switched-off entry keeps 5.
    EXPECT_TRUE(store["liver"].local().isApprox(translation(0, 0, 5)));
}

TEST_F(MeshStoreTest, ResynchronisingAModificationIsLeftToTheLink)
{
    // The structure moved without telling its stores: only a resynchronising keypoint notices.
    store["liver"] = mesh("liver");
    Keypoints keypoints(&structureMatrix);
    keypoints["tip"] = Eigen::Vector3d(0, 0, 2);
    structureMatrix = translation(0, 0, 5);

    keypoints["tip"].modify([] {}, true);
    store["liver"].modify([] {}, true);
    // The point is recomputed against the moved structure, 2 - 5 = -3. The mesh keeps 0 - 2 = -2
    // and doesn't go to -5, because modify leaves the local copy alone for a mesh that hasn't
    // moved.
    EXPECT_EQ(keypoints["tip"].local(), Eigen::Vector3d(0, 0, -3));
    EXPECT_TRUE(store["liver"].local().isApprox(translation(0, 0, -2)));
}

TEST_F(MeshStoreTest, TakeHandsTheMeshOverAndSetNullDeletesIt)
{
    store["a"] = mesh("a");
    store["b"] = mesh("b");
    log.clear();
    // The key must already be gone when slots are told, so a slot that asks the store sees the
    // state after the removal.
    store.entryRemoved.connect([this](const std::string& key, Mesh&) { EXPECT_FALSE(store.has(key)); });

    EXPECT_EQ(store.take("missing"), nullptr);
    std::unique_ptr<Mesh> taken = store.take("a");
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(store.has("a"));
    taken->setMatrixToWorld(translation(1, 0, 0));    // no longer reaches a store entry

    // Setting null removes the entry and deletes its mesh. The result is null because no entry is
    // left, and a missing key gives the same result without a signal.
    EXPECT_EQ(store.set("b", nullptr), nullptr);
    EXPECT_EQ(store.set("missing", nullptr), nullptr);
    EXPECT_EQ(log, (Strings{"removed a: a", "removed b: b", "deleted b"}));

    Meshes::Entry* added = store.set("c", mesh("c"));
    EXPECT_EQ(added, &store["c"]);
    EXPECT_EQ(log.back(), "added c: c");
}

TEST_F(MeshStoreTest, EntriesWithoutAMeshRefuseEdits)
{
    ScopedLogCapture capture;
    EXPECT_FALSE(store["empty"] = nullptr);
    EXPECT_EQ(store["empty"].replace(nullptr), nullptr);
    // Attributes can't be set before there is a mesh: the change is refused, so hidden never
    // reaches the entry.
    store["empty"].modify([](Properties& attributes) { attributes.setParam("hidden", true); });
    EXPECT_TRUE(store["empty"].attributes().empty());
    EXPECT_EQ(storeMessages(capture), (Strings{"error: Attempted to insert invalid entry (nullptr/NaN) into KeyValueStore!",
                                               "error: Attempting to insert invalid entry (nullptr/NaN) into KeyValueStore",
                                               "error: Attempting to modify invalid entry",
                                               "error: Invalid entry (nullptr/NaN) present in KeyValueStore"}));
    EXPECT_TRUE(log.empty());
}

TEST_F(MeshStoreTest, AModificationThatDropsTheMeshNeverHandsAMissingMeshToASlot)
{
    store["a"] = mesh("first");
    log.clear();
    ScopedLogCapture capture;
    Meshes::Entry& entry = store["a"];
    entry.modify([&entry] { entry.value().reset(); }, false);
    // The mesh is gone by the time modify checks the entry, and slots expect a live one, so the
    // error is reported and no signal is sent.
    EXPECT_EQ(log, Strings{"deleted first"});
    EXPECT_EQ(storeMessages(capture), Strings{"error: Modification of entry resulted in invalid value"});

    // No slot was told of a missing mesh, so the next one comes as an addition.
    entry = mesh("second");
    EXPECT_EQ(log.back(), "added a: second");

    store["b"] = mesh("b");
    store["b"].modify([this] { store["b"].value().reset(); }, false);
    log.clear();
    // There is no mesh to hand over, and the removal isn't announced either, so only a appears in
    // the log below.
    EXPECT_EQ(store.take("b"), nullptr);
    store.clear();
    EXPECT_EQ(log, (Strings{"removed a: second", "deleted second"}));
}

TEST_F(MeshStoreTest, AModificationThatSwapsTheMeshLeavesTheEntryFollowingTheNewOne)
{
    store["a"] = mesh("first");
    Meshes::Entry& entry = store["a"];
    entry.modify([this, &entry] { entry.value() = mesh("second"); }, false);
    // The previous mesh died inside the edit, so both halves of the modified line name the new
    // one.
    EXPECT_EQ(log, (Strings{"added a: first", "deleted first", "modified a: second / entry second"}));
    entry.value()->setMatrixToWorld(translation(0, 0, 7));
    // 7 - 2 = 5: modify linked the entry to the mesh it found after the edit.
    EXPECT_TRUE(entry.local().isApprox(translation(0, 0, 5)));
}

TEST(KeyValueStoreTest, DependentKeypointsStayAsStoredWhateverTheStructureMatrix)
{
    using DependentKeypoints = KeyValueStore<DependentKeypoint>;
    Eigen::Matrix4d structure = translation(10, 0, 0);
    DependentKeypoints store(&structure);
    Strings log;
    SignalReceiver receiver;
    store.entryAdded.connect(&receiver, [&log](const std::string& key, DependentKeypoints::Entry&) { log.push_back("added " + key); });
    store.entryModified.connect(&receiver, [&log](const std::string& key, const DependentKeypoint&, DependentKeypoints::Entry&) {
        log.push_back("modified " + key);
    });

    DependentKeypoint keypoint;
    keypoint.addOrSetPoint("L1", DependentKeypoint::DataType::Keypoint, "k", 0, 1);
    keypoint.setOffset(Eigen::Vector3d(1, 2, 3));
    EXPECT_TRUE(store["tip"] = keypoint);
    const DependentKeypoints::Entry& entry = store["tip"];
    EXPECT_TRUE(entry.local().map().empty());    // nothing to convert: as constructed

    structure = translation(0, 5, 0);
    store.synchronizeLocal();
    store.synchronizeWorld();
    EXPECT_EQ(entry.value().map(), keypoint.map());
    EXPECT_EQ(entry.value().offset(), keypoint.offset());
    // The one modification comes from synchronizeWorld, which announces an entry even when its
    // value stays the same; synchronizeLocal is silent.
    EXPECT_EQ(log, (Strings{"added tip", "modified tip"}));

    const DependentKeypoints copy = store.clone();
    ASSERT_TRUE(copy.has("tip"));
    EXPECT_EQ(copy["tip"].value().map(), keypoint.map());
}
