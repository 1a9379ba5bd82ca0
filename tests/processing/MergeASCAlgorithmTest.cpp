/*
 * Checks how MergeASCAlgorithm merges collections and, given exactly one, joins groups of its
 * structures (spine, ribs, lungs, sacrum) into one structure per group. Most tests build a fresh
 * collection, pass it through runOn(), which sets the flags, runs the algorithm and hands back the
 * output, and then compare order, mesh sizes, entry owners and log messages. In copy mode the
 * result is a new collection and the input stays as it was; in place the input itself changes and
 * the output list is empty. Tests of log messages open a ScopedLogCapture after the set-up and
 * before compute().
 */
#include "processing/MergeASCAlgorithm.h"

#include "JoinTestCollections.h"
#include "io/ASCRevududuFileUtils.h"
#include "io/ArchiveKeptContent.h"
#include "io/ArchiveMetadataSchema.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/DataList.h"
#include "platform/data/Mesh.h"
#include "platform/data/OwningDataList.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// "L1", "T1", "C1", "Rib 3", "LEFT RIB", "lung_rib", "Revududu.Spine.Sacrum", in this order.
/// The vertebrae each hold a mesh "Body" (L1's placed by its own matrix) and a keypoint; only
/// T1 has a mesh "Extra".
std::unique_ptr<GenericASC> skeleton()
{
    auto collection = std::make_unique<GenericASC>();
    const std::vector<std::pair<std::string, Eigen::Vector3d>> vertebrae = {
        {"L1", {0, 0, 0}}, {"T1", {0, 0, 20}}, {"C1", {0, 0, 40}}};
    for (const auto& [identifier, centre] : vertebrae)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        // 10, 30 and 50 vertices for z = 0, 20 and 40. As the counts differ, a joined mesh shows
        // by its size and vertex offsets which parts it took and in what order.
        addMesh(*structure, "Body", fan(centre, 10 + int(centre.z())), identifier);
        structure->keypoints()["Tip"] = centre;
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    // Moves L1's mesh by 100 along x through its matrix alone. A join that copied stored vertices
    // without applying the matrix would put L1 in the wrong place and fail the spine test.
    Eigen::Matrix4d shifted = Eigen::Matrix4d::Identity();
    shifted(0, 3) = 100.0;
    collection->anatomicalStructureByIdentifier("L1")->meshes()["Body"].value()->setMatrixToWorld(shifted);
    addMesh(*collection->anatomicalStructureByIdentifier("T1"), "Extra", fan({5, 5, 5}, 4), "T1");
    // "lung_rib" fits both the rib and the lung group, so it shows which group takes a structure
    // first. The sacrum's name begins with the spine's, yet mergeSpine leaves it alone.
    for (const std::string identifier : {"Rib 3", "LEFT RIB", "lung_rib", "Revududu.Spine.Sacrum"})
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        addMesh(*structure, "Body", fan({0, 50, 0}, 5), identifier);
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}

std::vector<std::string> identifiers(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> result;
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
        result.push_back(structure->identifier());
    return result;
}

/// What the collection holds: per structure its identifier, its meshes with their vertices
/// (world) and entry owners, and its keypoints.
std::string contents(const AnatomicalStructureCollection& collection)
{
    std::string text;
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
    {
        text += structure->identifier() + ":";
        for (const auto& [key, entry] : structure->meshes())
        {
            text += " " + key + "/" + ownerOf(*structure, key);
            const Mesh& mesh = *entry.value();
            for (int i = 0; i < mesh.numberOfVertices(); ++i)
            {
                // Vertices are compared where they lie in the world, so a mesh placed by its
                // matrix and one with the same positions stored directly give the same text, up to
                // rounding.
                const Eigen::Vector3d p = (mesh.matrixToWorld() * mesh.vertex(i).homogeneous()).head<3>();
                text += fmt::format(" ({},{},{})", p.x(), p.y(), p.z());
            }
        }
        for (const auto& [key, entry] : structure->keypoints())
            text += fmt::format(" {}=({},{},{})", key, entry.value().x(), entry.value().y(), entry.value().z());
        text += "\n";
    }
    return text;
}

