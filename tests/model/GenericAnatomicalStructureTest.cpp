/*
 * Checks a structure known by one dotted identifier, from construction through display, saving and
 * copying. Saving goes through a Properties tree: one instance writes its identifier with
 * configuration, and another reads it back with configure, which announces the change. For the
 * copy test a structure is given a matrix, a keypoint and a mesh, and the result of cloneImpl is
 * compared with it.
 */
#include "model/GenericAnatomicalStructure.h"

#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(GenericAnatomicalStructureTest, IdentifierIsTheKeyAndDescriptionItsDisplayForm)
{
    GenericAnatomicalStructure pedicle("Revududu.Spine.Vertebra.LeftPedicle.Center");
    EXPECT_EQ(pedicle.identifier(), "Revududu.Spine.Vertebra.LeftPedicle.Center");
    // The display form leaves out the leading part and splits joined words, so LeftPedicle reads
    // as Left pedicle.
    EXPECT_EQ(pedicle.describe(), "Spine -> Vertebra -> Left pedicle -> Center");
    EXPECT_EQ(pedicle.serializationID(), "revududu.GenericAnatomicalStructure");
    EXPECT_EQ(pedicle.serializationID().size(), 35u);
    EXPECT_FALSE(pedicle.is2d());

    GenericAnatomicalStructure unnamed;
    EXPECT_EQ(unnamed.identifier(), "");
    EXPECT_EQ(unnamed.describe(), "");
    const std::unique_ptr<AnatomicalStructure> constructed = pedicle.construct();
    ASSERT_NE(dynamic_cast<GenericAnatomicalStructure*>(constructed.get()), nullptr);
    EXPECT_EQ(constructed->identifier(), "") << "a new, empty structure";
}

TEST(GenericAnatomicalStructureTest, IdentifierTravelsWithTheConfiguration)
{
    GenericAnatomicalStructure saved("L4");
    Properties tree;
    saved.configuration(&tree);
    GenericAnatomicalStructure loaded;
    int announced = 0;
    loaded.signalParametersChanged.connect([&announced] { ++announced; });
    loaded.configure(&tree);
    EXPECT_EQ(loaded.identifier(), "L4");
    EXPECT_EQ(announced, 1);
    // Only a differing value fires the signal, so the count stays at the 1 left by configure.
    loaded.setIdentifier("L4");
    EXPECT_EQ(announced, 1) << "an unchanged identifier is not announced";
}

TEST(GenericAnatomicalStructureTest, CloneIsAFull3dCopyWithTheIdentifier)
{
    auto original = structureWithPoint("Revududu.Liver", {1, 2, 3});
    original->setMatrixToWorld(translation(0, 0, 4), false);
    original->meshes()["surface"] = meshAt("surface", Eigen::Vector3d(0, 1, 0));
    const std::unique_ptr<AnatomicalStructure> copy = original->cloneImpl();
    ASSERT_NE(dynamic_cast<GenericAnatomicalStructure*>(copy.get()), nullptr);
    EXPECT_EQ(copy->identifier(), "Revududu.Liver");
    EXPECT_EQ(copy->matrixToWorld(), translation(0, 0, 4));
    EXPECT_EQ(copy->keypoints()["k"].value(), Eigen::Vector3d(1, 2, 3));
    ASSERT_TRUE(copy->meshes().has("surface"));
    // Differing pointers show that the mesh itself was duplicated, so editing the copy's mesh
    // can't alter the original's.
    EXPECT_NE(copy->meshes()["surface"].value().get(), original->meshes()["surface"].value().get());
    EXPECT_FALSE(copy->is2d());
}
