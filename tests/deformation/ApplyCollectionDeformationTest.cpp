/*
 * Checks how the deformation of a whole collection is carried from a source to a target, which may
 * be the same object. The tests fill small collections with keypoints, apply the deformation and
 * compare the result with a motion worked out by hand: a structure's own entry moves the point
 * first, then the shared linear transform. A counting receiver is connected after the collections
 * are filled and before the deformation is applied, so that its counts hold just the emissions of
 * that call.
 */
#include "deformation/ApplyCollectionDeformation.h"

#include "deformation/ASCDeformation.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Rotation, shift and scale all differ from the identity, so leaving one out, or applying a
// structure's own motion after this one instead of before it, changes the expected points.
const ScaledIso3 linear({1, 2, 0}, rotationAbout({0, 0, 1}, 0.5), {3, -1, 2}, 1.5);

// Counts the emissions of a collection's collectionChanged signal and of its structures'
// keypoint stores.
class Announcements : public SignalReceiver
{
public:
    // The keypoint stores are connected once, for the structures present at this moment. A
    // structure that joins later raises structuresAdded, but writes to its keypoints are not
    // counted.
    explicit Announcements(AnatomicalStructureCollection& collection)
    {
        collection.collectionChanged.connect(this, [this] { ++collectionChanged; });
        collection.anatomicalStructureAdded.connect(this, [this](AnatomicalStructure*) { ++structuresAdded; });
        for (AnatomicalStructure* structure : collection.anatomicalStructures())
            structure->keypoints().entryModified.connect(
                this, [this](const std::string&, const Eigen::Vector3d&, KeyValueStore<Eigen::Vector3d>::Entry&) {
                    ++keypointsModified;
                });
    }

    int collectionChanged = 0;
    int structuresAdded = 0;
    int keypointsModified = 0;
};

// A collection that refuses every structure handed to it.
class RefusingASC : public GenericASC
{
public:
    using GenericASC::addAnatomicalStructure;
    // The refused structure is destroyed with the parameter when the call ends. The using
    // declaration keeps the inherited overloads reachable, which this override would otherwise
    // hide.
    bool addAnatomicalStructure(std::unique_ptr<AnatomicalStructure>) override { return false; }
};

// Source and target are one object and identifier "a" occurs twice, yet each structure must move
// exactly once. With no entries in the map, the linear part is the whole motion.
TEST(ApplyCollectionDeformation, EmptyMapMovesEveryStructureAndTheOwnObjectsByTheLinearPartInPlace)
{
    GenericASC collection;
    addWithKeypoints(collection, "a", {{"k", {1, 0, 0}}});
    addWithKeypoints(collection, "b", {{"k", {0, 4, 0}}});
    addWithKeypoints(collection, "a", {{"k", {0, 0, 9}}});
    collection.keypoints()["own"] = Eigen::Vector3d(2, 2, 2);
    Announcements heard(collection);

    EXPECT_TRUE(applyDeformation(collection, ASCDeformation(linear), collection, false, false, false));
    for (const auto& [index, before] : {std::pair<int, Eigen::Vector3d>{0, {1, 0, 0}}, {1, {0, 4, 0}}, {2, {0, 0, 9}}})
        EXPECT_LE((keypointOf(*collection.anatomicalStructure(index), "k") - linear * before).norm(), 1e-12) << index;
    EXPECT_LE((keypointOf(collection, "own") - linear * Eigen::Vector3d(2, 2, 2)).norm(), 1e-12);
    // The collection's own matrix starts as the identity and takes the linear part as well, so it
    // ends equal to that part.
    EXPECT_LE((collection.matrixToWorld() - linear.toMatrix()).norm(), 1e-12);
    // One announcement covers three structures, the own keypoint and the matrix. The structures'
    // stores still report: one keypoint in each of three structures gives 3, and the collection's
    // own store is not being watched.
    EXPECT_EQ(heard.collectionChanged, 1);
    // Only the collection-wide signal is held back.
    EXPECT_EQ(heard.keypointsModified, 3);
}

TEST(ApplyCollectionDeformation, AnnouncesOnceEvenWhenNothingIsDeformed)
{
    GenericASC source, target;
    Announcements heard(target);
    applyDeformation(source, ASCDeformation(ScaledIso3()), target, true, true, true);
    EXPECT_EQ(heard.collectionChanged, 1);
}