// Returns the joined copy, or null for an in-place run, whose result is the input itself. Success
// is expected even when a collection refuses a group's result, so a test of that case has to look
// at the log.
std::unique_ptr<AnatomicalStructureCollection> runOn(AnatomicalStructureCollection& input,
                                                     const std::vector<std::string>& flags, bool inPlace = false)
{
    MergeASCAlgorithm merge({&input});
    merge.inPlace.setValue(inPlace);
    for (const std::string& flag : flags)
    {
        // The last branch takes every remaining string, so a new flag needs a branch of its own
        // before it.
        Parameter<bool>* parameter = flag == "mergeSpine" ? &merge.mergeSpine
                                     : flag == "mergeRibs" ? &merge.mergeRibs
                                     : flag == "mergeLungs" ? &merge.mergeLungs
                                                            : &merge.mergeSacrum;
        parameter->setValue(true);
    }
    merge.compute();
    EXPECT_EQ(merge.status(), Algorithm::Success);
    OwningDataList output = merge.takeOutput();
    EXPECT_EQ(output.size(), inPlace ? 0u : 1u);
    // Ownership moves out of the output list, so the returned collection outlives the list and the
    // algorithm, which both end with this function.
    auto collections = output.extractAll<AnatomicalStructureCollection>();
    return collections.empty() ? nullptr : std::move(collections.front());
}
}    // namespace

TEST(MergeASCAlgorithmJoin, SpineJoinsTheVertebraeMeshesAtTheirWorldPositionsWithTheLastAttributes)
{
    auto input = skeleton();
    // The expected position is worked out from the input: stored vertex 3 plus the shift of 100 in
    // x. L1 comes first in the joined mesh, so its vertex 3 keeps that index there.
    const Mesh& l1 = *input->anatomicalStructureByIdentifier("L1")->meshes()["Body"].value();
    const Eigen::Vector3d l1World = (l1.matrixToWorld() * l1.vertex(3).homogeneous()).head<3>();
    auto output = runOn(*input, {"mergeSpine"});

    EXPECT_THAT(identifiers(*output),
                testing::ElementsAre("Rib 3", "LEFT RIB", "lung_rib", "Revududu.Spine.Sacrum", "Revududu.Spine"));
    const AnatomicalStructure& spine = *output->anatomicalStructureByIdentifier("Revududu.Spine");
    const Mesh& body = *spine.meshes()["Body"].value();
    // Vertices and faces add up without welding: a fan of n vertices has n - 2 faces, so 10, 30
    // and 50 vertices bring 8, 28 and 48 faces.
    EXPECT_EQ(body.numberOfVertices(), 10 + 30 + 50);
    EXPECT_EQ(body.numberOfFaces(), 8 + 28 + 48);
    EXPECT_TRUE(body.matrixToWorld().isIdentity());
    EXPECT_LT((body.vertex(3) - l1World).norm(), 1e-4) << "mesh vertices are single precision";
    EXPECT_TRUE(body.vertex(40).isApprox(Eigen::Vector3d(0, 0, 40)));    // C1's centre, after L1 and T1
    // Where several members hold the same key, the last one's attributes win, here C1's. "Extra"
    // exists in T1 alone and keeps its owner.
    EXPECT_EQ(ownerOf(spine, "Body"), "C1");
    EXPECT_EQ(ownerOf(spine, "Extra"), "T1");
    EXPECT_EQ(spine.meshes()["Extra"].value()->numberOfVertices(), 4);
    // Each vertebra has a "Tip" keypoint, so an empty list shows that the join leaves keypoints
    // out rather than picking one of the three.
    EXPECT_TRUE(spine.keypoints().empty());
    EXPECT_EQ(contents(*input), contents(*skeleton())) << "the copy mode leaves the input alone";
}

