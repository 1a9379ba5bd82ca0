/*
 * Checks collections of anatomical structures at two levels: the base class through a subclass
 * that stores nothing, and GenericASC with real storage. The tests cover lookup, merging, bounds,
 * clearing, and the child nodes that stand for structures while children are enabled. The fixture
 * records the collection's signals as text in `log`, so a test can compare a whole sequence of
 * events. Tests that follow signals clear the log between steps, so that each comparison holds
 * only the latest step.
 */
#include "model/AnatomicalStructureCollection.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/core/SignalBlocker.h"
#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using Strings = std::vector<std::string>;

namespace
{
// The base alone: no storage, so nothing can be added or taken.
class StoragelessCollection : public AnatomicalStructureCollection
{
public:
    StoragelessCollection()
        : AnatomicalStructureCollection(false)
    {
    }
    std::string identifier() const override { return "none"; }
    std::string serializationID() const override { return "none"; }
    std::unique_ptr<AnatomicalStructure> construct() const override { return std::make_unique<StoragelessCollection>(); }
    // The count and both accessors agree on an empty collection, so whatever the base class
    // derives from them must come out empty as well.
    int numAnatomicalStructures() const override { return 0; }
    const AnatomicalStructure* anatomicalStructure(int) const override { return nullptr; }
    AnatomicalStructure* anatomicalStructure(int) override { return nullptr; }
    DataKind kind() const override { return DataKind::Any; }
};

struct AnatomicalStructureCollectionTest : ::testing::Test
{
    GenericASC collection;
    Strings log;
    // Declared last because it is built from the two members above; members are destroyed in
    // reverse order, so it also goes before them.
    CollectionSignalLog signalLog{collection, log};
};
}    // namespace

TEST(AnatomicalStructureCollectionBaseTest, StoresNothingAndHasNoChildren)
{
    StoragelessCollection collection;
    // Declared before the structure because the deletion handler writes to it.
    bool destroyed = false;
    auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
    structure->aboutToBeDeleted.connect([&destroyed] { destroyed = true; });
    EXPECT_FALSE(collection.addAnatomicalStructure(std::move(structure)));
    EXPECT_TRUE(destroyed) << "a refused structure is destroyed with the argument";
    // It was never part of the collection, so taking it must answer null and leave the local
    // object alone.
    GenericAnatomicalStructure outsider("L2");
    EXPECT_EQ(collection.takeAnatomicalStructure(&outsider), nullptr);
    EXPECT_TRUE(collection.empty());
    EXPECT_EQ(collection.name(), "");
    EXPECT_EQ(collection.matrixConvention(), 1);
    // With children enabled the list is still empty, so the zero comes from there being no
    // structures and not from the switch.
    collection.setEnableChildren(true);
    EXPECT_EQ(collection.children().size(), 0u);
}

TEST_F(AnatomicalStructureCollectionTest, EmptinessCountsStructuresAndOwnStores)
{
    EXPECT_TRUE(collection.empty());
    AnatomicalStructure* bare = addGeneric(collection, "L1");
    EXPECT_FALSE(collection.empty()) << "one structure without content";
    // The returned owner is dropped, so the structure is destroyed here and `bare` must not be
    // used again. The collection then holds no structure, and the next check rests on the keypoint
    // alone.
    collection.takeAnatomicalStructure(bare);
    collection.keypoints()["origin"] = Eigen::Vector3d::Zero();
    EXPECT_FALSE(collection.empty()) << "the collection's own content";
}

