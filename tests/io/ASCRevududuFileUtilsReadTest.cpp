// Reading structure sub-trees as older files and other writers lay them out.
#include "io/ASCRevududuFileUtils.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/data/OwningDataList.h"
#include "tests/io/CollectionFiles.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

using namespace Revududu;
using namespace Revududu::Testing;
using ASCRevududuFileUtils::loadSingleAnatomicalStructure;

namespace
{
// Each test fills tree and data, then calls load, which reads them into structure. The members are
// new for each test, but log gathers for as long as the test runs, so a test that loads several
// times sees the messages of those loads together unless it clears the log in between.
struct ASCRevududuFileUtilsReadTest : ::testing::Test
{
    // The body runs once the members exist, log included, so what this call logs is captured too.
    ASCRevududuFileUtilsReadTest() { initialisePlugin(); }

    GenericAnatomicalStructure structure{"S"};
    OwningDataList data;
    Properties tree;
    ScopedLogCapture log;

    // Keypoints are required by default, which is why trees below get a keypoints group even where
    // it stays empty: an empty group is enough.
    bool load(bool requireKeypoints = true)
    {
        // The 3 comes back in the error messages, as in "Failed loading anatomical structure 3".
        return loadSingleAnatomicalStructure(data, &structure, &tree, "3", requireKeypoints);
    }
    // Each message comes as its category, a bar and its text, as in
    // "RivizedPlugin.KeyValueStore|Attempted to insert...". Messages without a category, such as
    // those of the load itself, begin with the bar.
    std::vector<std::string> messages(int level) const { return categorisedMessages(log, level); }
};

// Legacy key, standard key.
const std::vector<std::pair<std::string, std::string>> legacyTable = {
    {"revududu.spine", "Revududu.Spine"},
    {"revududu.vertebra", "Revududu.Spine.Vertebra"},
    {"revududu.sacrum", "Revududu.Spine.Sacrum"},
    {"revududu.ilium", "Revududu.Ilium"},
    {"revududu.position", "Revududu.Position"},
    {"revududu.leftPedicleCenter", "Revududu.Spine.Vertebra.LeftPedicle.Center"},
    {"revududu.rightPedicleCenter", "Revududu.Spine.Vertebra.RightPedicle.Center"},
    {"revududu.bodyCenter", "Revududu.Spine.Vertebra.Body.Center"},
    {"revududu.posteriorCenter", "Revududu.Spine.Vertebra.PosteriorCenter"},
    {"revududu.nerveChannelCenter", "Revududu.Spine.Vertebra.NerveChannel.Center"},
    {"revududu.foramen", "Revududu.Spine.Sacrum.Foramen"},
    {"revududu.leftSuperiorArticularProcess", "Revududu.Spine.Vertebra.LeftSuperiorArticularProcess"},
    {"revududu.rightSuperiorArticularProcess", "Revududu.Spine.Vertebra.RightSuperiorArticularProcess"},
    {"revududu.leftInferiorArticularProcess", "Revududu.Spine.Vertebra.LeftInferiorArticularProcess"},
    {"revududu.rightInferiorArticularProcess", "Revududu.Spine.Vertebra.RightInferiorArticularProcess"},
    {"revududu.leftTransverseProcess", "Revududu.Spine.Vertebra.LeftTransverseProcess"},
    {"revududu.rightTransverseProcess", "Revududu.Spine.Vertebra.RightTransverseProcess"},
    {"revududu.spinousProcess", "Revududu.Spine.Vertebra.SpinousProcess"},
    {"revududu.leftSuperiorArticularFacet", "Revududu.Spine.Vertebra.LeftSuperiorArticularFacet"},
    {"revududu.rightSuperiorArticularFacet", "Revududu.Spine.Vertebra.RightSuperiorArticularFacet"},
    {"revududu.leftInferiorArticularFacet", "Revududu.Spine.Vertebra.LeftInferiorArticularFacet"},
    {"revududu.rightInferiorArticularFacet", "Revududu.Spine.Vertebra.RightInferiorArticularFacet"},
    {"revududu.leftPedicleCrossSection", "Revududu.Spine.Vertebra.LeftPedicle.CrossSection"},
    {"revududu.rightPedicleCrossSection", "Revududu.Spine.Vertebra.RightPedicle.CrossSection"},
    {"revududu.superiorDisc", "Revududu.Spine.Vertebra.SuperiorDisc"},
    {"revududu.inferiorDisc", "Revududu.Spine.Vertebra.InferiorDisc"},
    {"revududu.superiorEndPlate", "Revududu.Spine.Vertebra.SuperiorEndPlate"},
    {"revududu.inferiorEndPlate", "Revududu.Spine.Vertebra.InferiorEndPlate"},
    {"revududu.segmentation", "Revududu.Segmentation"},
    {"revududu.prediction", "Revududu.Prediction"},
    {"revududu.liver", "Revududu.Liver"},
    {"revududu.leftKidney", "Revududu.LeftKidney"},
    {"revududu.rightKidney", "Revududu.RightKidney"},
    {"revududu.gallbladder", "Revududu.Gallbladder"},
    {"revududu.spleen", "Revududu.Spleen"},
    {"revududu.ribs", "Revududu.Ribs"},
    {"revududu.heart", "Revududu.Heart"},
    {"revududu.myocardium", "Revududu.Heart.LeftVentricle.Myocardium"},
    {"revududu.leftAtrium", "Revududu.Heart.LeftAtrium.Cavity"},
    {"revududu.rightAtrium", "Revududu.Heart.RightAtrium.Cavity"},
    {"revududu.heartLeftVentricle", "Revududu.Heart.LeftVentricle.Cavity"},
    {"revududu.heartRightVentricle", "Revududu.Heart.RightVentricle.Cavity"},
    {"revududu.pulmonaryArtery", "Revududu.PulmonaryArtery.Lumen"},
    {"revududu.aorta", "Revududu.Aorta.Lumen"},
    {"revududu.inferiorVenaCava", "Revududu.InferiorVenaCava.Lumen"},
    {"revududu.EP.TopLeft", "Revududu.BoundingBox.UpperLeft"},
    {"revududu.EP.TopRight", "Revududu.BoundingBox.UpperRight"},
    {"revududu.EP.BottomLeft", "Revududu.BoundingBox.LowerLeft"},
    {"revududu.EP.BottomRight", "Revududu.BoundingBox.LowerRight"},
};

/// A data group naming data-list slots.
void dataGroup(Properties& tree, const char* name, std::vector<std::string> names, std::vector<int> indexes)
{
    Properties* group = tree.addSubProperties(name);
    // Entry i of the names goes with entry i of the indexes, a position in the data list given to
    // the load. The lengths are not compared here, so that a test can pass lists that do not
    // match.
    group->setParam("Names", names);
    group->setParam("Indexes", indexes);
}
}    // namespace

