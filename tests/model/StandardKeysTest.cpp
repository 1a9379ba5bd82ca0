/*
 * Checks the standard key constants and the process-wide KeyRegistry they are entered into. Each
 * unit that includes the key header appends the whole catalogue while loading, so the registry is
 * a sequence of equal blocks of 155 texts. The catalogue above the tests is the expected content
 * of one block, and the order counts. All tests share the one registry, so a test that adds
 * entries has to take them out again.
 */
#include "model/StandardKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using namespace Revududu;

namespace
{
// The catalogue in registration order, as every including unit registers it.
const std::vector<std::string> catalogue = {
    "Revududu.Position", "Revududu.Prediction", "Revududu.Segmentation", "Revududu.Crop",
    "Revududu.RegistrationDescriptor", "Revududu.WeightImage", "Revududu.Skeleton", "Revududu.Lesion",
    "Revududu.BoundingBox", "Revududu.BoundingBox.UpperLeft", "Revududu.BoundingBox.UpperRight",
    "Revududu.BoundingBox.LowerLeft", "Revududu.BoundingBox.LowerRight", "Revududu.BoundingBox.UpperLeftFront",
    "Revududu.BoundingBox.UpperRightFront", "Revududu.BoundingBox.LowerLeftFront",
    "Revududu.BoundingBox.LowerRightFront", "Revududu.BoundingBox.UpperLeftBack",
    "Revududu.BoundingBox.UpperRightBack", "Revududu.BoundingBox.LowerLeftBack",
    "Revududu.BoundingBox.LowerRightBack", "Revududu.Spine", "Revududu.Spine.Vertebra",
    "Revududu.Spine.Vertebra.LeftPedicle", "Revududu.Spine.Vertebra.LeftPedicle.Center",
    "Revududu.Spine.Vertebra.LeftPedicle.CrossSection", "Revududu.Spine.Vertebra.RightPedicle",
    "Revududu.Spine.Vertebra.RightPedicle.Center", "Revududu.Spine.Vertebra.RightPedicle.CrossSection",
    "Revududu.Spine.Vertebra.Body", "Revududu.Spine.Vertebra.Body.Center",
    "Revududu.Spine.Vertebra.PosteriorCenter", "Revududu.Spine.Vertebra.NerveChannel",
    "Revududu.Spine.Vertebra.NerveChannel.Center", "Revududu.Spine.Vertebra.LeftSuperiorArticularProcess",
    "Revududu.Spine.Vertebra.RightSuperiorArticularProcess",
    "Revududu.Spine.Vertebra.LeftInferiorArticularProcess",
    "Revududu.Spine.Vertebra.RightInferiorArticularProcess", "Revududu.Spine.Vertebra.LeftTransverseProcess",
    "Revududu.Spine.Vertebra.RightTransverseProcess", "Revududu.Spine.Vertebra.SpinousProcess",
    "Revududu.Spine.Vertebra.LeftSuperiorArticularFacet", "Revududu.Spine.Vertebra.RightSuperiorArticularFacet",
    "Revududu.Spine.Vertebra.LeftInferiorArticularFacet", "Revududu.Spine.Vertebra.RightInferiorArticularFacet",
    "Revududu.Spine.Vertebra.SuperiorDisc", "Revududu.Spine.Vertebra.InferiorDisc",
    "Revududu.Spine.Vertebra.SuperiorEndPlate", "Revududu.Spine.Vertebra.InferiorEndPlate",
    "Revududu.Spine.Sacrum", "Revududu.Spine.Sacrum.Foramen", "Revududu.Spine.Sacrum.LeftForamen1",
    "Revududu.Spine.Sacrum.LeftForamen2", "Revududu.Spine.Sacrum.LeftForamen3",
    "Revududu.Spine.Sacrum.LeftForamen4", "Revududu.Spine.Sacrum.RightForamen1",
    "Revududu.Spine.Sacrum.RightForamen2", "Revududu.Spine.Sacrum.RightForamen3",
    "Revududu.Spine.Sacrum.RightForamen4", "Revududu.Spine.Sacrum.EndPlate",
    "Revududu.Spine.Sacrum.EndPlate.Center", "Revududu.Spine.Sacrum.EndPlate.Left",
    "Revududu.Spine.Sacrum.EndPlate.Right", "Revududu.Spine.Coccyx", "Revududu.Spine.LumbarVertebrae",
    "Revududu.Spine.ThoracicVertebrae", "Revududu.Spine.CervicalVertrebrae", "Revududu.Spine.IntervertebralDisc",
    "Revududu.Spine.IntervertebralDisc.Center", "Revududu.CostalCartilage", "Revududu.Ribs", "Revududu.Sternum",
    "Revududu.LeftClavicula", "Revududu.RightClavicula", "Revududu.Ribs.LeftRib1", "Revududu.Ribs.LeftRib2",
    "Revududu.Ribs.LeftRib3", "Revududu.Ribs.LeftRib4", "Revududu.Ribs.LeftRib5", "Revududu.Ribs.LeftRib6",
    "Revududu.Ribs.LeftRib7", "Revududu.Ribs.LeftRib8", "Revududu.Ribs.LeftRib9", "Revududu.Ribs.LeftRib10",
    "Revududu.Ribs.LeftRib11", "Revududu.Ribs.LeftRib12", "Revududu.Ribs.RightRib1", "Revududu.Ribs.RightRib2",
    "Revududu.Ribs.RightRib3", "Revududu.Ribs.RightRib4", "Revududu.Ribs.RightRib5", "Revududu.Ribs.RightRib6",
    "Revududu.Ribs.RightRib7", "Revududu.Ribs.RightRib8", "Revududu.Ribs.RightRib9", "Revududu.Ribs.RightRib10",
    "Revududu.Ribs.RightRib11", "Revududu.Ribs.RightRib12", "Revududu.Pelvis", "Revududu.Pelvis.LeftHip",
    "Revududu.Pelvis.RightHip", "Revududu.Ilium", "Revududu.LeftLeg", "Revududu.RightLeg",
    "Revududu.LeftLeg.Femur", "Revududu.LeftLeg.Femur.Head", "Revududu.LeftLeg.Femur.Head.Center",
    "Revududu.RightLeg.Femur", "Revududu.RightLeg.Femur.Head", "Revududu.RightLeg.Femur.Head.Center",
    "Revududu.Liver", "Revududu.Gallbladder", "Revududu.Bowel", "Revududu.Stomach", "Revududu.LeftKidney",
    "Revududu.RightKidney", "Revududu.Prostate", "Revududu.Spleen", "Revududu.Heart",
    "Revududu.Heart.LeftVentricle", "Revududu.Heart.LeftVentricle.Cavity",
    "Revududu.Heart.LeftVentricle.Myocardium", "Revududu.Heart.RightVentricle",
    "Revududu.Heart.RightVentricle.Cavity", "Revududu.Heart.RightVentricle.Myocardium",
    "Revududu.Heart.LeftAtrium", "Revududu.Heart.LeftAtrium.Cavity", "Revududu.Heart.LeftAtrium.Myocardium",
    "Revududu.Heart.RightAtrium", "Revududu.Heart.RightAtrium.Cavity", "Revududu.Heart.RightAtrium.Myocardium",
    "Revududu.Heart.MitralValve", "Revududu.Heart.MitralValve.Center", "Revududu.Heart.TricuspidValve",
    "Revududu.Heart.TricuspidValve.Center", "Revududu.Heart.AorticValve", "Revududu.Heart.AorticValve.Center",
    "Revududu.Heart.PulmonaryValve", "Revududu.Heart.PulmonaryValve.Center", "Revududu.Aorta",
    "Revududu.Aorta.Lumen", "Revududu.PulmonaryArtery", "Revududu.PulmonaryArtery.Lumen",
    "Revududu.SuperiorVenaCava", "Revududu.SuperiorVenaCava.Lumen", "Revududu.InferiorVenaCava",
    "Revududu.InferiorVenaCava.Lumen", "Revududu.Lungs", "Revududu.Lungs.LeftLung",
    "Revududu.Lungs.LeftLung.SuperiorLobe", "Revududu.Lungs.LeftLung.InferiorLobe", "Revududu.Lungs.RightLung",
    "Revududu.Lungs.RightLung.SuperiorLobe", "Revududu.Lungs.RightLung.InferiorLobe",
    "Revududu.Lungs.RightLung.MiddleLobe",
};
}    // namespace