// What a file held for the joined structures that nothing reads goes on with the spine, for a
// save to write back: L1's and T1's groups (both of one name, the later named in a warning),
// their parameters (T1's of a name L1 keeps with another value named as dropped) and what
// their "parameters" held; what L1 kept inside a deformation goes with the deformation.
TEST(MergeASCAlgorithmJoin, WhatTheJoinedStructuresKeptUnreadGoesOnWithTheJoinedOne)
{
    auto input = skeleton();
    // Loads a hand-built tree into a structure that is already there, so that what the loader does
    // not read stays with it. A failed ASSERT_TRUE leaves only this lambda, not the test. The log
    // capture ends with each call, which keeps load messages out of the one opened later.
    const auto keep = [&input](const std::string& identifier, const std::function<void(Properties&)>& peer) {
        Properties tree;
        peer(tree);
        OwningDataList none;
        ScopedLogCapture kept;
        ASSERT_TRUE(ASCRevududuFileUtils::loadSingleAnatomicalStructure(
            none, input->anatomicalStructureByIdentifier(identifier), &tree, "0", false));
    };
    keep("L1", [](Properties& tree) {
        tree.addSubProperties("peerAnnotations")->setParam("note", "from L1");
        tree.setParam("peerScore", 1);
        tree.addSubProperties("parameters")->setParam("peerLevel", 1);
        tree.addSubProperties("deformation_registration")->setParam("peerWeight", 0.5);
    });
    // T1 meets L1 in three ways: "peerAnnotations" repeats a group name, so both groups stay and a
    // warning tells of it; "peerScore" clashes, 2 against 1, and is dropped with a warning;
    // "peerRig" and "peerOrigin" are new and pass silently.
    keep("T1", [](Properties& tree) {
        tree.addSubProperties("peerRig")->setParam("joints", 3);
        tree.addSubProperties("peerAnnotations")->setParam("note", "from T1");
        tree.setParam("peerScore", 2);
        tree.setParam("peerOrigin", "scanner");
    });

    ScopedLogCapture log;
    auto output = runOn(*input, {"mergeSpine"});
    std::vector<std::string> warnings;
    for (const Log::Message& m : log.messages(Log::Warning))
        warnings.push_back(m.category + "|" + m.text);
    const std::string prefix = "Rivized.MergeASCAlgorithm|Joining ";
    // Order matters here: L1 reports before T1, and within T1 the parameter before the group. C1
    // kept nothing and goes unmentioned.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  prefix + "\"L1\" into \"Revududu.Spine\": the content of \"deformation_registration\", kept unread, "
                           "is dropped with its deformation, which the joined structure does not hold",
                  prefix + "\"T1\" into \"Revududu.Spine\": parameter \"peerScore\", kept unread, is dropped: the "
                           "joined structure keeps another value under that name",
                  prefix + "\"T1\" into \"Revududu.Spine\": group \"peerAnnotations\", kept unread, follows one of "
                           "that name kept before, which a reader of the name finds first"}));

    // The spine as a save writes it.
    DataList objects;
    OwningDataList keepAlive;
    Properties saved;
    ASCRevududuFileUtils::saveAnatomicalStructure(objects, *output->anatomicalStructureByIdentifier("Revududu.Spine"),
                                                  &saved, *output, keepAlive);
    std::vector<std::string> peerGroups;
    for (const Properties* group : saved.subPropertiesList())
        if (group->name().starts_with("peer"))
        {
            // The note stays empty for a group without that parameter, such as "peerRig", which is
            // then listed by name alone. The notes tell the two "peerAnnotations" groups apart.
            std::string note;
            group->param("note", note);
            peerGroups.push_back(group->name() + (note.empty() ? "" : " " + note));
        }
    EXPECT_EQ(peerGroups, (std::vector<std::string>{"peerAnnotations from L1", "peerRig", "peerAnnotations from T1"}));
    // For kept parameters the first member's value stands, so the score is L1's 1. This is the
    // reverse of mesh attributes, where the last member wins.
    int score = 0;
    int level = 0;
    std::string origin;
    EXPECT_TRUE(saved.param("peerScore", score));
    EXPECT_EQ(score, 1);
    EXPECT_TRUE(saved.param("peerOrigin", origin));
    EXPECT_EQ(origin, "scanner");
    EXPECT_TRUE(saved.subProperties("parameters")->param("peerLevel", level));
    EXPECT_EQ(level, 1);
}