// With the creation of structures switched on, the missing "x" is added to the target, the added
// signal fires and the slot throws in the middle of the application. The one collectionChanged
// must still be sent before the exception reaches the caller.
TEST(ApplyCollectionDeformation, AnnouncesOnceAndReleasesTheSignalWhenCutShortByAnException)
{
    GenericASC source, target;
    addWithKeypoints(source, "x", {{"k", {1, 0, 0}}});
    Announcements heard(target);
    SignalReceiver thrower;
    target.anatomicalStructureAdded.connect(&thrower, [](AnatomicalStructure*) { throw std::runtime_error("refused"); });

    EXPECT_THROW(applyDeformation(source, ASCDeformation(linear), target, false, true, false), std::runtime_error);
    EXPECT_EQ(heard.collectionChanged, 1);
    // If the exception left the signal held back, this emission would be swallowed and the count
    // would stay at 1.
    target.collectionChanged.emitSignal();
    EXPECT_EQ(heard.collectionChanged, 2);
}

// Of the texts tried, just "true" freezes a structure. A frozen one is spared the linear part as
// well as its own entry.
TEST(ApplyCollectionDeformation, FrozenStructuresAreLeftOut)
{
    for (const char* frozen : {"true", "false", ""})
    {
        GenericASC collection;
        AnatomicalStructure* structure = addWithKeypoints(collection, "a", {{"k", {1, 1, 1}}});
        if (*frozen)
            structure->attributes().setParam("_frozen", std::string(frozen));
        ASCDeformation deformation(translationBy(1, 0, 0));
        deformation.structureDeformations.emplace("a", AnatomicalStructureDeformation(translationBy(0, 1, 0)));
        applyDeformation(collection, deformation, collection, false, false, false);
        // When not frozen, the entry adds (0, 1, 0) and the linear part (1, 0, 0), which takes (1,
        // 1, 1) to (2, 2, 1).
        const Eigen::Vector3d expected = std::string(frozen) == "true" ? Eigen::Vector3d(1, 1, 1) : Eigen::Vector3d(2, 2, 1);
        EXPECT_EQ(keypointOf(*structure, "k"), expected) << "_frozen " << frozen;
    }
}

// When an identifier repeats on both sides, the structures are paired in order of occurrence. The
// map holds one entry per identifier and cannot tell them apart, so the entry is passed over.
TEST(ApplyCollectionDeformation, RepeatedIdentifierPairsKthWithKthUnderTheLinearPartOnly)
{
    GenericASC source, target;
    addWithKeypoints(source, "r", {{"k", {1, 0, 0}}});
    addWithKeypoints(source, "r", {{"k", {2, 0, 0}}});
    addWithKeypoints(target, "r", {{"k", {0, 0, 0}}});
    addWithKeypoints(target, "r", {{"k", {0, 0, 0}}});
    ASCDeformation deformation(linear);
    // If this entry were used, the first keypoint would land at linear * (51, 0, 0) instead of
    // linear * (1, 0, 0).
    deformation.structureDeformations.emplace("r", AnatomicalStructureDeformation(translationBy(50, 0, 0)));

    applyDeformation(source, deformation, target, false, false, false);
    EXPECT_LE((keypointOf(*target.anatomicalStructure(0), "k") - linear * Eigen::Vector3d(1, 0, 0)).norm(), 1e-12);
    EXPECT_LE((keypointOf(*target.anatomicalStructure(1), "k") - linear * Eigen::Vector3d(2, 0, 0)).norm(), 1e-12);
}

// Unlike a repeat on both sides, a repeat in the source alone keeps the entry in use. Both source
// structures are written to the one target in source order, so the later overwrites the earlier.
TEST(ApplyCollectionDeformation, IdentifierTwiceInTheSourceAndOnceInTheTargetAppliesBothTheSecondLast)
{
    GenericASC source, target;
    addWithKeypoints(source, "x", {{"k", {1, 0, 0}}});
    addWithKeypoints(source, "x", {{"k", {2, 0, 0}}});
    AnatomicalStructure* only = addWithKeypoints(target, "x", {{"k", {0, 0, 0}}});
    ASCDeformation deformation(linear);
    deformation.structureDeformations.emplace("x", AnatomicalStructureDeformation(translationBy(0, 7, 0)));
    Announcements heard(target);

    applyDeformation(source, deformation, target, false, false, false);
    // The second structure's (2, 0, 0) plus the entry's (0, 7, 0) gives (2, 7, 0) before the
    // linear part; the first would have left (1, 7, 0).
    EXPECT_LE((keypointOf(*only, "k") - linear * Eigen::Vector3d(2, 7, 0)).norm(), 1e-12);
    // Each application writes the keypoint, then copies the source entry's attributes.
    EXPECT_EQ(heard.keypointsModified, 4);
}

