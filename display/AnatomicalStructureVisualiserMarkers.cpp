// The GL objects of stored point clouds, keypoints and planes (a patch and its normal arrow).

#include "display/AnatomicalStructureVisualiser.h"
#include "display/ObjectStyle.h"
#include "model/AnatomicalStructure.h"
#include "model/StandardKeys.h"
#include "platform/core/Log.h"
#include "platform/data/PointCloud.h"
#include "style/MaterialModeNames.h"

#include <Eigen/Geometry>

#include <atomic>
#include <cmath>

namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

void setColorAndAlpha(GlAnnotation& object, const Eigen::Vector4d& color)
{
    object.setColor(color.head<3>());
    object.setAlpha(color[3]);
}

/// The label of a keypoint: the structure's description and the key for debugging, otherwise
/// the entry's "label", where "$$parent.describe$$" alone stands for the description.
std::string keypointLabel(const std::string& key, const AnatomicalStructure& structure,
                          const Properties& entryAttributes, bool debug)
{
    // The debug text wins over any "label" attribute. A structure described as "L1" with the key
    // "tip" gives "L1/tip".
    if (debug)
        return structure.describe() + "/" + key;
    std::string label;
    // An entry without a label yields an empty text, not its key.
    if (!entryAttributes.param("label", label))
        return {};
    // The placeholder is compared as a whole: "$$parent.describe$$ left" is shown literally,
    // without substitution.
    return label == "$$parent.describe$$" ? structure.describe() : label;
}

/// Written once per process for each of planes and arrows, whether or not the log takes it.
void reportMissingAnchor(std::atomic<bool>& reported)
{
    // exchange sets the flag and returns its former value in one atomic step, so if several
    // threads arrive together only one of them sees false and writes the message.
    if (reported.exchange(true))
        return;
    Log::log(Log::Error, "",
             "Could not find keypoint where to draw GlPlane, drawing it at the origin of the anatomical "
             "structure's coordinate system.");
}

/// Where a structure's planes are drawn (world, mm): at its vertebral body centre, else at the
/// mean of its keypoints, else at its origin (reported once through `reported`).
Eigen::Vector3d anchor(const AnatomicalStructure& structure, std::atomic<bool>& reported)
{
    const auto& keypoints = structure.keypoints();
    static const std::string bodyCenter(Keys::Spine::Vertebra::Body::Center::key);
    // The order of the tests matters: the entry is looked up only once it is known to exist, and
    // its value is read only once it is known to be valid.
    if (keypoints.has(bodyCenter) && keypoints[bodyCenter].valid())
        return keypoints[bodyCenter].value();
    // Eigen leaves a default-constructed vector uninitialised, so the sum has to start from an
    // explicit zero.
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    int count = 0;
    // Invalid entries count neither in the sum nor in the divisor. Valid points (0, 0, 0) and (10,
    // 0, 20) beside an invalid third give (5, 0, 10).
    for (const auto& [key, entry] : keypoints)
        if (entry.valid())
        {
            sum += entry.value();
            ++count;
        }
    // Guards the division: with no valid keypoint the count is 0 and the origin is used instead.
    if (count > 0)
        return sum / count;
    reportMissingAnchor(reported);
    // The translation column of the structure-to-world matrix is where the structure's own origin
    // lies in the world.
    return structure.matrixToWorld().block<3, 1>(0, 3);
}

/// A plane (n, d) with n of unit length, or none when its normal gives no direction.
std::optional<Eigen::Vector4d> normalised(const Eigen::Vector4d& plane)
{
    const double length = plane.head<3>().norm();
    // Written as a negated comparison so that a NaN length is refused as well, since every
    // comparison with NaN is false. An infinite length or a non-finite d is caught by the other
    // two tests.
    if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(plane[3]))
        return std::nullopt;
    // All four numbers are divided, d included, so the plane stays where it is: (0, 0, 2, -10)
    // becomes (0, 0, 1, -5), and both describe z = 5.
    return Eigen::Vector4d(plane / length);
}

/// The anchor's foot on the plane (n, d), n of unit length.
Eigen::Vector3d project(const Eigen::Vector3d& point, const Eigen::Vector4d& plane)
{
    const Eigen::Vector3d normal = plane.head<3>();
    // The bracket is the signed distance from the plane, which holds only for a unit normal. For
    // the point (1, 2, 8) and the plane (0, 0, 1, -5) it is 3, and the foot is (1, 2, 5).
    return point - (point.dot(normal) + plane[3]) * normal;
}

// The flags live as long as the process and are shared by all structures, so once one structure
// has been reported, others without keypoints are not. Planes and arrows have a flag each, which
// allows at most two messages in all.
std::atomic<bool> planeAnchorReported{false};
std::atomic<bool> arrowAnchorReported{false};
}    // namespace