TEST(StandardKeysTest, EachUnitRegistersTheWholeCatalogueInOrder)
{
    // The template argument matches the length of the key text without a terminating null: 8 + 6 +
    // 9 + 12 + 7 = 42 for the five parts with their dots. The constant itself is const, and so is
    // the type compared here.
    static_assert(std::is_same_v<decltype(Keys::Spine::Vertebra::LeftPedicle::Center::key), const Key<42>>);
    // Guards the indexing below, and fails when a key is added to the list without adjusting the
    // block length of 155 used throughout these tests.
    ASSERT_EQ(catalogue.size(), 155u);
    const std::vector<std::string>& registry = KeyRegistry::getRegistry();
    // Only a lower bound, because other including units append their own blocks after the first.
    // The loop therefore compares just the first block.
    ASSERT_GE(registry.size(), 155u);
    for (std::size_t i = 0; i < 155; ++i)
        EXPECT_EQ(registry[i], catalogue[i]) << "position " << i + 1;
}

TEST(StandardKeysTest, ConstantsHoldTheirCatalogueText)
{
    EXPECT_EQ(std::string(Keys::Spine::Vertebra::LeftPedicle::Center::key), "Revududu.Spine.Vertebra.LeftPedicle.Center");
    EXPECT_EQ(std::string(Keys::Spine::CervicalVertrebrae::key), "Revududu.Spine.CervicalVertrebrae");
    EXPECT_EQ(std::string(Keys::Position::key), "Revududu.Position");
    EXPECT_EQ(std::string(Keys::Lungs::RightLung::MiddleLobe::key), "Revududu.Lungs.RightLung.MiddleLobe");
    // Keys with texts of different length have different types, so code that handles them all
    // needs the common base. Converting through the base must still give the full text.
    const KeyBase& base = Keys::Ribs::LeftRib10::key;
    EXPECT_EQ(std::string(base), "Revududu.Ribs.LeftRib10");
}