// What structures kept of an archive's metadata goes on with the joined one as the JSON it was,
// the members of each that the other lacks, for an export to an archive to write back.
TEST(MergeASCAlgorithmJoin, MembersKeptOfAnArchiveGoOnWithTheJoinedOneAsTheyWere)
{
    auto input = skeleton();
    const ArchiveMetadataSchema::StructureLevels levels(nullptr);
    // Reads the text under the root level's schema, then keeps the unread members on the
    // structure; one budget serves both steps. The schema is passed by pointer, so "levels" has to
    // outlive each call.
    const auto keep = [&](const std::string& identifier, const std::string& metadata) {
        PropertiesIO::JsonReading reading;
        reading.schema = &levels.root();
        PropertiesIO::ReadBudget budget;
        const auto tree = PropertiesIO::readJSON(metadata, budget, reading);
        ASSERT_TRUE(tree) << tree.error();
        ScopedLogCapture kept;
        ASSERT_FALSE(ArchiveKeptContent::keep(*input->anatomicalStructureByIdentifier(identifier), tree.value(),
                                              levels.root().unread(), identifier, budget));
    };
    // "peerA" clashes, 1 against 3, and L1's value stands; "peerB" and "peerC" each have one
    // source. The null and the 1.50 show whether values survive as written: a detour through a
    // number would turn 1.50 into 1.5.
    keep("L1", R"({"peerA": 1, "peerB": [2, null]})");
    keep("T1", R"({"peerA": 3, "peerC": {"x": 1.50}})");

    ScopedLogCapture log;
    auto output = runOn(*input, {"mergeSpine"});
    std::vector<std::string> warnings;
    for (const Log::Message& m : log.messages(Log::Warning))
        warnings.push_back(m.text);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Joining \"T1\" into \"Revududu.Spine\": member \"peerA\", kept "
                                                  "unread, is dropped: the joined structure keeps another value under "
                                                  "that name"}));
    Properties metadata;
    std::vector<std::string> left;
    ArchiveKeptContent::writeBack(*output->anatomicalStructureByIdentifier("Revududu.Spine"), metadata, left);
    // The message is evaluated only when the expectation fails, and then the vector has an entry,
    // so front() is not called on an empty one.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(PropertiesIO::toJSONString(metadata, -1).value_or(""), R"({"peerA":1,"peerB":[2,null],"peerC":{"x":1.50}})");
}

TEST(MergeASCAlgorithmJoin, RibsAndLungsGatherTheirNamesCaseInsensitivelyRibsFirst)
{
    auto input = skeleton();
    auto output = runOn(*input, {"mergeRibs", "mergeLungs"});
    EXPECT_THAT(identifiers(*output),
                testing::ElementsAre("L1", "T1", "C1", "Revududu.Spine.Sacrum", "Revududu.Ribs", "Revududu.Lungs"));
    // "Rib 3", "LEFT RIB" and "lung_rib" bring 5 vertices each. Ribs are gathered first, so
    // "lung_rib" is already taken when the lungs' turn comes, and their structure is created
    // empty.
    EXPECT_EQ(output->anatomicalStructureByIdentifier("Revududu.Ribs")->meshes()["Body"].value()->numberOfVertices(), 15);
    EXPECT_TRUE(output->anatomicalStructureByIdentifier("Revududu.Lungs")->empty());
}

TEST(MergeASCAlgorithmJoin, GroupsWithoutMembersStillGetTheirStructure)
{
    GenericASC input;
    input.addAnatomicalStructure("L1", std::make_unique<GenericAnatomicalStructure>("L1"));
    // "L1" is no rib, so the group finds no members; the flag alone is enough to append its
    // structure.
    auto output = runOn(input, {"mergeRibs"});
    EXPECT_THAT(identifiers(*output), testing::ElementsAre("L1", "Revududu.Ribs"));
    EXPECT_TRUE(output->anatomicalStructureByIdentifier("Revududu.Ribs")->empty());
}