TEST(ApplyCollectionDeformation, MissingStructuresAreClonedAndDeformedOnRequest)
{
    for (const bool create : {false, true})
    {
        GenericASC source, target;
        addWithKeypoints(source, "with entry", {{"k", {1, 0, 0}}});
        addWithKeypoints(source, "linear only", {{"k", {0, 1, 0}}});
        ASCDeformation deformation(linear);
        deformation.structureDeformations.emplace("with entry", AnatomicalStructureDeformation(translationBy(0, 0, 5)));
        Announcements heard(target);

        applyDeformation(source, deformation, target, false, create, false);
        EXPECT_EQ(heard.structuresAdded, create ? 2 : 0);
        // Fatal on failure, because the lookups further down dereference their results untested.
        ASSERT_EQ(target.numAnatomicalStructures(), create ? 2 : 0);
        if (!create)
            continue;
        // The entry takes (1, 0, 0) to (1, 0, 5) before the linear part. The structure without an
        // entry gets the linear part alone.
        EXPECT_LE((keypointOf(*target.anatomicalStructureByIdentifier("with entry"), "k") - linear * Eigen::Vector3d(1, 0, 5)).norm(), 1e-12);
        EXPECT_LE((keypointOf(*target.anatomicalStructureByIdentifier("linear only"), "k") - linear * Eigen::Vector3d(0, 1, 0)).norm(), 1e-12);
        // The source is only read.
        EXPECT_EQ(keypointOf(*source.anatomicalStructure(0), "k"), Eigen::Vector3d(1, 0, 0));
    }
}

// "x" stands before "y" in the source, so a moved "y" proves that the refusal does not end the
// run. The refusal shows in the log, while the call still returns true.
TEST(ApplyCollectionDeformation, RefusedMissingStructureIsReportedAndTheOthersGoOn)
{
    GenericASC source;
    RefusingASC target;
    addWithKeypoints(source, "x", {{"k", {1, 0, 0}}});
    addWithKeypoints(source, "y", {{"k", {0, 1, 0}}});
    target.addAnatomicalStructure("y", std::make_unique<GenericAnatomicalStructure>("y"));
    target.anatomicalStructure(0)->keypoints()["k"] = Eigen::Vector3d::Zero();
    Announcements heard(target);
    ScopedLogCapture log;

    EXPECT_TRUE(applyDeformation(source, ASCDeformation(linear), target, false, true, false));
    EXPECT_EQ(deformationMessages(log, Log::Error), std::vector<std::string>{"Failed to add missing structure with identifier: x"});
    EXPECT_LE((keypointOf(*target.anatomicalStructure(0), "k") - linear * Eigen::Vector3d(0, 1, 0)).norm(), 1e-12);
    EXPECT_EQ(heard.collectionChanged, 1);
}

// The fourth argument, which lets missing objects be created, is on in both passes but is not
// enough by itself: the existing, empty structure receives "k" just when the fifth argument is on
// too.
TEST(ApplyCollectionDeformation, LinearOnlyApplicationFillsAnEmptyTargetStructureOnlyWhenCreatingStructures)
{
    for (const bool createStructures : {false, true})
    {
        GenericASC source, target;
        addWithKeypoints(source, "e", {{"k", {1, 0, 0}}});
        addGeneric(target, "e");
        applyDeformation(source, ASCDeformation(linear), target, true, createStructures, false);
        EXPECT_EQ(target.anatomicalStructure(0)->keypoints().has("k"), createStructures);
    }
}

TEST(ApplyCollectionDeformation, EntryAppliesUnderTheLinearPartOntoAnotherCollection)
{
    GenericASC source, target;
    AnatomicalStructure* from = addWithKeypoints(source, "a", {{"k", {1, 2, 3}}, {"moved", {0, 0, 0}}});
    AnatomicalStructure* to = addWithKeypoints(target, "a", {{"k", {0, 0, 0}}});
    from->attributes().setParam("colour", std::string("red"));
    ASCDeformation deformation(linear);
    AnatomicalStructureDeformation entry(translationBy(1, 0, 0));
    // The first vector is the position the displacement belongs to, here the source keypoint
    // itself, and the second is the displacement.
    entry.keypointDisplacements["k"] = {Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0, 0, 1)};
    deformation.structureDeformations.emplace("a", std::move(entry));

    applyDeformation(source, deformation, target, false, false, false);
    // The displacement takes (1, 2, 3) to (1, 2, 4), the entry's global shift takes that to (2, 2,
    // 4), and the linear part comes last.
    EXPECT_LE((keypointOf(*to, "k") - linear * Eigen::Vector3d(2, 2, 4)).norm(), 1e-12);
    // Without createMissingObjects the target gets no keypoint it lacked.
    EXPECT_FALSE(to->keypoints().has("moved"));
    EXPECT_EQ(keypointOf(*from, "k"), Eigen::Vector3d(1, 2, 3));
}
}    // namespace