// The plug-in library and this test unit each register the catalogue while they load.
TEST(StandardKeysTest, RegistryHoldsTheCatalogueOncePerIncludingUnit)
{
    // Takes a copy, which is enough for reading; the test below needs a reference because it
    // changes the registry.
    const std::vector<std::string> registry = KeyRegistry::getRegistry();
    ASSERT_GE(registry.size(), 2 * 155u);
    // A remainder would mean that some unit registered only part of the catalogue, or that a
    // single key was added from elsewhere and left in.
    EXPECT_EQ(registry.size() % 155, 0u);
    EXPECT_EQ(registry[0], "Revududu.Position");
    // Indices count from 0, so this is the 22nd key: 8 general ones, 13 for the bounding box, then
    // the spine.
    EXPECT_EQ(registry[21], "Revududu.Spine");
    EXPECT_EQ(registry[69], "Revududu.CostalCartilage");
    EXPECT_EQ(registry[154], "Revududu.Lungs.RightLung.MiddleLobe");
    // Starts at 1 because block 0 is the reference. With two units, 310 entries, the loop runs
    // once and compares entries 0 to 154 with 155 to 309.
    for (std::size_t unit = 1; unit < registry.size() / 155; ++unit)
        EXPECT_TRUE(std::equal(registry.begin(), registry.begin() + 155, registry.begin() + std::ptrdiff_t(155 * unit)));
    // The set folds the repeated blocks together. Exactly 155 remaining texts show that no key
    // occurs twice within the catalogue and that no block brings in a foreign one.
    EXPECT_EQ(std::set<std::string>(registry.begin(), registry.end()).size(), 155u) << "the catalogue keys all differ";
}

TEST(StandardKeysTest, RegisterKeyAppendsDuplicatesAndEmptyKeys)
{
    // The reference is needed: the size has to follow the two registrations, and the resize at the
    // end has to act on the registry itself.
    auto& registry = KeyRegistry::getRegistry();
    const std::size_t before = registry.size();
    // This text is already in the catalogue, yet the call succeeds and appends it again. The
    // registry is a plain list that neither looks for duplicates nor rejects an empty key.
    EXPECT_TRUE(KeyRegistry::registerKey("Revududu.Liver"));
    EXPECT_TRUE(KeyRegistry::registerKey(""));
    ASSERT_EQ(registry.size(), before + 2);
    EXPECT_EQ(registry[before], "Revududu.Liver");
    EXPECT_EQ(registry[before + 1], "");
    // With two units the registry would otherwise stay at 312 entries, and 312 % 155 is 2, so the
    // test of whole blocks would fail if it ran later in the same process.
    registry.resize(before);    // leave the registry as other tests expect it
}