TEST(MergeASCAlgorithmJoin, AnExistingSpineReceivesTheJoinedEntriesAndKeepsItsOthers)
{
    auto input = skeleton();
    auto spine = std::make_unique<GenericAnatomicalStructure>("Revududu.Spine");
    addMesh(*spine, "Body", fan({0, 0, 0}, 3), "spine");
    addMesh(*spine, "Own", fan({0, 0, 0}, 3), "spine");
    input->addAnatomicalStructure("Revududu.Spine", std::move(spine));

    // The old spine's "Body" is replaced, not extended: 90 vertices come from L1, T1 and C1, where
    // adding to the old 3 would give 93. No joined mesh is called "Own", so that one stays.
    auto output = runOn(*input, {"mergeSpine"});
    const AnatomicalStructure& joined = *output->anatomicalStructureByIdentifier("Revududu.Spine");
    EXPECT_EQ(output->allAnatomicalStructuresByIdentifier("Revududu.Spine").size(), 1u);
    EXPECT_EQ(ownerOf(joined, "Body"), "C1");
    EXPECT_EQ(joined.meshes()["Body"].value()->numberOfVertices(), 90);
    EXPECT_EQ(ownerOf(joined, "Own"), "spine");
}

TEST(MergeASCAlgorithmJoin, TheSacrumIsTheFirstMemberOfItsOwnGroup)
{
    auto input = skeleton();
    auto s1 = std::make_unique<GenericAnatomicalStructure>("S1");
    addMesh(*s1, "Body", fan({0, 60, 0}, 6), "S1");
    input->addAnatomicalStructure("S1", std::move(s1));
    // Unlike an existing spine, the existing sacrum counts as a member, so its mesh is joined with
    // S1's instead of being replaced. S1 comes later, so its attributes win.
    auto output = runOn(*input, {"mergeSacrum"});
    EXPECT_EQ(identifiers(*output).back(), "Revududu.Spine.Sacrum");
    const AnatomicalStructure& sacrum = *output->anatomicalStructureByIdentifier("Revududu.Spine.Sacrum");
    const Mesh& body = *sacrum.meshes()["Body"].value();
    // Fatal, because vertex 5, the first one from S1, is read next and needs a mesh of at least
    // six vertices.
    ASSERT_EQ(body.numberOfVertices(), 5 + 6);
    EXPECT_TRUE(body.vertex(5).isApprox(Eigen::Vector3d(0, 60, 0))) << "the old sacrum's vertices come first";
    EXPECT_EQ(ownerOf(sacrum, "Body"), "S1");
}

TEST(MergeASCAlgorithmJoin, InPlaceAnnouncesEachTakenStructureAndEachGroupOnce)
{
    auto input = skeleton();
    SignalReceiver receiver;
    std::vector<std::string> removed;
    int changes = 0;
    input->anatomicalStructureRemoved.connect(&receiver, [&](AnatomicalStructure* s) { removed.push_back(s->identifier()); });
    input->collectionChanged.connect(&receiver, [&] { ++changes; });

    EXPECT_EQ(runOn(*input, {"mergeSpine", "mergeLungs"}, true), nullptr);
    // With mergeRibs off, "lung_rib" is free for the lungs. The other two ribs match neither
    // enabled group and are not announced.
    EXPECT_THAT(removed, testing::ElementsAre("L1", "T1", "C1", "lung_rib"));
    // One signal per group, although four structures leave and two arrive.
    EXPECT_EQ(changes, 2);
    EXPECT_THAT(identifiers(*input), testing::ElementsAre("Rib 3", "LEFT RIB", "Revududu.Spine.Sacrum",
                                                          "Revududu.Spine", "Revududu.Lungs"));
}

TEST(MergeASCAlgorithmJoin, OneInputWithoutFlagsGivesAPlainCopyOrNothing)
{
    auto input = skeleton();
    auto copy = runOn(*input, {});
    EXPECT_EQ(identifiers(*copy), identifiers(*input));
    EXPECT_EQ(runOn(*input, {}, true), nullptr);
    EXPECT_EQ(identifiers(*input).size(), 7u);
}

TEST(MergeASCAlgorithmJoin, AnInPlaceRunDoesNotHandOverTheCopyOfAnEarlierRun)
{
    auto input = skeleton();
    MergeASCAlgorithm merge({input.get()});
    // The first run's copy is deliberately left untaken. compute() has to discard it, or
    // takeOutput() after the in-place run would hand over a stale collection.
    merge.compute();
    merge.inPlace.setValue(true);
    merge.mergeRibs.setValue(true);
    merge.compute();
    EXPECT_EQ(merge.status(), Algorithm::Success);
    EXPECT_TRUE(merge.takeOutput().empty());
    EXPECT_NE(input->anatomicalStructureByIdentifier("Revududu.Ribs"), nullptr);
}