std::unique_ptr<GlPointCloud> AnatomicalStructureVisualiser::createGlPointCloud(const PointCloud& pointCloud)
{
    // The host's GL point cloud takes a mutable cloud, but drawing does not change it.
    return std::make_unique<GlPointCloud>(const_cast<PointCloud*>(&pointCloud), false);
}

void AnatomicalStructureVisualiser::updateGlPointCloud(const std::string& key, const PointCloud& pointCloud,
                                                       GlPointCloud& glCloud, DataComponentList& dataComponents,
                                                       const std::set<std::string>& pseudoClasses,
                                                       const AnatomicalStructure& structure,
                                                       const Properties& entryAttributes)
{
    const ObjectStyle style(dataComponents, structure, ContentType::PointClouds, key, entryAttributes, pseudoClasses);
    styleGlPointCloud(style, key, pointCloud, glCloud, structure, entryAttributes);
}

// The stored cloud is not used here: the object goes on drawing the cloud it was constructed with,
// so a different cloud needs a new GL object.
void AnatomicalStructureVisualiser::styleGlPointCloud(const ObjectStyle& style, const std::string&, const PointCloud&,
                                                      GlPointCloud& glCloud, const AnatomicalStructure& structure,
                                                      const Properties&)
{
    glCloud.setVisible(style.read("visibility", true));
    if (!glCloud.visible())
        return;
    // Follows the structure rather than the style: only a cloud of a 2-D structure is asked to
    // show in 2-D.
    glCloud.setShowIn2D(structure.is2d());
    const Eigen::Vector4d color = style.color("color");
    glCloud.setColor(color.head<3>());
    glCloud.setAlpha(color[3]);
    glCloud.setShowLabel(style.read("show_label_text", false));
    glCloud.setPointSize(style.read("point_size", 5.0f));
    using Material = GlPointCloud::MaterialMode;
    const std::string material = style.read<std::string>("material_mode", "uniform");
    // A name that matches no material mode gives an empty result and falls back to uniform, the
    // same mode as when the style names none.
    glCloud.setMaterialMode(RivizedPlugin::materialModeNamed<Material>(material).value_or(Material::Uniform));
}

std::unique_ptr<GlPoint> AnatomicalStructureVisualiser::createGlPoint(const Eigen::Vector3d& point)
{
    auto glPoint = std::make_unique<GlPoint>();
    glPoint->setPoint(point);
    glPoint->setVisible(false);
    return glPoint;
}

