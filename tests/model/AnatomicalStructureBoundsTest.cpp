/*
 * Checks the box that a structure's bounds() gives for a list of content kinds in a chosen frame.
 * The fixture builds one structure with an object of each kind in its own place, so the resulting
 * box tells which objects were counted. cases() supplies the kinds, the frame and the expected
 * box, and the single parameterised test runs once for each entry on a freshly built fixture.
 */
#include "model/AnatomicalStructure.h"

#include "tests/model/TestStructure.h"
#include "tests/support/HomogeneousMatrices.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::Testing::TestStructure;
using RivizedPlugin::ContentType;

namespace
{
// Makes a float image whose extent is its dimensions times its spacing: (5, 10, 15) voxels with
// spacing 2 cover (10, 20, 30).
std::shared_ptr<SharedImage> image(const Eigen::Vector3i& dimensions, const Eigen::Vector3d& spacing,
                                   const Eigen::Matrix4d& toWorld)
{
    ImageDescriptor descriptor(PixelType::Float, dimensions);
    descriptor.setSpacing(spacing, true);
    return std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, toWorld));
}

struct BoundsCase
{
    // Also becomes the test's name once its other characters are replaced by underscores, so two
    // cases must still differ after that.
    const char* name;
    std::vector<ContentType> kinds;
    // Where the frame lies in the world. World points are taken through its inverse: the keypoint
    // (1, 2, 3) seen from a frame at (1, 0, 0) is at (0, 2, 3).
    Eigen::Matrix4d frame;
    /// Empty when nothing is expected.
    Geometry::AlignedBox expected;
};

// One object of each kind, each in its own place:
// - keypoint (1, 2, 3); plane z = 0 (no extent);
// - spline through (-1, 0, 0) and (0, 0, 4);
// - mesh with vertices (0, 0, 0) and (1, 1, 1), placed at (10, 0, 0);
// - point cloud with the point (0, 5, 0), placed at (0, 0, -1);
// - graph with nodes (0, 0, 0) and (2, 0, 0), placed at (0, -3, 0);
// - image set with a 2-D image of extent (10, 20, 1) and a 3-D one of extent (10, 20, 30), both
//   centred on (100, 0, 0);
// all in a structure placed at (7, 7, 7), which does not matter: only world values count.
class BoundsTest : public ::testing::TestWithParam<BoundsCase>
{
protected:
    BoundsTest()
    {
        structure.setMatrixToWorld(translation(7, 7, 7), false);
        structure.keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
        // Naming a new key creates an entry without a value. It must add nothing, or the box of
        // the keypoint cases would no longer be the single point (1, 2, 3).
        structure.keypoints()["never set"];
        structure.planes()["p"] = Eigen::Vector4d(0, 0, 1, 0);
        structure.deformations()["d"];
        structure.splines()["s"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{-1, 0, 0}, {0, 0, 4}});

        auto mesh = std::make_unique<Mesh>();
        mesh->addVertex(Eigen::Vector3d(0, 0, 0));
        mesh->addVertex(Eigen::Vector3d(1, 1, 1));
        // The vertices stay in the mesh's own coordinates; only its matrix brings them to x = 10
        // and x = 11 in the world.
        mesh->setMatrixToWorld(translation(10, 0, 0));
        structure.meshes()["m"] = std::move(mesh);

        auto cloud = std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{0, 5, 0}});
        cloud->setMatrixToWorld(translation(0, 0, -1));
        structure.pointClouds()["c"] = std::move(cloud);

        auto graph = std::make_unique<Graph>();
        graph->addNode({{0, 0, 0}, 0.0, {}, {}});
        graph->addNode({{2, 0, 0}, 0.0, {}, {}});
        graph->setMatrixToWorld(translation(0, -3, 0));
        structure.graphs()["g"] = std::move(graph);

        auto images = std::make_unique<SharedImageSet>();
        images->add(image(Eigen::Vector3i(10, 20, 1), Eigen::Vector3d::Ones(), translation(100, 0, 0)));
        // Both images cover the same x and y range, so only z tells whether this one was counted:
        // it reaches from -15 to 15, the flat one only half a unit to each side.
        images->add(image(Eigen::Vector3i(5, 10, 15), Eigen::Vector3d::Constant(2.0), translation(100, 0, 0)));
        structure.images()["i"] = std::move(images);
    }

    TestStructure structure;
};

const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();

std::vector<BoundsCase> cases()
{
    using Box = Geometry::AlignedBox;
    // Expected boxes follow from the objects listed above the fixture. The images, centred at x =
    // 100 with a width of 10, span 95 to 105. The keypoint (1, 2, 3) and the mesh from (10, 0, 0)
    // to (11, 1, 1) join to (1, 0, 0) and (11, 2, 3). Listing a kind twice leaves the box as it
    // was.
    return {
        {"no kinds", {}, identity, Box()},
        {"planes and deformations have no extent", {ContentType::Planes, ContentType::Deformations, ContentType::Final},
         identity, Box()},
        {"keypoint in a shifted frame", {ContentType::Keypoints}, translation(1, 0, 0), Box({0, 2, 3}, {0, 2, 3})},
        {"keypoint listed twice", {ContentType::Keypoints, ContentType::Keypoints}, identity, Box({1, 2, 3}, {1, 2, 3})},
        {"spline points", {ContentType::Splines}, identity, Box({-1, 0, 0}, {0, 0, 4})},
        {"mesh vertices through its matrix", {ContentType::Meshes}, identity, Box({10, 0, 0}, {11, 1, 1})},
        {"point cloud through its matrix", {ContentType::PointClouds}, identity, Box({0, 5, -1}, {0, 5, -1})},
        {"graph nodes through its matrix", {ContentType::Graphs}, identity, Box({0, -3, 0}, {2, -3, 0})},
        {"image extents", {ContentType::Images}, identity, Box({95, -10, -15}, {105, 10, 15})},
        // The set's own (world) box is taken into the frame as well, or it would stretch the
        // box back to world coordinates.
        {"images in a shifted frame", {ContentType::Images}, translation(100, 0, 0), Box({-5, -10, -15}, {5, 10, 15})},
        {"several kinds", {ContentType::Keypoints, ContentType::Meshes}, identity, Box({1, 0, 0}, {11, 2, 3})},
    };
    };
}

TEST_P(BoundsTest, TheBoxHoldsTheListedKindsInTheGivenFrame)
{
    const BoundsCase& c = GetParam();
    const Geometry::AlignedBox box = structure.bounds(c.frame, c.kinds);
    // Validity comes first because an invalid box has no corners worth subtracting; a case that
    // expects none ends here.
    ASSERT_EQ(box.isValid(), c.expected.isValid());
    if (!box.isValid())
        return;
    // Corners are compared with a tolerance, as the points have passed through matrices in
    // floating point.
    EXPECT_LT((box.min() - c.expected.min()).norm(), 1e-9) << box.min().transpose();
    EXPECT_LT((box.max() - c.expected.max()).norm(), 1e-9) << box.max().transpose();
}

INSTANTIATE_TEST_SUITE_P(AnatomicalStructureBoundsTest, BoundsTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "spline points" becomes "spline_points". The cast keeps isalnum
                             // defined for negative char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