TEST_F(AnatomicalStructureCollectionTest, LookupsAreExactAndFindTheLowestIndexFirst)
{
    AnatomicalStructure* first = addGeneric(collection, "Liver");
    AnatomicalStructure* spleen = addGeneric(collection, "Spleen");
    AnatomicalStructure* second = addGeneric(collection, "Liver");
    // The const view reaches the const overloads, which must find the same structures as the
    // others.
    const GenericASC& view = collection;

    EXPECT_EQ(collection.anatomicalStructureByIdentifier("Liver"), first);
    EXPECT_EQ(view.anatomicalStructureByIdentifier("Liver"), first);
    EXPECT_EQ(collection.allAnatomicalStructuresByIdentifier("Liver"), (std::vector<AnatomicalStructure*>{first, second}));
    EXPECT_EQ(view.allAnatomicalStructuresByIdentifier("Liver"), (std::vector<const AnatomicalStructure*>{first, second}));
    // Each of these is close to a stored identifier or empty: other case, a trailing space, no
    // text. None may match.
    for (const char* absent : {"liver", "Liver ", ""})
    {
        SCOPED_TRACE(absent);
        EXPECT_EQ(collection.anatomicalStructureByIdentifier(absent), nullptr);
        EXPECT_TRUE(collection.allAnatomicalStructuresByIdentifier(absent).empty());
    }
    EXPECT_EQ(collection.anatomicalStructures(), (std::vector<AnatomicalStructure*>{first, spleen, second}));
    EXPECT_EQ(collection.anatomicalStructureIndex(spleen), 1);
    // Has the identifier of two stored structures and still gets -1, because the index is found by
    // object and not by identifier.
    GenericAnatomicalStructure outsider("Liver");
    EXPECT_EQ(collection.anatomicalStructureIndex(&outsider), -1);
    EXPECT_EQ(collection.size(), 3) << "the structures are the selectable items";
}

