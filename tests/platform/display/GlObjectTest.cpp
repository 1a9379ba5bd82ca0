/*
 * Checks the state that drawable objects keep and the bounds they report. A table of setters
 * drives one parameterised test, in which a case builds an object, applies its setter twice and
 * reads the value back while the write counter is watched. Separate tests cover defaults, bounds
 * in world coordinates, where splines and graphs take their data from, and the draw counter. The
 * objects point at data owned by the test, so that data has to outlive them unless ownership is
 * handed over.
 */
#include "platform/display/GlArrow.h"
#include "platform/display/GlGraph.h"
#include "platform/display/GlGraphDisplayOptions.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlObject.h"
#include "platform/display/GlPlane.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/GlPolyLine.h"
#include "platform/display/GlSpline.h"
#include "platform/display/GlView.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Revududu
{
namespace
{
using Eigen::Vector3d;
using Eigen::Vector3f;
using Eigen::Vector4f;

// Overrides the clip plane of the base class, which by default reports none.
class ClippedObject : public GlObject
{
public:
    std::optional<Eigen::Vector4d> clipPlane() const override { return Eigen::Vector4d(0, 0, 1, -5); }
};

/// The data the GL objects of the table draw.
struct SceneData
{
    // Passed to each case afresh, so what one case does to the data can't reach the next.
    Mesh mesh{"m"};
    PointCloud cloud{{Vector3d(1, 2, 3)}};
    Graph graph{"g"};
    Spline spline{{Vector3d(0, 0, 0), Vector3d(1, 0, 0)}};
};

/// One setter of one kind of GL object: it must store its value and count one write.
struct SetterCase
{
    const char* name;
    // Gets the scene as an argument because the table is built before any scene exists; a case
    // that needs no data ignores it.
    std::function<std::unique_ptr<GlObject>(SceneData&)> make;
    std::function<void(GlObject&)> set;
    // Receives the object after the setter ran and tells whether the getter returns the new value.
    std::function<bool(const GlObject&)> stored;
};

// Factory for kinds that can be built without data. The scene parameter is there only to match the
// signature the table expects.
template <class T>
std::function<std::unique_ptr<GlObject>(SceneData&)> plain()
{
    return [](SceneData&) { return std::make_unique<T>(); };
}

// Wraps typed lambdas so that the table can hold cases for different classes. T is the class that
// declares the setter, which may be a base of what `make` builds: GlAnnotation setters run on a
// GlPlane, for example. The casts are unchecked, so `make` must return a T or something derived
// from it.
template <class T, class Set, class Stored>
SetterCase setter(const char* name, std::function<std::unique_ptr<GlObject>(SceneData&)> make, Set set, Stored stored)
{
    // The lambdas are captured by value because the case outlives this call.
    return {name, std::move(make), [set](GlObject& o) { set(static_cast<T&>(o)); },
            [stored](const GlObject& o) { return stored(static_cast<const T&>(o)); }};
}

// To cover another setter, add an entry whose value differs from the state after construction;
// otherwise the stored check passes even if the setter does nothing. The name must stay unique
// once its colons are removed, since it becomes the test name.
std::vector<SetterCase> setterCases()
{
    const auto mesh = [](SceneData& s) { return std::make_unique<GlMesh>(&s.mesh); };
    // The false flag leaves ownership with the scene, which holds the data by value; an object
    // that deleted it would free memory that was never allocated on its own. The spline factory
    // below does the same.
    const auto cloud = [](SceneData& s) { return std::make_unique<GlPointCloud>(&s.cloud, false); };
    const auto graph = [](SceneData& s) { return std::make_unique<GlGraph>(&s.graph); };
    const auto spline = [](SceneData& s) { return std::make_unique<GlSpline>(&s.spline, false); };
    // Local values such as this matrix and the colour are captured by copy in the cases, which run
    // after this function has returned.
    const Eigen::Matrix4d moved = Eigen::Affine3d(Eigen::Translation3d(1, 2, 3)).matrix();
    const Vector4f rgba(0.1f, 0.2f, 0.3f, 0.4f);
    // Some values are chosen with care. Widths and point sizes of 0 must be stored as given, not
    // raised to a minimum. Alpha 0.1 and tube end 0.8 have no exact float form, so their
    // comparisons hold only if double precision is kept. The plane given as (0, 0, -2, 4) is
    // divided by the length 2 of its normal and reads back as (0, 0, -1, 2), with its sign kept.
    // The graph case sets null on an object built with a graph, so the change is visible.
    return {
        setter<GlObject>("setVisible", plain<GlPoint>(), [](GlObject& o) { o.setVisible(false); },
                         [](const GlObject& o) { return !o.visible(); }),
        setter<GlObject>("setAlwaysVisible", plain<GlArrow>(), [](GlObject& o) { o.setAlwaysVisible(true); },
                         [](const GlObject& o) { return o.alwaysVisible(); }),
        setter<GlObject>("setMatrix", plain<GlPlane>(), [moved](GlObject& o) { o.setMatrix(moved); },
                         [moved](const GlObject& o) { return o.matrix() == moved; }),
        setter<GlObject>("setName", plain<GlPolyLine>(), [](GlObject& o) { o.setName("tip"); },
                         [](const GlObject& o) { return o.name() == "tip"; }),
        setter<GlObject>("setDrawInAllViews", plain<GlPoint>(), [](GlObject& o) { o.setDrawInAllViews(true); },
                         [](const GlObject& o) { return o.drawInAllViews(); }),

        setter<GlMesh>("GlMesh::setRenderMode", mesh, [](GlMesh& o) { o.setRenderMode(GlMesh::RenderMode3d::Wireframe); },
                       [](const GlMesh& o) { return o.renderMode() == GlMesh::RenderMode3d::Wireframe; }),
        setter<GlMesh>("GlMesh::setMaterialMode", mesh,
                       [](GlMesh& o) { o.setMaterialMode(GlMesh::MaterialMode::FaceLabel); },
                       [](const GlMesh& o) { return o.materialMode() == GlMesh::MaterialMode::FaceLabel; }),
        setter<GlMesh>("GlMesh::setFrontMaterial", mesh,
                       [](GlMesh& o) { o.setFrontMaterial(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 7); },
                       [](const GlMesh& o) {
                           // Looks at both sides: the front takes the new material while the back
                           // keeps the default one.
                           return o.frontMaterial() == GlMesh::Material{Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                                                        Vector3f(0, 0, 1), 7} &&
                                  o.backMaterial() == GlMesh::Material{};
                       }),
        setter<GlMesh>("GlMesh::setBackMaterial", mesh,
                       [](GlMesh& o) { o.setBackMaterial(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 7); },
                       [](const GlMesh& o) {
                           // The mirror of the front case, so a setter that wrote to the wrong
                           // side or to both would fail.
                           return o.backMaterial() == GlMesh::Material{Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                                                       Vector3f(0, 0, 1), 7} &&
                                  o.frontMaterial() == GlMesh::Material{};
                       }),
        setter<GlMesh>("GlMesh::setAlpha", mesh, [](GlMesh& o) { o.setAlpha(0.25); },
                       [](const GlMesh& o) { return o.alpha() == 0.25; }),
        setter<GlMesh>("GlMesh::setLineColor", mesh, [rgba](GlMesh& o) { o.setLineColor(rgba); },
                       [rgba](const GlMesh& o) { return o.lineColor() == rgba; }),
        setter<GlMesh>("GlMesh::setLineWidth", mesh, [](GlMesh& o) { o.setLineWidth(0.0f); },
                       [](const GlMesh& o) { return o.lineWidth() == 0.0f; }),
        setter<GlMesh>("GlMesh::setWireframeColor", mesh, [rgba](GlMesh& o) { o.setWireframeColor(rgba); },
                       [rgba](const GlMesh& o) { return o.wireframeColor() == rgba; }),
        setter<GlMesh>("GlMesh::setCrossSectionColor", mesh, [rgba](GlMesh& o) { o.setCrossSectionColor(rgba); },
                       [rgba](const GlMesh& o) { return o.crossSectionColor() == rgba; }),
        setter<GlMesh>("GlMesh::setDrawCrossSection", mesh, [](GlMesh& o) { o.setDrawCrossSection(false); },
                       [](const GlMesh& o) { return !o.drawCrossSection(); }),

        setter<GlPointCloud>("GlPointCloud::setColor", cloud, [](GlPointCloud& o) { o.setColor(Vector3d(0, 0.5, 1)); },
                             [](const GlPointCloud& o) { return o.color() == Vector3d(0, 0.5, 1); }),
        setter<GlPointCloud>("GlPointCloud::setAlpha", cloud, [](GlPointCloud& o) { o.setAlpha(0.5); },
                             [](const GlPointCloud& o) { return o.alpha() == 0.5; }),
        setter<GlPointCloud>("GlPointCloud::setShowLabel", cloud, [](GlPointCloud& o) { o.setShowLabel(true); },
                             [](const GlPointCloud& o) { return o.showLabel(); }),
        setter<GlPointCloud>("GlPointCloud::setShowIn2D", cloud, [](GlPointCloud& o) { o.setShowIn2D(true); },
                             [](const GlPointCloud& o) { return o.showIn2D(); }),
        setter<GlPointCloud>("GlPointCloud::setPointSize", cloud, [](GlPointCloud& o) { o.setPointSize(9.0f); },
                             [](const GlPointCloud& o) { return o.pointSize() == 9.0f; }),
        setter<GlPointCloud>("GlPointCloud::setMaterialMode", cloud,
                             [](GlPointCloud& o) { o.setMaterialMode(GlPointCloud::MaterialMode::Label); },
                             [](const GlPointCloud& o) { return o.materialMode() == GlPointCloud::MaterialMode::Label; }),

        setter<GlAnnotation>("GlAnnotation::setColor", plain<GlPlane>(),
                             [](GlAnnotation& o) { o.setColor(Vector3d(1, 0, 0)); },
                             [](const GlAnnotation& o) { return o.color() == Vector3d(1, 0, 0); }),
        setter<GlAnnotation>("GlAnnotation::setAlpha", plain<GlArrow>(), [](GlAnnotation& o) { o.setAlpha(0.1); },
                             [](const GlAnnotation& o) { return o.alpha() == 0.1; }),
        setter<GlAnnotation>("GlAnnotation::setShowLabel", plain<GlPoint>(), [](GlAnnotation& o) { o.setShowLabel(true); },
                             [](const GlAnnotation& o) { return o.showLabel(); }),
        setter<GlAnnotation>("GlAnnotation::setLabelText", plain<GlPoint>(),
                             [](GlAnnotation& o) { o.setLabelText("T12"); },
                             [](const GlAnnotation& o) { return o.labelText() == "T12"; }),
        setter<GlAnnotation>("GlAnnotation::setLabelPixelOffset", plain<GlPoint>(),
                             [](GlAnnotation& o) { o.setLabelPixelOffset(Eigen::Vector2d(6, 0)); },
                             [](const GlAnnotation& o) { return o.labelPixelOffset() == Eigen::Vector2d(6, 0); }),
        setter<GlAnnotation>("GlAnnotation::setPointSize", spline, [](GlAnnotation& o) { o.setPointSize(0.0f); },
                             [](const GlAnnotation& o) { return o.pointSize() == 0.0f; }),
        setter<GlAnnotation>("GlAnnotation::setLineWidth", plain<GlPolyLine>(), [](GlAnnotation& o) { o.setLineWidth(3.0f); },
                             [](const GlAnnotation& o) { return o.lineWidth() == 3.0f; }),
        setter<GlPointBasedAnnotation>(
            "GlPointBasedAnnotation::setPoints", plain<GlArrow>(),
            [](GlPointBasedAnnotation& o) { o.setPoints({Vector3d(1, 1, 2), Vector3d(1, 1, -8)}); },
            [](const GlPointBasedAnnotation& o) {
                // Exact comparison, order included, as the points are stored without any
                // arithmetic.
                return o.points() == std::vector<Vector3d>{Vector3d(1, 1, 2), Vector3d(1, 1, -8)};
            }),

        setter<GlPoint>("GlPoint::setPoint", plain<GlPoint>(), [](GlPoint& o) { o.setPoint(Vector3d(4, 5, 6)); },
                        [](const GlPoint& o) { return o.point() == Vector3d(4, 5, 6) && o.points().size() == 1; }),
        setter<GlPoint>("GlPoint::setShowCrosshair", plain<GlPoint>(), [](GlPoint& o) { o.setShowCrosshair(true); },
                        [](const GlPoint& o) { return o.showCrosshair(); }),
        setter<GlPlane>("GlPlane::setPlane", plain<GlPlane>(),
                        [](GlPlane& o) { o.setPlane(Geometry::Plane::fromComputerVisionNormalForm({0, 0, -2, 4})); },
                        [](const GlPlane& o) { return o.plane().computerVisionNormalForm() == Eigen::Vector4d(0, 0, -1, 2); }),
        setter<GlSpline>("GlSpline::setRenderMode", spline, [](GlSpline& o) { o.setRenderMode(GlSpline::RenderMode3d::Tube); },
                         [](const GlSpline& o) { return o.renderMode() == GlSpline::RenderMode3d::Tube; }),
        setter<GlSpline>("GlSpline::setTubeThickness", spline, [](GlSpline& o) { o.setTubeThickness(2.5); },
                         [](const GlSpline& o) { return o.tubeThickness() == 2.5; }),
        setter<GlSpline>("GlSpline::setTubeEndT", spline, [](GlSpline& o) { o.setTubeEndT(0.8); },
                         [](const GlSpline& o) { return o.tubeEndT() == 0.8; }),
        setter<GlGraph>("GlGraph::setGraph", graph, [](GlGraph& o) { o.setGraph(nullptr); },
                        [](const GlGraph& o) { return o.graph() == nullptr; }),
    };
}

class GlObjectSetterTest : public testing::TestWithParam<SetterCase>
{
};
}    // namespace

TEST(GlObjectTest, ANewObjectIsVisibleInPlaceAndUnclipped)
{
    // Stands for every kind here, as these values come from the common base state.
    const GlPoint point;
    EXPECT_TRUE(point.visible());
    EXPECT_FALSE(point.alwaysVisible());
    EXPECT_EQ(point.matrix(), Eigen::Matrix4d::Identity());
    EXPECT_FALSE(point.clipPlane().has_value());
    EXPECT_FALSE(point.drawInAllViews());
    EXPECT_FALSE(point.isInteractive());
    // Construction isn't a write; the setter test below counts from zero and relies on this.
    EXPECT_EQ(point.writeCount(), 0);

    const ClippedObject clipped;
    // Called through the base type, as a caller that knows only GlObject would do, so the override
    // has to be reached by virtual dispatch.
    const GlObject& base = clipped;
    ASSERT_TRUE(base.clipPlane().has_value());
    EXPECT_EQ(*base.clipPlane(), Eigen::Vector4d(0, 0, 1, -5));
}

// Runs once for each entry of the table.
TEST_P(GlObjectSetterTest, StoresItsValueAndCountsOneWrite)
{
    // Declared before the object, so it is destroyed after it and the object's pointers into the
    // scene stay valid throughout.
    SceneData scene;
    const std::unique_ptr<GlObject> object = GetParam().make(scene);
    GetParam().set(*object);
    EXPECT_TRUE(GetParam().stored(*object));
    // Exactly 1 also shows that the factory left the counter at zero and that the setter doesn't
    // count twice through another setter it may call.
    EXPECT_EQ(object->writeCount(), 1);
    GetParam().set(*object);
    EXPECT_EQ(object->writeCount(), 2) << "the same value again is another write";
}

// Expands the table into one named test per entry.
INSTANTIATE_TEST_SUITE_P(Setters, GlObjectSetterTest, testing::ValuesIn(setterCases()),
                         [](const testing::TestParamInfo<SetterCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "GlMesh::setAlpha" becomes "GlMeshsetAlpha". The class
                             // prefix keeps it apart from the setAlpha of other classes.
                             std::erase(name, ':');
                             return name;
                         });

TEST(GlObjectTest, BoundsAreThoseOfWhatTheObjectDrawsInWorldCoordinates)
{
    Mesh mesh;
    mesh.addVertex(Vector3d(0, 0, 0));
    mesh.addVertex(Vector3d(2, 4, 4));
    // The matrix belongs to the mesh, not to the GL object, and has to be included in the bounds
    // all the same.
    mesh.setMatrix(Eigen::Affine3d(Eigen::Translation3d(10, 0, 0)).matrix());
    const GlMesh glMesh(&mesh);
    EXPECT_EQ(glMesh.bounds(), mesh.bounds());
    // The vertices span (0, 0, 0) to (2, 4, 4), moved by 10 in x to (10, 0, 0) to (12, 4, 4), with
    // the centre at (11, 2, 2).
    EXPECT_EQ(glMesh.boundsSpherical().center(), Vector3d(11, 2, 2));
    // Half the diagonal of the box: sqrt(4 + 16 + 16) / 2 = 3.
    EXPECT_DOUBLE_EQ(glMesh.boundsSpherical().radius(), 3.0);

    GlArrow arrow;
    arrow.setPoints({Vector3d(1, 1, 2), Vector3d(1, 1, -8)});
    // Here the matrix is that of the GL object itself. It shifts z by 1, so the ends at 2 and -8
    // land at 3 and -7.
    arrow.setMatrix(Eigen::Affine3d(Eigen::Translation3d(0, 0, 1)).matrix());
    EXPECT_EQ(arrow.bounds(), Geometry::AlignedBox(Vector3d(1, 1, -7), Vector3d(1, 1, 3))) << "moved by the matrix";

    const GlPlane plane;
    // An invalid box is how an object says that it has no finite extent, so callers that merge
    // bounds must check for it.
    EXPECT_FALSE(plane.bounds().isValid()) << "an unbounded plane";
    EXPECT_FALSE(plane.boundsSpherical().isValid());
}

TEST(GlObjectTest, ASplineFollowsItsSplineUntilPointsAreHandedOver)
{
    // Handed over with the true flag, which makes the GL object the owner; the test must not
    // delete it.
    auto* owned = new Spline({Vector3d(0, 0, 0), Vector3d(4, 0, 0)});
    GlSpline spline(owned, true);
    EXPECT_EQ(spline.spline(), owned);
    // Nobody called setPoints yet, so these bounds can only come from the spline.
    EXPECT_EQ(spline.bounds(), Geometry::AlignedBox(Vector3d(0, 0, 0), Vector3d(4, 0, 0)));

    // These points lie along y and the spline along x, so the bounds tell which of the two was
    // used.
    spline.setPoints({Vector3d(0, 1, 0), Vector3d(0, 3, 0)});
    const int writes = spline.writeCount();
    // Selects the handed-over points as the source. It is assigned directly, so unlike a setter it
    // leaves the write counter alone.
    spline.pointsFromSpline = false;
    EXPECT_EQ(spline.writeCount(), writes) << "a plain member";
    EXPECT_EQ(spline.bounds(), Geometry::AlignedBox(Vector3d(0, 1, 0), Vector3d(0, 3, 0)));

    Spline kept({Vector3d(1, 1, 1)});
    {
        // Lives only for this block; its destructor runs before the spline is read again below.
        const GlSpline viewer(&kept, false);
    }
    EXPECT_EQ(kept.getPoints().size(), 1u) << "a spline not owned outlives the GL object";
}

// The options are a component of the graph, and the GL object looks them up there instead of
// holding its own.
TEST(GlObjectTest, AGraphObjectReadsTheDisplayOptionsOfTheGraphItDraws)
{
    Graph first("first");
    Graph second("second");
    GlGraph glGraph(&first);
    // Null is a regular answer for a graph without options, so callers must check before using the
    // pointer.
    EXPECT_EQ(glGraph.displayOptions(), nullptr) << "drawn with the defaults";

    // Created before the graph is handed over, and on the second graph only, so the result below
    // has to follow the switch.
    auto& options = second.components().getOrCreate<GlGraph::DisplayOptions>();
    glGraph.setGraph(&second);
    EXPECT_EQ(glGraph.graph(), &second);
    // The same address, not an equal copy: edits made through the graph are seen by what draws it.
    EXPECT_EQ(glGraph.displayOptions(), &options);

    GlGraph other(&second);
    EXPECT_EQ(other.displayOptions(), &options) << "the settings stay with the graph";
}

TEST(GlObjectTest, DrawingIsCounted)
{
    GlPoint point;
    // A plain view is enough, since the count belongs to the object and not to the view.
    const GlView view;
    point.draw(view);
    point.draw(view);
    EXPECT_EQ(point.drawCount(), 2);
    // Drawing changes no setting and so must not count as a write.
    EXPECT_EQ(point.writeCount(), 0);
}
}    // namespace Revududu