TEST(MergeASCAlgorithmJoin, BallSegmentationsOnCropsOfOneLatticeBecomeTheirUnion)
{
    // The centres lie sqrt(49 + 4), about 7.3, apart and the radii add up to 8, so the balls
    // overlap and the join has to cope with points set in both images.
    const Eigen::Vector3d a(6, 8, 6), b(13, 10, 6);
    auto ball = [](const Eigen::Vector3d& centre) {
        return [centre](const Eigen::Vector3d& p) { return (p - centre).norm() <= 4.0 ? (unsigned char)(1) : (unsigned char)(0); };
    };
    GenericASC input;
    for (auto [identifier, offset, centre] : {std::tuple{"L1", Eigen::Vector3i(0, 2, 0), a}, std::tuple{"L2", Eigen::Vector3i(8, 4, 1), b}})
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        structure->images()["Segmentation"] = latticeCrop(offset, {12, 14, 12}, ball(centre));
        input.addAnatomicalStructure(identifier, std::move(structure));
    }
    auto output = runOn(input, {"mergeSpine"});
    const SharedImageSet& joined = *output->anatomicalStructureByIdentifier("Revududu.Spine")->images()["Segmentation"].value();
    const ImageDescriptorWorld grid = joined.get()->descriptorWorld();
    // The joined grid spans both crops: x 0..11 and 8..19 give 20, y 2..15 and 4..17 give 16, z
    // 0..11 and 1..12 give 13. The check is fatal because the loops below read exactly this many
    // pixels.
    ASSERT_EQ(grid.dimensions(), Eigen::Vector3i(20, 16, 13));
    EXPECT_EQ(grid.pixelType, PixelType::UnsignedByte);
    const auto* labels = dynamic_cast<const TypedImage<unsigned char>*>(joined.get()->mem());
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    int mismatches = 0, inside = 0;
    // Follows the pixels in memory, x fastest and z slowest, so it steps in the innermost loop.
    std::size_t i = 0;
    for (int z = 0; z < 13; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x, ++i)
            {
                const Eigen::Vector3d p = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                // The bitwise or gives 1 in the overlap too, where a sum would give 2. Positions
                // come from the joined image's own matrix, so a misplaced grid shows up as
                // mismatches.
                const int expected = ball(a)(p) | ball(b)(p);
                mismatches += labels->pointer()[i] != expected;
                inside += expected;
            }
    EXPECT_EQ(mismatches, 0);
    // Without this, a grid lying away from both balls could match with zeros everywhere.
    EXPECT_GT(inside, 2 * 200);
}

TEST(MergeASCAlgorithm, TwoCollectionsKeepTheTargetsOwnStructureAndIgnoreTheGroupFlags)
{
    GenericASC first, second;
    auto mine = std::make_unique<GenericAnatomicalStructure>("L1");
    mine->keypoints()["Mine"] = Eigen::Vector3d::Zero();
    first.addAnatomicalStructure("L1", std::move(mine));
    second.addAnatomicalStructure("L1", std::make_unique<GenericAnatomicalStructure>("L1"));
    second.addAnatomicalStructure("T1", std::make_unique<GenericAnatomicalStructure>("T1"));
    // The warning describes the skipped structure, which is the second collection's L1, not the
    // target's.
    const std::string described = second.anatomicalStructureByIdentifier("L1")->describe();

    MergeASCAlgorithm merge({&first, &second});
    merge.mergeSpine.setValue(true);
    ScopedLogCapture log;
    merge.compute();
    EXPECT_EQ(merge.status(), Algorithm::Success);
    auto output = merge.takeOutput().extractAll<AnatomicalStructureCollection>();
    ASSERT_EQ(output.size(), 1u);
    // The spine flag is set, yet L1 and T1 stay apart, as groups are joined only for a single
    // input. T1 is new and gets appended; the second L1 is skipped whole, not merged entry by
    // entry.
    EXPECT_THAT(identifiers(*output.front()), testing::ElementsAre("L1", "T1"));
    EXPECT_TRUE(output.front()->anatomicalStructureByIdentifier("L1")->keypoints().has("Mine"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, Log::Warning);
    EXPECT_EQ(log.messages()[0].category, "AnatomicalStructureCollection::merge");
    EXPECT_EQ(log.messages()[0].text, "Skipping " + described + ", as it exists already.");
    // The first collection is the target, but the merge works on a copy of it, so it still lacks
    // T1.
    EXPECT_THAT(identifiers(first), testing::ElementsAre("L1"));
}

TEST(MergeASCAlgorithm, NoInputLogsOnlyWhileTheCategoryAcceptsErrors)
{
    MergeASCAlgorithm merge({});
    ScopedLogCapture log;
    merge.compute();
    // Without input the status is Unknown rather than Success, and the log gives the reason.
    EXPECT_EQ(merge.status(), Algorithm::Unknown);
    EXPECT_TRUE(merge.takeOutput().empty());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, Log::Error);
    EXPECT_EQ(log.messages()[0].category, "Rivized.MergeASCAlgorithm");
    EXPECT_EQ(log.messages()[0].text, "Not enough input data");

    log.clear();
    // Level 5 silences this category's errors. The setting belongs to Log, not to the capture, so
    // it goes back to 0 right after the run; otherwise it would outlast this test. The status does
    // not depend on it.
    Log::setCategoryLevel("Rivized.MergeASCAlgorithm", 5);
    merge.compute();
    Log::setCategoryLevel("Rivized.MergeASCAlgorithm", 0);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(merge.status(), Algorithm::Unknown);
}

