/*
 * Checks how rules, attributes and a structure's keypoints set the state of point clouds, keypoint
 * markers, planes and the arrows of plane normals. A plane and its arrow are styled from the same
 * four numbers: the patch is turned to face up, while the arrow keeps the stored direction. Both
 * are placed by an anchor taken from the keypoints, so tests fill those in before styling. Several
 * tests style one object repeatedly to show which fields a hidden or unusable marker keeps.
 */
#include "tests/display/StylingFixture.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/data/PointCloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;
using Revududu::Testing::DescribedStructure;
using Revududu::Testing::StylingFixture;
using Visualiser = AnatomicalStructureVisualiser;

namespace
{
class MarkerStylingTest : public StylingFixture
{
protected:
    void stylePoint(const std::string& key, const Eigen::Vector3d& point, GlPoint& glPoint)
    {
        Visualiser::updateGlPoint(key, point, glPoint, components, classes, structure, attributes);
    }
    void stylePlane(const Eigen::Vector4d& plane, GlPlane& glPlane, GlArrow& arrow)
    {
        Visualiser::updateGlPlane("p", plane, glPlane, components, classes, structure, attributes);
        Visualiser::updateGlArrow("p", plane, arrow, components, classes, structure, attributes);
    }
};

// Read as normal and offset, with normal · x + offset = 0: -2z + 4 = 0 gives the plane z = 2. The
// normal points down and has length 2, so both flipping and normalising show in the results.
const Eigen::Vector4d downwardPlane(0, 0, -2, 4);

// The last column of the object's matrix holds its position.
Eigen::Vector3d translation(const GlObject& object)
{
    return object.matrix().col(3).head<3>();
}
}    // namespace

TEST_F(MarkerStylingTest, AnEmptyStyleShowsEveryMarkerInWhite)
{
    useRules("");
    PointCloud cloud;
    std::unique_ptr<GlPointCloud> glCloud = Visualiser::createGlPointCloud(cloud);
    EXPECT_TRUE(glCloud->visible()) << "the only object made visible";
    EXPECT_EQ(glCloud->pointCloud(), &cloud);
    // The 2D flag follows the structure and not the rules. The same GL cloud is used for both
    // rounds, so the second has to overwrite the first.
    for (const bool is2d : {false, true})
    {
        DescribedStructure flat("Revududu.Flat", is2d);
        Visualiser::updateGlPointCloud("c", cloud, *glCloud, components, classes, flat, attributes);
        EXPECT_EQ(glCloud->showIn2D(), is2d);
    }
    EXPECT_EQ(glCloud->color(), Eigen::Vector3d::Ones());
    EXPECT_EQ(glCloud->alpha(), 1.0);
    EXPECT_EQ(glCloud->pointSize(), 5.0f);
    EXPECT_EQ(glCloud->materialMode(), GlPointCloud::MaterialMode::Uniform);
    EXPECT_FALSE(glCloud->showLabel());

    std::unique_ptr<GlPoint> glPoint = Visualiser::createGlPoint(Eigen::Vector3d(1, 2, 3));
    EXPECT_FALSE(glPoint->visible());
    EXPECT_EQ(glPoint->point(), Eigen::Vector3d(1, 2, 3));
    stylePoint("k", Eigen::Vector3d(1, 2, 3), *glPoint);
    EXPECT_TRUE(glPoint->visible());
    EXPECT_EQ(glPoint->color(), Eigen::Vector3d::Ones());
    EXPECT_EQ(glPoint->pointSize(), 5.0f);
    EXPECT_EQ(glPoint->labelPixelOffset(), Eigen::Vector2d(6.0, 0.0));
    EXPECT_FALSE(glPoint->showCrosshair());
    EXPECT_FALSE(glPoint->showLabel());

    // Gives the planes an anchor. Without a keypoint the styling would report an error that is
    // issued once per process, and the test that counts those messages would then miss it.
    structure.keypoints()["a"] = Eigen::Vector3d(0, 0, 0);
    std::unique_ptr<GlPlane> glPlane = Visualiser::createGlPlane(downwardPlane);
    std::unique_ptr<GlArrow> arrow = Visualiser::createGlArrow(downwardPlane);
    EXPECT_FALSE(glPlane->visible());
    EXPECT_FALSE(arrow->visible());
    // Creation divides by the length of the normal, (0, 0, -2, 4) / 2, and keeps the direction:
    // the plane still points down here.
    EXPECT_EQ(glPlane->plane().computerVisionNormalForm(), Eigen::Vector4d(0, 0, -1, 2));
    EXPECT_EQ(arrow->lineWidth(), 3.0f);
    EXPECT_EQ(arrow->pointSize(), 0.0f);
    stylePlane(downwardPlane, *glPlane, *arrow);
    EXPECT_TRUE(glPlane->visible());
    EXPECT_EQ(glPlane->color(), Eigen::Vector3d::Ones());
    EXPECT_TRUE(arrow->visible());
    ASSERT_EQ(arrow->points().size(), 2u);
    // Without a rule for the length of the normal, the arrow is 10 long, whatever the length of
    // the stored normal.
    EXPECT_DOUBLE_EQ((arrow->points()[1] - arrow->points()[0]).norm(), 10.0);
}