TEST_F(ASCRevududuFileUtilsReadTest, EveryLegacyKeyIsReadUnderItsStandardKeyAndOtherKeysStay)
{
    std::vector<std::string> names;
    std::vector<Eigen::Vector3d> values;
    for (const auto& [legacy, standard] : legacyTable)
    {
        names.push_back(legacy);
        // The size is taken before the new element goes in, so row i of the table gets x = i,
        // which ties each loaded value to its own legacy key.
        values.emplace_back(double(values.size()), 0, 0);
    }
    names.push_back("Revududu.spine");    // differs in case: not a legacy key
    values.emplace_back(-1, 0, 0);
    Properties* keypoints = tree.addSubProperties("keypoints");
    keypoints->setParam("Names", names);
    keypoints->setParam("Values", values);
    ASSERT_TRUE(load());

    // The 49 rows of the table and the one extra key: if two rows ended under the same standard
    // key, the count would be lower.
    ASSERT_EQ(structure.keypoints().size(), 50u);
    for (std::size_t i = 0; i < legacyTable.size(); ++i)
    {
        // Asked with has before the value is read, since [] on a store also serves to add entries.
        ASSERT_TRUE(structure.keypoints().has(legacyTable[i].second)) << legacyTable[i].first;
        EXPECT_EQ(structure.keypoints()[legacyTable[i].second].value().x(), double(i));
    }
    EXPECT_TRUE(structure.keypoints().has("Revududu.spine"));
}