TEST(MergeASCAlgorithm, GroupFlagsAreHiddenUnlessThereIsExactlyOneInput)
{
    GenericASC a, b;
    MergeASCAlgorithm one({&a}), two({&a, &b});
    // A visible parameter lacks the "hidden" key altogether, so visibility is tested by absence
    // and not by a value of "false".
    for (ParameterBase* p : {(ParameterBase*)&one.mergeSpine, (ParameterBase*)&one.mergeSacrum, (ParameterBase*)&one.inPlace})
        EXPECT_FALSE(p->attributes().contains("hidden"));
    for (ParameterBase* p : {(ParameterBase*)&two.mergeSpine, (ParameterBase*)&two.mergeRibs, (ParameterBase*)&two.mergeLungs,
                             (ParameterBase*)&two.mergeSacrum})
        EXPECT_EQ(p->attributes().at("hidden"), "true");
    EXPECT_FALSE(two.inPlace.attributes().contains("hidden"));
}

namespace
{
/// A collection that takes no structure of a joined group's name.
class CollectionRefusingGroups : public GenericASC
{
public:
    using GenericASC::addAnatomicalStructure;
    // The using-declaration keeps the base's two-argument form callable, which this override would
    // otherwise hide and which the test's set-up needs. The structure is taken by value, so a
    // refused one is destroyed on return. Null passes on to the base.
    bool addAnatomicalStructure(std::unique_ptr<AnatomicalStructure> structure) override
    {
        if (structure && structure->identifier().starts_with("Revududu."))
            return false;
        return GenericASC::addAnatomicalStructure(std::move(structure));
    }
};
}    // namespace

TEST(MergeASCAlgorithmJoin, ARefusedResultPutsTheTakenStructuresBackAndJoinsNothing)
{
    CollectionRefusingGroups input;
    for (const std::string identifier : {"L1", "Rib 1", "T1"})
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        addMesh(*structure, "Body", fan({0, 0, 0}, 5), identifier);
        input.addAnatomicalStructure(identifier, std::move(structure));
    }
    ScopedLogCapture log;
    EXPECT_EQ(runOn(input, {"mergeSpine"}, true), nullptr);
    // Taken structures are appended again, so L1 and T1 now follow "Rib 1", which never left.
    // Their contents are restored, but not their old places; T1's mesh still has its own 5
    // vertices.
    EXPECT_THAT(identifiers(input), testing::ElementsAre("Rib 1", "L1", "T1"));
    EXPECT_EQ(input.anatomicalStructureByIdentifier("T1")->meshes()["Body"].value()->numberOfVertices(), 5);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, Log::Error);
    EXPECT_EQ(log.messages()[0].category, "");
    EXPECT_EQ(log.messages()[0].text, "Failed to create joined structure Revududu.Spine");
}