TEST_F(MarkerStylingTest, PointCloudMaterialModesAreNamedExactly)
{
    PointCloud cloud;
    std::unique_ptr<GlPointCloud> glCloud = Visualiser::createGlPointCloud(cloud);
    // The names are case-sensitive: "Label" matches none and falls back to Uniform. It comes right
    // after "label", so Uniform has to be written and cannot be a leftover.
    for (const auto& [name, mode] : std::vector<std::pair<const char*, GlPointCloud::MaterialMode>>{
             {"texture", GlPointCloud::MaterialMode::Texture},
             {"color", GlPointCloud::MaterialMode::Color},
             {"label", GlPointCloud::MaterialMode::Label},
             {"Label", GlPointCloud::MaterialMode::Uniform}})
    {
        useRules(std::string("PointClouds { material_mode: ") + name + "; point_size: 2; color: (1 0 0 / 0.5); }");
        Visualiser::updateGlPointCloud("c", cloud, *glCloud, components, classes, structure, attributes);
        EXPECT_EQ(glCloud->materialMode(), mode) << name;
        EXPECT_EQ(glCloud->pointSize(), 2.0f);
        EXPECT_EQ(glCloud->color(), Eigen::Vector3d(1, 0, 0));
        EXPECT_EQ(glCloud->alpha(), 0.5);
    }
}

TEST_F(MarkerStylingTest, KeypointLabels)
{
    struct Case
    {
        const char* rules;
        std::optional<std::string> label;
        std::string description;
        bool shown;
        std::string text;
    };
    // The placeholder is replaced only when it is the whole label; inside a longer text it stays
    // as written. A missing label clears the text. The debug rule wins over the label and joins
    // description and key, "Rib 3" and "Tip" to "Rib 3/Tip". With labels off the old text is not
    // touched.
    const std::vector<Case> cases{
        {"Keypoints { show_label_text: 1; }", "$$parent.describe$$", "T12", true, "T12"},
        {"Keypoints { show_label_text: 1; }", "at $$parent.describe$$", "T12", true, "at $$parent.describe$$"},
        {"Keypoints { show_label_text: 1; }", std::nullopt, "T12", true, ""},
        {"Keypoints { show_label_text_debug: 1; show_label_text: 1; }", "ignored", "Rib 3", true, "Rib 3/Tip"},
        {"Keypoints { show_label_text: 0; }", "other", "T12", false, "kept"},
    };
    for (const Case& c : cases)
    {
        useRules(c.rules);
        // Starts each case without attributes, or the case that has no label would still see the
        // one from the case before.
        attributes = Properties();
        if (c.label)
            attributes.setParam("label", *c.label);
        structure.description = c.description;
        GlPoint glPoint;
        glPoint.setLabelText("kept");
        stylePoint("Tip", Eigen::Vector3d::Zero(), glPoint);
        EXPECT_EQ(glPoint.showLabel(), c.shown) << c.rules;
        EXPECT_EQ(glPoint.labelText(), c.text) << c.rules;
    }
}