// The later of the two gives the value and its attributes; a later one left unset (NaN) takes
// no value away: the store refuses it with its error, and the earlier value stays.
TEST_F(ASCRevududuFileUtilsReadTest, OfALegacyKeyAndItsStandardKeyTheLaterInNamesGivesTheValue)
{
    const double unset = std::nan("");
    const std::string refused = "RivizedPlugin.KeyValueStore|Attempted to insert invalid entry (nullptr/NaN) into "
                                "KeyValueStore!";
    // Each case gives two names for one standard key. An error is expected just where an unset
    // value follows a set one: with the unset value first, or with both unset, the load says
    // nothing.
    struct Case
    {
        std::vector<std::string> names;
        std::vector<double> values;
        // Empty where the key is there but holds no valid value.
        std::optional<double> expected;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {{"Revududu.Spine", "revududu.spine"}, {1, 2}, 2.0, {}},
        {{"revududu.spine", "Revududu.Spine"}, {1, 2}, 2.0, {}},
        {{"revududu.spine", "Revududu.Spine"}, {1, unset}, 1.0, {refused}},
        {{"Revududu.Spine", "revududu.spine"}, {1, unset}, 1.0, {refused}},
        {{"revududu.spine", "Revududu.Spine"}, {unset, 2}, 2.0, {}},
        {{"revududu.spine", "Revududu.Spine"}, {unset, unset}, std::nullopt, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.names) + " " + testing::PrintToString(c.values));
        Properties t;
        Properties* keypoints = t.addSubProperties("keypoints");
        keypoints->setParam("Names", c.names);
        // One NaN coordinate is enough to make a keypoint count as unset; y and z stay 0.
        keypoints->setParam("Values", std::vector<Eigen::Vector3d>{{c.values[0], 0, 0}, {c.values[1], 0, 0}});
        // The number in the group name is the position in Names, so these attributes belong to the
        // second name, whichever spelling it has.
        keypoints->addSubProperties("Attributes_1")->setParam("later", true);
        GenericAnatomicalStructure s("S");
        // The log is the fixture's and lives through the loop: without this, the errors of one
        // case would be counted in the next.
        log.clear();
        ASSERT_TRUE(loadSingleAnatomicalStructure(data, &s, &t, "0", true));
        EXPECT_EQ(messages(Log::Error), c.errors);
        // Both spellings end in one entry, also when neither has a value.
        ASSERT_EQ(s.keypoints().size(), 1u);
        const auto& entry = s.keypoints()["Revududu.Spine"];
        ASSERT_EQ(entry.valid(), c.expected.has_value());
        if (c.expected)
        {
            EXPECT_EQ(entry.value().x(), *c.expected);
            // This holds for a refused value too: with 1 and then unset, the entry keeps x = 1
            // from the first name but carries the attributes of the second.
            EXPECT_TRUE(entry.attributes().hasParam("later"));
        }
    }
}

TEST_F(ASCRevududuFileUtilsReadTest, ALegacySplineIsReadUnderItsStoredNameAndDeformationKeysAreNotMapped)
{
    tree.addSubProperties("keypoints");
    Properties* splines = tree.addSubProperties("splines");
    splines->setParam("Names", std::vector<std::string>{"revududu.spine"});
    // The points lie under an underscore and the name as stored, so they must be looked up by the
    // legacy name; the standard name is used just for the key in the structure.
    splines->setParam("_revududu.spine", std::vector<Eigen::Vector3d>{{0, 0, 0}, {0, 0, 5}});
    // Here the key is the part of the group name after "deformation_", and it is taken as it
    // stands.
    tree.addSubProperties("deformation_revududu.spine")->setParam("scale", 2.0);
    ASSERT_TRUE(load());

    ASSERT_TRUE(structure.splines().has("Revududu.Spine"));
    EXPECT_EQ(structure.splines()["Revududu.Spine"].value()->getPoints().size(), 2u);
    ASSERT_TRUE(structure.deformations().has("revududu.spine"));
    EXPECT_EQ(structure.deformations()["revududu.spine"].value().globalPart.scale, 2.0);
    EXPECT_FALSE(structure.deformations().has("Revududu.Spine"));
}