void AnatomicalStructureVisualiser::updateGlPoint(const std::string& key, const Eigen::Vector3d& point,
                                                  GlPoint& glPoint, DataComponentList& dataComponents,
                                                  const std::set<std::string>& pseudoClasses,
                                                  const AnatomicalStructure& structure,
                                                  const Properties& entryAttributes)
{
    const ObjectStyle style(dataComponents, structure, ContentType::Keypoints, key, entryAttributes, pseudoClasses);
    styleGlPoint(style, key, point, glPoint, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlPoint(const ObjectStyle& style, const std::string& key,
                                                 const Eigen::Vector3d& point, GlPoint& glPoint,
                                                 const AnatomicalStructure& structure,
                                                 const Properties& entryAttributes)
{
    const bool visible = style.read("visibility", true);
    glPoint.setVisible(visible);
    if (!visible)
        return;
    const bool showLabel = style.read("show_label_text", false);
    const bool showDebugLabel = style.read("show_label_text_debug", false);
    const Eigen::Vector4d color = style.color("color");
    glPoint.setPoint(point);
    glPoint.setShowCrosshair(style.read("as_crosshair", false));
    glPoint.setPointSize(style.read("point_size", 5.0f));
    // By default the label is shifted 6 pixels along the first axis of the offset, away from the
    // point's own mark.
    glPoint.setLabelPixelOffset(style.read<Eigen::Vector2d>("label_pixel_offset", Eigen::Vector2d(6.0, 0.0)));
    setColorAndAlpha(glPoint, color);
    // The text is built only when a label will show, so with both options off the old text stays
    // in the object unseen. With both on, the debug text is used.
    if (showLabel || showDebugLabel)
        glPoint.setLabelText(keypointLabel(key, structure, entryAttributes, showDebugLabel));
    glPoint.setShowLabel(showLabel || showDebugLabel);
}

std::unique_ptr<GlPlane> AnatomicalStructureVisualiser::createGlPlane(const Eigen::Vector4d& plane)
{
    auto glPlane = std::make_unique<GlPlane>();
    // This placement from the stored value holds until a visible restyle sets a matrix centred
    // near the structure's anchor. A normal without direction never gets that far.
    glPlane->setPlane(Geometry::Plane::fromComputerVisionNormalForm(plane));
    glPlane->setVisible(false);
    return glPlane;
}

void AnatomicalStructureVisualiser::updateGlPlane(const std::string& key, const Eigen::Vector4d& plane,
                                                  GlPlane& glPlane, DataComponentList& dataComponents,
                                                  const std::set<std::string>& pseudoClasses,
                                                  const AnatomicalStructure& structure,
                                                  const Properties& entryAttributes)
{
    const ObjectStyle style(dataComponents, structure, ContentType::Planes, key, entryAttributes, pseudoClasses);
    styleGlPlane(style, key, plane, glPlane, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlPlane(const ObjectStyle& style, const std::string&,
                                                 const Eigen::Vector4d& plane, GlPlane& glPlane,
                                                 const AnatomicalStructure& structure, const Properties&)
{
    // "show_only_plane_normals" hides the patch alone; the arrow's styling does not read it, so
    // the arrow remains.
    glPlane.setVisible(style.read("visibility", true) && !style.read("show_only_plane_normals", false));
    if (!glPlane.visible())
        return;
    // Set before the normal is checked, so the colour follows the style even for a plane that
    // cannot be oriented.
    setColorAndAlpha(glPlane, style.color("color"));
    const Eigen::Vector3d anchorPoint = anchor(structure, planeAnchorReported);
    const std::optional<Eigen::Vector4d> unit = normalised(plane);
    if (!unit)
        return;
    // The patch is the same seen from either side: its normal never points into negative z.
    const Eigen::Vector3d stored = unit->head<3>();
    // The sign is changed only for a strictly negative z; a normal with z = 0 is kept. A stored
    // (0, 0, -1) becomes (0, 0, 1) and needs no rotation. The explicit Vector3d is needed because
    // -stored is an Eigen expression, and both branches must have one common type.
    const Eigen::Vector3d normal = stored.z() < 0.0 ? Eigen::Vector3d(-stored) : stored;
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    // Rotates the patch's local z axis onto the normal. For the normal (1, 0, 0) this is a quarter
    // turn about y.
    matrix.block<3, 3>(0, 0) = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d::UnitZ(), normal).toRotationMatrix();
    // Projects with the unflipped plane, because n and d only fit together as a pair. For (0, 0,
    // -1, 5) and an anchor at z = 8 the foot is at z = 5; the flipped normal with the same d would
    // give z = -5.
    matrix.block<3, 1>(0, 3) = project(anchorPoint, *unit);
    glPlane.setMatrix(matrix);
}

std::unique_ptr<GlArrow> AnatomicalStructureVisualiser::createGlArrow(const Eigen::Vector4d&)
{
    // The plane's value is not needed yet, as the end points come with the first visible restyle.
    // Point size 0 and line width 3 are fixed here, and styling does not touch them again.
    auto arrow = std::make_unique<GlArrow>();
    arrow->setVisible(false);
    arrow->setPointSize(0.0f);
    arrow->setLineWidth(3.0f);
    arrow->setShowLabel(false);
    return arrow;
}

void AnatomicalStructureVisualiser::updateGlArrow(const std::string& key, const Eigen::Vector4d& plane, GlArrow& arrow,
                                                  DataComponentList& dataComponents,
                                                  const std::set<std::string>& pseudoClasses,
                                                  const AnatomicalStructure& structure,
                                                  const Properties& entryAttributes)
{
    // Looked up as a plane, so patch and arrow share one "color" and one "visibility".
    const ObjectStyle style(dataComponents, structure, ContentType::Planes, key, entryAttributes, pseudoClasses);
    styleGlArrow(style, key, plane, arrow, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlArrow(const ObjectStyle& style, const std::string&,
                                                 const Eigen::Vector4d& plane, GlArrow& arrow,
                                                 const AnatomicalStructure& structure, const Properties&)
{
    arrow.setVisible(style.read("visibility", true));
    if (!arrow.visible())
        return;
    const bool showLabel = style.read("show_label_text", false);
    const double length = style.read("plane_normal_length", 10.0);
    setColorAndAlpha(arrow, style.color("color"));
    arrow.setShowLabel(showLabel);
    const Eigen::Vector3d anchorPoint = anchor(structure, arrowAnchorReported);
    const std::optional<Eigen::Vector4d> unit = normalised(plane);
    if (!unit)
        return;
    // The arrow starts at the point where the patch is centred, since both project the same anchor
    // onto the same unit plane.
    const Eigen::Vector3d foot = project(anchorPoint, *unit);
    // Unlike the patch, the arrow keeps the stored direction and so shows which side the normal is
    // on. For (0, 0, -2, 10), an anchor at (0, 0, 8) and the default length of 10, it runs from
    // (0, 0, 5) to (0, 0, -5). The unit normal makes the length independent of how the plane was
    // scaled.
    arrow.setPoints({foot, foot + length * unit->head<3>()});
}
}    // namespace Revududu