TEST_F(MarkerStylingTest, AHiddenKeypointKeepsItsPlaceUntilShown)
{
    std::unique_ptr<GlPoint> glPoint = Visualiser::createGlPoint(Eigen::Vector3d(1, 2, 3));
    // While the point is hidden its position is not written, so it stays at (1, 2, 3) until the
    // next rules show it again.
    useRules("Keypoints { visibility: 0; }");
    stylePoint("k", Eigen::Vector3d(4, 5, 6), *glPoint);
    EXPECT_EQ(glPoint->point(), Eigen::Vector3d(1, 2, 3));
    useRules("Keypoints { as_crosshair: 1; label_pixel_offset: (1 2); point_size: 9; }");
    stylePoint("k", Eigen::Vector3d(4, 5, 6), *glPoint);
    EXPECT_EQ(glPoint->point(), Eigen::Vector3d(4, 5, 6));
    EXPECT_TRUE(glPoint->showCrosshair());
    EXPECT_EQ(glPoint->labelPixelOffset(), Eigen::Vector2d(1, 2));
    EXPECT_EQ(glPoint->pointSize(), 9.0f);
}

TEST_F(MarkerStylingTest, APlaneFacesUpAtTheBodyCentreAndItsArrowKeepsTheStoredNormal)
{
    useRules("");
    structure.keypoints()["Revududu.Spine.Vertebra.Body.Center"] = Eigen::Vector3d(1, 1, 5);
    // A decoy: if the anchor were the mean of the keypoints it would be (50.5, 50.5, 52.5), so the
    // result shows that the body centre is preferred.
    structure.keypoints()["other"] = Eigen::Vector3d(100, 100, 100);
    GlPlane glPlane;
    GlArrow arrow;
    stylePlane(downwardPlane, glPlane, arrow);
    Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
    // The anchor (1, 1, 5) dropped onto the plane z = 2 gives (1, 1, 2). The rotation is the
    // identity because the patch faces up although the stored normal points down.
    expected.block<3, 1>(0, 3) = Eigen::Vector3d(1, 1, 2);
    EXPECT_TRUE(glPlane.matrix().isApprox(expected, 1e-12)) << glPlane.matrix();
    ASSERT_EQ(arrow.points().size(), 2u);
    EXPECT_TRUE(arrow.points()[0].isApprox(Eigen::Vector3d(1, 1, 2)));
    // The arrow follows the stored normal downwards over the default length: 2 - 10 = -8.
    EXPECT_TRUE(arrow.points()[1].isApprox(Eigen::Vector3d(1, 1, -8)));

    // A tilted plane: its patch's z axis is the normal.
    const Eigen::Vector4d tilted(1, 0, 1, 0);
    stylePlane(tilted, glPlane, arrow);
    EXPECT_TRUE(Eigen::Vector3d(glPlane.matrix().col(2).head<3>()).isApprox(Eigen::Vector3d(1, 0, 1).normalized()));
    // This plane passes through the origin, so a point lies on it when its product with the normal
    // is 0. The foot of the perpendicular from the anchor (1, 1, 5), for example, is (-2, 1, 2).
    EXPECT_NEAR(Eigen::Vector3d(1, 0, 1).normalized().dot(translation(glPlane)), 0.0, 1e-12);
}

TEST_F(MarkerStylingTest, WithoutABodyCentreTheAnchorIsTheMeanOfTheKeypoints)
{
    useRules("Planes { plane_normal_length: 4; }");
    // The mean of the two keypoints is (1, 2, 3). Dropped onto z = 0 it gives (1, 2, 0), and a
    // normal of length 4 ends at (1, 2, 4).
    structure.keypoints()["a"] = Eigen::Vector3d(0, 0, 0);
    structure.keypoints()["b"] = Eigen::Vector3d(2, 4, 6);
    GlPlane glPlane;
    GlArrow arrow;
    stylePlane(Eigen::Vector4d(0, 0, 1, 0), glPlane, arrow);
    EXPECT_TRUE(translation(glPlane).isApprox(Eigen::Vector3d(1, 2, 0)));
    EXPECT_TRUE(arrow.points()[1].isApprox(Eigen::Vector3d(1, 2, 4)));
}