TEST_F(AnatomicalStructureCollectionTest, MergeAddsClonesAndOptionallySkipsKnownIdentifiers)
{
    GenericASC other;
    other.addAnatomicalStructure("Revududu.Liver", structureWithPoint("Revududu.Liver", {1, 2, 3}));
    other.addAnatomicalStructure("Revududu.Spleen", structureWithPoint("Revududu.Spleen", {4, 5, 6}));
    // The source repeats this identifier, which shows against what the skipping compares. The
    // first Spleen is added, and the second is then skipped because the target already holds the
    // first, so the check follows the target as it grows.
    other.addAnatomicalStructure("Revududu.Spleen", structureWithPoint("Revududu.Spleen", {7, 8, 9}));

    struct Case
    {
        bool skipExisting;
        Strings identifiers;
        Strings warnings;
    };
    // When skipping, Liver and the second Spleen are left out with one warning each, which shows
    // the short name without its prefix. Otherwise the target's own Liver is followed by all three
    // clones, and nothing is logged.
    const Case cases[] = {
        {true, {"Revududu.Liver", "Revududu.Spleen"},
         {"Skipping Liver, as it exists already.", "Skipping Spleen, as it exists already."}},
        {false, {"Revududu.Liver", "Revududu.Liver", "Revududu.Spleen", "Revududu.Spleen"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.skipExisting);
        GenericASC target;
        addGeneric(target, "Revududu.Liver");
        // Capturing starts after the target is set up, so only messages from the merge are
        // compared.
        ScopedLogCapture capture;
        target.merge(other, c.skipExisting);
        EXPECT_EQ(identifiers(target), c.identifiers);
        Strings warnings;
        for (const Log::Message& m : capture.messages(Log::Warning))
        {
            EXPECT_EQ(m.category, "AnatomicalStructureCollection::merge");
            warnings.push_back(m.text);
        }
        EXPECT_EQ(warnings, c.warnings);
        // The first match is the clone of the source's structure 1 in both cases, so its keypoint
        // must be (4, 5, 6) and not the (7, 8, 9) of the later duplicate.
        const AnatomicalStructure* merged = target.allAnatomicalStructuresByIdentifier("Revududu.Spleen").front();
        EXPECT_NE(merged, other.anatomicalStructure(1)) << "a clone, not the other's structure";
        EXPECT_EQ(merged->keypoints()["k"].value(), Eigen::Vector3d(4, 5, 6));
    }
    EXPECT_EQ(other.numAnatomicalStructures(), 3) << "the source keeps its structures";
}

// The structures to merge are listed before the first is added, so a collection merged into
// itself is doubled once, not without end.
TEST_F(AnatomicalStructureCollectionTest, MergingIntoItselfDoublesOnceOrSkipsEverything)
{
    addGeneric(collection, "L1");
    addGeneric(collection, "L2");
    {
        ScopedLogCapture capture;
        // Every structure finds itself already present, so nothing is added and each of the two
        // gives a warning.
        collection.merge(collection, true);
        EXPECT_EQ(identifiers(collection), (Strings{"L1", "L2"}));
        EXPECT_EQ(capture.messages(Log::Warning).size(), 2u);
    }
    collection.merge(collection, false);
    EXPECT_EQ(identifiers(collection), (Strings{"L1", "L2", "L1", "L2"}));
    // Structure 2 is the copy of structure 0: the same identifier, but an object of its own.
    EXPECT_NE(collection.anatomicalStructure(2), collection.anatomicalStructure(0));
}

TEST_F(AnatomicalStructureCollectionTest, BoundsCoverPointLikeContentOfStructuresAndCollection)
{
    AnatomicalStructure* organ = addGeneric(collection, "organ");
    organ->keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
    organ->meshes()["m"] = meshAt("m", Eigen::Vector3d(10, 0, 0));
    AnatomicalStructure* flat = addGeneric(collection, "flat");
    // Placed far outside the other content, so that counting the image would push the maximum well
    // past (10, 2, 3).
    flat->images()["i"] = imageSet("i", translation(100, 100, 100));
    flat->planes()["p"] = Eigen::Vector4d(0, 0, 1, -500);
    collection.keypoints()["own"] = Eigen::Vector3d(-1, -1, -1);

    // The minimum comes from the collection's own keypoint. The maximum takes x = 10 from the mesh
    // and y = 2, z = 3 from the organ's keypoint, so all three sources are needed to reach this
    // box.
    const Geometry::AlignedBox box = collection.bounds();
    EXPECT_EQ(box.min(), Eigen::Vector3d(-1, -1, -1));
    EXPECT_EQ(box.max(), Eigen::Vector3d(10, 2, 3)) << "images and planes do not count";

    // Content that does not count leaves the box invalid even when there is nothing else to
    // measure.
    GenericASC imagesOnly;
    addGeneric(imagesOnly, "flat")->images()["i"] = imageSet("i");
    EXPECT_FALSE(imagesOnly.bounds().isValid());
}

TEST_F(AnatomicalStructureCollectionTest, ClearTakesEveryStructureThenClearsTheCollectionItself)
{
    addGeneric(collection, "L1");
    addGeneric(collection, "L2");
    collection.keypoints()["own"] = Eigen::Vector3d::Zero();
    collection.attributes().setParam("note", std::string("x"));
    // Children are enabled so that clearing also has nodes to remove, and the log is emptied next
    // to drop the entries of the set-up.
    collection.setEnableChildren(true);
    log.clear();

    // Structures leave one by one from the front, each with its own pair of signals, before the
    // keypoints and attributes are emptied.
    collection.clear();
    // The collection's own node handling was connected first, so its announcement comes first.
    EXPECT_EQ(log, (Strings{"child- L1", "removed L1", "child- L2", "removed L2"}));
    EXPECT_EQ(collection.numAnatomicalStructures(), 0);
    EXPECT_TRUE(collection.keypoints().empty());
    EXPECT_TRUE(collection.attributes().empty());
    EXPECT_EQ(collection.children().size(), 0u);
}

TEST_F(AnatomicalStructureCollectionTest, ChildNodesAppearAndDisappearAsAWhole)
{
    addGeneric(collection, "Revududu.Liver");
    addGeneric(collection, "L1");
    EXPECT_EQ(log, (Strings{"added Revududu.Liver", "added L1"})) << "no child signal while children are disabled";
    EXPECT_EQ(collection.children().size(), 0u);
    log.clear();

    collection.setEnableChildren(true);
    // The repeated call must change nothing; a second round of nodes would show up as extra
    // "child+" entries in the log.
    collection.setEnableChildren(true);
    EXPECT_TRUE(collection.childrenEnabled());
    EXPECT_EQ(log, (Strings{"child+ Liver", "child+ L1"})) << "named by the structure's description, once";
    const DataList nodes = collection.children();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->name(), "Liver");
    EXPECT_EQ(nodes[0]->kind(), DataKind::Any);
    EXPECT_EQ(nodes[0]->matrixConvention(), 1);
    log.clear();

    AnatomicalStructure* added = addGeneric(collection, "L2");
    // The result is not kept, so the Liver structure is destroyed at once. Its node's signal shows
    // the description "Liver", while the structure's own signal shows the full identifier.
    collection.takeAnatomicalStructure(collection.anatomicalStructure(0));
    EXPECT_EQ(log, (Strings{"child+ L2", "added L2", "child- Liver", "removed Revududu.Liver"}));
    // With Liver gone the nodes are L1 and L2, so the added structure's node has moved to index 1,
    // in step with the structures.
    EXPECT_EQ(collection.children()[1]->name(), "L2");
    log.clear();

    // Only the nodes go. The structures stay in place, which the last line confirms by finding L2
    // still at index 1.
    collection.setEnableChildren(false);
    EXPECT_EQ(log, (Strings{"child- L1", "child- L2"}));
    EXPECT_EQ(collection.children().size(), 0u);
    EXPECT_EQ(collection.anatomicalStructureIndex(added), 1);
}