TEST_F(ASCRevududuFileUtilsReadTest, HalfEdgeRedGivesTheNearestFaceLabel)
{
    // The tetrahedron has 4 faces of 3 corners, so it takes 12 half-edge colors, three in a row
    // for each face.
    auto mesh = tetrahedron("labelled", {0, 0, 0});
    const std::vector<float> reds = {0.5f, 1.0f, 0.0f, 0.2f};
    std::vector<Eigen::Vector4f> colors;
    // The red that counts is on the first corner of each face. The others have 0.9, about 230 of
    // 255, which is none of the expected labels, so a label taken from another corner or from the
    // mean would show.
    for (float red : reds)
        for (int corner = 0; corner < 3; ++corner)
            colors.emplace_back(corner == 0 ? red : 0.9f, 0, 0, 1);
    ASSERT_TRUE(mesh->setHalfedgeColors(colors));
    int changes = 0;
    SignalReceiver receiver;
    // Connected after the colors are set, so that the count covers the load alone.
    mesh->signalDataChanged.connect(&receiver, [&changes] { ++changes; });
    // The list takes the mesh over as slot 0, the index the group below names; the load then hands
    // it on to the structure.
    data.add(std::move(mesh));
    tree.addSubProperties("keypoints");
    dataGroup(tree, "meshes", {"m"}, {0});
    ASSERT_TRUE(load());

    const Mesh& loaded = *structure.meshes()["m"].value();
    EXPECT_EQ(loaded.faceLabel(0), 128u) << "127.5 goes away from zero";
    EXPECT_EQ(loaded.faceLabel(1), 255u);
    EXPECT_EQ(loaded.faceLabel(2), 0u);
    // 0.2 times 255 is 51, so this face needs no rounding, unlike face 0.
    EXPECT_EQ(loaded.faceLabel(3), 51u);
    // The four labels are announced as one change, not one for each face.
    EXPECT_EQ(changes, 1);
}

// The group stops at the bad entry and does not skip it: in the first case c names slot 2, which
// holds an image set, yet a alone is loaded because b met the mesh in slot 1. Indexes need not
// ascend: 2, 0 loads both.
TEST_F(ASCRevududuFileUtilsReadTest, ADataGroupStopsAtTheFirstIndexThatNamesNoObjectOfItsKind)
{
    struct Case
    {
        std::vector<std::string> names;
        std::vector<int> indexes;
        std::vector<std::string> loaded;
    };
    // Slots: image set, mesh, image set. A mesh among images, a negative index, a slot emptied
    // by an earlier entry, an index past the end, "Indexes" shorter than "Names".
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {0, 1, 2}, {"a"}},
        {{"a", "b"}, {-1, 2}, {}},
        {{"a", "b"}, {2, 0}, {"a", "b"}},
        {{"a", "b"}, {0, 0}, {"a"}},
        {{"a", "b"}, {2, 3}, {"a"}},
        {{"a", "b", "c"}, {0}, {"a"}},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, because a load takes the objects it uses out of the list.
        OwningDataList list;
        list.add(countingImages(2, 0, Eigen::Matrix4d::Identity()));
        list.add(tetrahedron("m", {0, 0, 0}));
        list.add(countingImages(2, 1, Eigen::Matrix4d::Identity()));
        Properties t;
        t.addSubProperties("keypoints");
        dataGroup(t, "images", c.names, c.indexes);
        GenericAnatomicalStructure s("S");
        // A group that stops early does not fail the structure: the load still succeeds with the
        // entries it has.
        ASSERT_TRUE(loadSingleAnatomicalStructure(list, &s, &t, "0", true));
        std::vector<std::string> keys;
        for (const auto& [key, entry] : s.images())
            keys.push_back(key);
        EXPECT_EQ(keys, c.loaded);
        EXPECT_NE(list[1], nullptr) << "the mesh no entry claimed stays in the list";
    }
    // Stopping is also silent. The log is not cleared between cases, so this one check covers them
    // together, and a message above debug level in one of them fails it.
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const Log::Message& m) { return m.level > Log::Debug; }));
}

TEST_F(ASCRevududuFileUtilsReadTest, TheFatalCasesFailWithTheirMessages)
{
    // Neither null pointer is followed: a missing tree and a missing structure each end the load
    // with a message of their own.
    EXPECT_FALSE(loadSingleAnatomicalStructure(data, &structure, nullptr, "3", true));
    EXPECT_FALSE(loadSingleAnatomicalStructure(data, nullptr, &tree, "3", true));
    // The tree has no keypoints group from here on, so the result hangs on the flag alone. A
    // failed load can leave the structure partly filled, as the attribute shows.
    tree.addSubProperties("attributes")->setParam("kept", 1);
    EXPECT_FALSE(load(true));
    EXPECT_TRUE(structure.attributes().hasParam("kept")) << "configured before the keypoints were missed";
    EXPECT_TRUE(load(false)) << "the collection's own objects need no keypoints";
    // One message for each of the three failed calls, in their order: null tree, null structure,
    // no keypoints. The load that does not require keypoints adds none.
    EXPECT_EQ(messages(Log::Error), (std::vector<std::string>{"|Failed loading anatomical structure 3",
                                                              "|Failed loading anatomical structure 3, received nullptr as input",
                                                              "|Failed loading anatomical structure 3, no keypoints provided"}));
}