TEST_F(MarkerStylingTest, WithoutKeypointsPlanesSitAtTheOriginAndThatIsReportedOncePerProcess)
{
    useRules("");
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    // The structure's origin lies at (3, 4, 7) in the world. Without keypoints it becomes the
    // anchor, and on the plane z = 2 that gives (3, 4, 2).
    pose.block<3, 1>(0, 3) = Eigen::Vector3d(3, 4, 7);
    structure.setMatrixToWorld(pose, false);
    const ScopedLogCapture capture;
    // Two rounds style two planes and two arrows, yet only one message of each kind may appear.
    // This holds only if nothing earlier in the process has styled a plane without keypoints, so
    // the other plane tests here add a keypoint first.
    for (int i = 0; i < 2; ++i)
    {
        GlPlane glPlane;
        GlArrow arrow;
        stylePlane(downwardPlane, glPlane, arrow);
        EXPECT_TRUE(translation(glPlane).isApprox(Eigen::Vector3d(3, 4, 2)));
        EXPECT_TRUE(arrow.points()[0].isApprox(Eigen::Vector3d(3, 4, 2)));
    }
    const std::string message = "Could not find keypoint where to draw GlPlane, drawing it at the origin of the "
                                "anatomical structure's coordinate system.";
    std::vector<Log::Message> messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u) << "one for planes, one for arrows";
    for (const Log::Message& m : messages)
    {
        EXPECT_EQ(m.level, Log::Error);
        EXPECT_EQ(m.category, "");
        EXPECT_EQ(m.text, message);
    }
}

TEST_F(MarkerStylingTest, OnlyPlaneNormalsHidesThePlaneButNotItsArrow)
{
    // The rule hides the patch alone. The arrow is styled from the same plane rules and therefore
    // takes their colour.
    useRules("Planes { show_only_plane_normals: 1; color: (0 0 1); }");
    structure.keypoints()["a"] = Eigen::Vector3d(0, 0, 0);
    std::unique_ptr<GlPlane> glPlane = Visualiser::createGlPlane(downwardPlane);
    std::unique_ptr<GlArrow> arrow = Visualiser::createGlArrow(downwardPlane);
    stylePlane(downwardPlane, *glPlane, *arrow);
    EXPECT_FALSE(glPlane->visible());
    EXPECT_EQ(glPlane->matrix(), Eigen::Matrix4d::Identity()) << "a hidden plane is not moved";
    EXPECT_TRUE(arrow->visible());
    EXPECT_EQ(arrow->color(), Eigen::Vector3d(0, 0, 1));
}

TEST_F(MarkerStylingTest, APlaneWithoutDirectionKeepsItsPlaceButTakesItsStyle)
{
    useRules("");
    structure.keypoints()["a"] = Eigen::Vector3d(0, 0, 0);
    GlPlane glPlane;
    GlArrow arrow;
    // Gives both objects a valid place first, so that there is something to keep when an unusable
    // plane follows.
    stylePlane(downwardPlane, glPlane, arrow);
    const Eigen::Matrix4d placed = glPlane.matrix();
    const std::vector<Eigen::Vector3d> points = arrow.points();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A normal of length zero, a normal with a NaN and an infinite offset: none of them yields a
    // usable direction and position.
    for (const Eigen::Vector4d& broken : {Eigen::Vector4d(0, 0, 0, 1), Eigen::Vector4d(nan, 0, 1, 0),
                                          Eigen::Vector4d(0, 0, 1, std::numeric_limits<double>::infinity())})
    {
        useRules("Planes { color: (1 0 0); }");
        stylePlane(broken, glPlane, arrow);
        EXPECT_EQ(glPlane.color(), Eigen::Vector3d(1, 0, 0));
        EXPECT_EQ(arrow.color(), Eigen::Vector3d(1, 0, 0));
        // Exact equality is meant here, since an unusable plane must leave the geometry unwritten
        // and not recompute it.
        EXPECT_EQ(glPlane.matrix(), placed);
        EXPECT_EQ(arrow.points(), points);
        // Returns to white and the valid place after each case. Otherwise the red of the previous
        // case would satisfy the colour checks even if the next one wrote nothing.
        useRules("");
        stylePlane(downwardPlane, glPlane, arrow);
    }
}