// A structure added while the collection did not hear of it still gets its node.
TEST_F(AnatomicalStructureCollectionTest, ChildrenMakeNodesThatTheAddSignalMissed)
{
    {
        // While blocked, the signal reaches none of its listeners, including the collection's own
        // node handling. The block ends before children are enabled, so the node must come from
        // the stored structures and not from the signal.
        SignalBlocker blocker(collection.anatomicalStructureAdded);
        addGeneric(collection, "L1");
    }
    collection.setEnableChildren(true);
    ASSERT_EQ(collection.children().size(), 1u);
    EXPECT_EQ(collection.children()[0]->name(), "L1");
    // Two separate calls must return the same node, as a new one each time would give different
    // addresses.
    EXPECT_EQ(collection.children()[0], collection.children()[0]) << "made once";
}

TEST_F(AnatomicalStructureCollectionTest, StructureSignalsFollowTheChange)
{
    std::vector<int> countsSeen;
    std::vector<int> indicesSeen;
    // Both handlers query the collection from inside the signal, which shows that the list has
    // already changed by then: count 1 and index 0 after adding, count 0 and index -1 after
    // removal.
    collection.anatomicalStructureAdded.connect([&](AnatomicalStructure* s) {
        countsSeen.push_back(collection.numAnatomicalStructures());
        indicesSeen.push_back(collection.anatomicalStructureIndex(s));
    });
    collection.anatomicalStructureRemoved.connect([&](AnatomicalStructure* s) {
        countsSeen.push_back(collection.numAnatomicalStructures());
        indicesSeen.push_back(collection.anatomicalStructureIndex(s));
        EXPECT_EQ(s->identifier(), "L1") << "the structure is still alive";
    });
    AnatomicalStructure* structure = addGeneric(collection, "L1");
    // Keeping the returned owner keeps the structure alive, so its address can still be compared
    // with the one that was added.
    std::unique_ptr<AnatomicalStructure> taken = collection.takeAnatomicalStructure(structure);
    EXPECT_EQ(taken.get(), structure);
    EXPECT_EQ(countsSeen, (std::vector<int>{1, 0}));
    EXPECT_EQ(indicesSeen, (std::vector<int>{0, -1}));
}