TEST_F(ASCRevududuFileUtilsReadTest, InconsistentGroupsAreSkippedAndOtherTypesOnlyWarned)
{
    tree.setParam("serializationID", std::string("revududu.Other"));
    Properties* keypoints = tree.addSubProperties("keypoints");
    // Two names against three values: the group is dropped as a whole, not cut to the shorter
    // list.
    keypoints->setParam("Names", std::vector<std::string>{"a", "b"});
    keypoints->setParam("Values", std::vector<Eigen::Vector3d>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    // A splines group without names is an error in the log, yet the load goes on to the planes and
    // succeeds.
    tree.addSubProperties("splines");
    Properties* planes = tree.addSubProperties("planes");
    planes->setParam("Names", std::vector<std::string>{"p", "p"});
    planes->setParam("Values", std::vector<Eigen::Vector4d>{{0, 0, 1, 0}, {0, 1, 0, 2}});
    // Put in before the load, to show that loading adds to a store and does not empty it first.
    structure.keypoints()["kept"] = Eigen::Vector3d(9, 9, 9);
    ASSERT_TRUE(load());
    EXPECT_EQ(structure.keypoints().size(), 1u) << "mismatched lists load nothing; earlier entries stay";
    EXPECT_EQ(structure.planes()["p"].value(), Eigen::Vector4d(0, 1, 0, 2)) << "the later name wins";
    // The tree holds no matrix, and the structure ends with the identity.
    EXPECT_EQ(structure.matrixToWorld(), Eigen::Matrix4d::Identity());
    EXPECT_EQ(messages(Log::Warning),
              std::vector<std::string>{"|Type of structure does not match expected type! "
                                       "expected:revududu.GenericAnatomicalStructure found:revududu.Other"});
    // The spline message stands alone: the mismatched keypoints and the repeated plane name are
    // passed over without an error.
    EXPECT_EQ(messages(Log::Error), std::vector<std::string>{"|Failed to load Spline points"});
}

TEST_F(ASCRevududuFileUtilsReadTest, MirroringMatricesAreKeptWithAnError)
{
    GenericASC collection;
    GenericAnatomicalStructure mirrored("M");
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    // With the rest of the identity left, the determinant is -2 times 1 times 1, the -2 that both
    // messages quote.
    matrix(0, 0) = -2;
    mirrored.setMatrixToWorld(matrix, false);
    DataList list;
    OwningDataList keepAlive;
    // Saved into the fixture's tree, which load then reads. The mirrored structure has no meshes
    // or images, so the fixture's empty data list is enough for reading it back.
    ASCRevududuFileUtils::saveAnatomicalStructure(list, mirrored, &tree, collection, keepAlive);
    ASSERT_TRUE(load());
    // The sign is reported but not corrected: the matrix comes back as it was saved.
    EXPECT_EQ(structure.matrixToWorld(), matrix);
    // The second message names M although the fixture's structure began as S, so the identifier
    // must be read from the tree before the matrix is checked.
    EXPECT_EQ(messages(Log::Error),
              (std::vector<std::string>{"|Saving matrix with determinant -2 for structure M which is less than 0. "
                                        "This may cause problems",
                                        "|Loading matrix with determinant < 0 (the value is: -2), this may cause "
                                        "problems, identifier is M"}));
}

TEST_F(ASCRevududuFileUtilsReadTest, AFieldIndexThatNamesNoUsableImageSetGivesNoField)
{
    data.add(tetrahedron("m", {0, 0, 0}));
    // An image set without images, in slot 1: it is of the right kind but has no field to give.
    data.add(std::make_unique<SharedImageSet>());
    tree.addSubProperties("keypoints");
    Properties* dense = tree.addSubProperties("deformation_d")->addSubProperties("image_deformation");
    // In turn a negative index, the mesh, the empty image set and an index past the end of the two
    // slots.
    for (int index : {-1, 0, 1, 2})
    {
        dense->setParam("pointDeformationIndex", index);
        ASSERT_TRUE(load());
        const auto& deformation = structure.deformations()["d"].value();
        // The dense part is still made when its field is not found, so code that uses it has to
        // check the field as well as this pointer.
        ASSERT_TRUE(deformation.denseDeformation);
        EXPECT_EQ(deformation.denseDeformation->pointDeformation(false), nullptr) << index;
    }
}
