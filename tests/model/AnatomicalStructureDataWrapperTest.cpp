/*
 * Checks the tree node that stands for one structure of a collection: its name stays as it was
 * when the node was made, and its children follow the structure's images and meshes. The fixture
 * keeps a raw pointer to the node and a log filled by two signal handlers. The tests then edit the
 * structure and compare the node's name, the log and the child list with what they expect.
 */
#include "model/AnatomicalStructureDataWrapper.h"

#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using Strings = std::vector<std::string>;

namespace
{
// The node of one structure of a collection whose children are disabled, with the node's child
// announcements logged.
struct AnatomicalStructureDataWrapperTest : ::testing::Test
{
    AnatomicalStructureDataWrapperTest()
    {
        structure = addGeneric(collection, "Revududu.Spine.Vertebra");
        // Children are enabled just long enough to fetch the node. The pointer is used after they
        // are disabled again, so the tests rely on the node outliving that switch.
        collection.setEnableChildren(true);
        node = collection.children()[0];
        collection.setEnableChildren(false);
        auto* compound = dynamic_cast<CompoundData*>(node);
        compound->signalChildAdded.connect([this](Data* d) { log.push_back("child+ " + d->name()); });
        compound->signalChildRemoved.connect([this](Data* d) { log.push_back("child- " + d->name()); });
    }

    Strings childNames() const
    {
        Strings names;
        for (Data* child : dynamic_cast<CompoundData*>(node)->children())
            names.push_back(child->name());
        return names;
    }

    GenericASC collection;
    AnatomicalStructure* structure = nullptr;
    Data* node = nullptr;
    Strings log;
};
}    // namespace

TEST_F(AnatomicalStructureDataWrapperTest, NameIsTheDescriptionWhenTheNodeWasMade)
{
    EXPECT_EQ(node->name(), "Spine -> Vertebra");
    static_cast<GenericAnatomicalStructure*>(structure)->setIdentifier("L1");
    EXPECT_EQ(node->name(), "Spine -> Vertebra");
    EXPECT_FALSE(node->bounds().isValid());
    EXPECT_EQ(node->describe(), "");
}

TEST_F(AnatomicalStructureDataWrapperTest, FollowsImagesAndMeshesWhileTheCollectionHidesItsChildren)
{
    structure->meshes()["b"] = meshAt("mesh b", Eigen::Vector3d::Zero());
    structure->images()["z"] = imageSet("image z");
    structure->meshes()["a"] = meshAt("mesh a", Eigen::Vector3d::Zero());
    // Neither a keypoint nor a point cloud becomes a child, so the log below holds three entries
    // for five insertions.
    structure->keypoints()["k"] = Eigen::Vector3d::Zero();
    structure->pointClouds()["c"] = std::make_unique<PointCloud>();
    EXPECT_EQ(log, (Strings{"child+ mesh b", "child+ image z", "child+ mesh a"}));
    EXPECT_EQ(childNames(), (Strings{"image z", "mesh a", "mesh b"})) << "images, then meshes, each in key order";
    log.clear();

    // Assigning to a key in use is announced as a removal followed by an addition, in that order.
    structure->images()["z"] = imageSet("image z2");
    structure->meshes().take("a");
    EXPECT_EQ(log, (Strings{"child- image z", "child+ image z2", "child- mesh a"}));
    EXPECT_EQ(childNames(), (Strings{"image z2", "mesh b"}));
}
