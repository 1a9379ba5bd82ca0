// A structure's stored objects shown as projective objects in one 2-D view.
#include "projection/ProjectedAnatomicalStructure.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Graph.h"
#include "platform/data/Selection.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/display/GlObjectFactory.h"
#include "platform/display/GlProjectiveObject.h"
#include "platform/display/GlSliceView.h"
#include "tests/support/XRayScene.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Drives the projected structure directly, with no algorithm or controller around it. Each test
// builds its projections as locals, so they are destroyed before the structure, collection, images
// and view they were given.
class ProjectedAnatomicalStructureTest : public testing::Test
{
protected:
    ProjectedAnatomicalStructureTest()
    {
        auto owned = std::make_unique<GenericAnatomicalStructure>("Revududu.Spine.L1");
        // The pointer must be taken before the move. It stays usable because the collection then
        // owns the structure for the rest of the test.
        structure = owned.get();
        collection.addAnatomicalStructure("Revududu.Spine.L1", std::move(owned));
    }

    // Stores one object of each kind. That makes six managers in a view, not five plus one spare
    // kind: the mesh yields a surface and an outline, the other four kinds one manager each.
    void fill()
    {
        structure->meshes().set("body", icosphere(Eigen::Vector3d::Zero(), 20.0, Eigen::Vector3d::UnitZ(), 1));
        structure->splines().set("canal", std::make_unique<Spline>(
                                              std::vector<Eigen::Vector3d>{{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}));
        structure->pointClouds().set("surface", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{1, 2, 3}}));
        auto graph = std::make_unique<Graph>();
        Graph::NodeInfo from;
        Graph::NodeInfo to;
        to.position = Eigen::Vector3d(0, 9, 0);
        // C++ leaves open which addNode call runs first, so the nodes' numbering may go either
        // way. The edge still runs from the first node to the second, as that depends on the
        // argument positions.
        graph->addEdge(graph->addNode(from), graph->addNode(to));
        structure->graphs().set("vessels", std::move(graph));
        structure->keypoints()["centre"] = Eigen::Vector3d(1, 1, 1);
    }

    std::unique_ptr<SharedImageSet> xray = xrayFrame(true);
    GenericASC collection;
    AnatomicalStructure* structure = nullptr;
    GlSliceView view;
};

template <class GlT>
using Manager = ProjectedAnatomicalStructure::ProjectiveObjectManager<GlT>;

/// What the view shows for a manager: the wrapped object's type and the projective type.
template <class Store>
std::pair<std::string, std::string> kindOf(const Store& store)
{
    // Looks at the first entry only and needs a store that isn't empty; fill() puts exactly one
    // object in each. The checks below hold for any kind: the manager itself is never visible, and
    // only its wrapped object and its projection do the showing.
    const auto& manager = *store.objects().begin()->second;
    EXPECT_EQ(manager.typeName(), "RivizedPluginProjectiveObject");
    EXPECT_FALSE(manager.visible());
    // A manager without a projection gives an empty second string, so a comparison fails cleanly
    // instead of dereferencing null.
    return {manager.wrapped()->typeName(), manager.projection() ? manager.projection()->typeName() : ""};
}
}    // namespace

TEST_F(ProjectedAnatomicalStructureTest, EveryStoredObjectGetsItsProjectiveTypeInTheViewInKindOrder)
{
    fill();
    ProjectedAnatomicalStructure projected(*structure, collection, &view, *xray);
    using Kind = std::pair<std::string, std::string>;
    EXPECT_EQ(kindOf(projected.meshes()), Kind("GlMesh", "GlProjectiveAnnotation"));
    EXPECT_EQ(kindOf(projected.meshOutlines()), Kind("GlMeshOutline", "GlProjectiveObject"));
    EXPECT_EQ(kindOf(projected.splines()), Kind("GlSpline", "GlProjectiveAnnotation"));
    EXPECT_EQ(kindOf(projected.pointClouds()), Kind("GlPointCloud", "GlProjectiveAnnotation"));
    EXPECT_EQ(kindOf(projected.graphs()), Kind("GlGraph", "GlProjectiveObject"));
    EXPECT_EQ(kindOf(projected.keypoints()), Kind("GlPoint", "GlProjectiveAnnotation"));

    // The view's list is compared element by element, so this also fixes the drawing order by
    // kind, with a mesh's surface directly before its outline.
    const std::vector<GlObject*> inOrder = {
        projected.meshes().objects().at("body").get(),       projected.meshOutlines().objects().at("body").get(),
        projected.splines().objects().at("canal").get(),     projected.pointClouds().objects().at("surface").get(),
        projected.graphs().objects().at("vessels").get(),    projected.keypoints().objects().at("centre").get()};
    EXPECT_EQ(view.objects(), inOrder);
    // The projective object draws the wrapped one, on the X-ray images.
    const auto& mesh = *projected.meshes().objects().at("body");
    const auto* projection = dynamic_cast<const GlProjectiveObject*>(mesh.projection());
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(&projection->images(), xray.get());
    // The projection holds exactly one object, the manager's wrapped one, and the manager reports
    // the bounds of the stored mesh itself, as checked below.
    EXPECT_EQ(projection->objects(), std::vector<GlObject*>{mesh.wrapped()});
    const Geometry::AlignedBox meshBox = structure->meshes()["body"].value()->bounds();
    ASSERT_TRUE(mesh.bounds().isValid());
    EXPECT_TRUE(mesh.bounds().center().isApprox(meshBox.center()));
    EXPECT_TRUE(mesh.bounds().extent().isApprox(meshBox.extent()));
}

TEST_F(ProjectedAnatomicalStructureTest, OnlyTheWrappedObjectFollowsTheStyleTheManagerStaysHidden)
{
    structure->keypoints()["centre"] = Eigen::Vector3d(1, 1, 1);
    ProjectedAnatomicalStructure projected(*structure, collection, &view, *xray);
    const auto& point = *projected.keypoints().objects().at("centre");
    EXPECT_TRUE(point.wrapped()->visible());
    EXPECT_FALSE(point.visible());

    // Setting the attribute does not restyle by itself here, so an update call follows. The test
    // takes both routes: updateAll(), and update() with the classes and collection passed in.
    structure->attributes().setParam("hidden_xrays", std::string("true"));
    projected.updateAll();
    EXPECT_FALSE(point.wrapped()->visible());
    EXPECT_FALSE(point.visible());
    structure->attributes().setParam("hidden_xrays", std::string("false"));
    projected.update(projected.pseudoClasses(), collection);
    EXPECT_TRUE(point.wrapped()->visible());
    // Showing the point again must not make the manager visible: the style is applied to the
    // wrapped object alone.
    EXPECT_FALSE(point.visible());
}

TEST_F(ProjectedAnatomicalStructureTest, WithoutAProjectiveObjectAManagerDrawsNothingAndHasNoBounds)
{
    GlObjectFactory& factory = GlObjectFactory::get();
    // The factory is shared by the whole process, so the type is taken out only while the
    // projected structure is built. It is registered again straight afterwards, since later tests
    // need it.
    ASSERT_TRUE(factory.unregisterType("GlProjectiveAnnotation"));
    structure->keypoints()["centre"] = Eigen::Vector3d(1, 1, 1);
    ProjectedAnatomicalStructure projected(*structure, collection, &view, *xray);
    factory.registerType("GlProjectiveAnnotation", [](const Properties*, Data* data, const std::vector<GlObject*>& o) {
        auto* images = dynamic_cast<SharedImageSet*>(data);
        // Data that are no image set give null instead of an object, which the last check of this
        // test relies on.
        return images ? std::make_unique<GlProjectiveObject>("GlProjectiveAnnotation", *images, o) : nullptr;
    });

    const auto& point = *projected.keypoints().objects().at("centre");
    EXPECT_EQ(point.projection(), nullptr);
    EXPECT_TRUE(point.wrapped()->visible());    // still made and styled
    EXPECT_FALSE(point.bounds().isValid());
    view.draw();
    // Without a projection, drawing the view must not fall back to drawing the wrapped point
    // directly, even though that point is visible.
    EXPECT_EQ(point.wrapped()->drawCount(), 0);
    // For data that are no image set the host makes no projective object either.
    EXPECT_EQ(factory.createObject("GlProjectiveAnnotation", nullptr, &collection, {point.wrapped()}), nullptr);
}

TEST_F(ProjectedAnatomicalStructureTest, EntriesComeGoAndChangeWithTheirManagers)
{
    // Built while the structure is still empty. Everything that appears in the view later must
    // come from following the structure's changes, as the test calls no update itself.
    ProjectedAnatomicalStructure projected(*structure, collection, &view, *xray);
    EXPECT_TRUE(view.objects().empty());

    structure->meshes().set("body", icosphere(Eigen::Vector3d::Zero(), 20.0, Eigen::Vector3d::UnitZ(), 1));
    ASSERT_EQ(view.objects().size(), 2u);
    const GlObject* surface = projected.meshes().objects().at("body").get();
    EXPECT_TRUE(view.contains(surface) && view.contains(projected.meshOutlines().objects().at("body").get()));

    // The same mesh changed in place: the managers stay and are restyled.
    const int writes = projected.meshes().objects().at("body")->wrapped()->writeCount();
    // The callback changes nothing, yet the call still counts as a change of the mesh. The
    // managers keep their addresses, and the growing write count shows that the wrapped surface
    // was styled again.
    structure->meshes()["body"].modify([] {}, false);
    EXPECT_EQ(projected.meshes().objects().at("body").get(), surface);
    EXPECT_GT(projected.meshes().objects().at("body")->wrapped()->writeCount(), writes);

    // Another mesh object: both managers are replaced (the old ones' addresses may be reused).
    auto smaller = icosphere(Eigen::Vector3d::Zero(), 10.0, Eigen::Vector3d::UnitZ(), 1);
    // Remembered before the move so that the new managers can be recognised by the mesh they show,
    // which a comparison of manager addresses could not prove.
    const Mesh* replacement = smaller.get();
    structure->meshes()["body"] = std::move(smaller);
    const auto& newSurface = *projected.meshes().objects().at("body");
    const auto& newOutline = *projected.meshOutlines().objects().at("body");
    EXPECT_EQ(newSurface.wrapped()->mesh(), replacement);
    EXPECT_EQ(newOutline.wrapped()->meshGl().mesh(), replacement);
    // Exactly two objects may be left, surface before outline, so the old pair must have gone. The
    // casts only match the view's list of non-const pointers; nothing is written through them.
    EXPECT_EQ(view.objects(), (std::vector<GlObject*>{
                                  const_cast<GlObject*>(static_cast<const GlObject*>(&newSurface)),
                                  const_cast<GlObject*>(static_cast<const GlObject*>(&newOutline))}));

    // A moved keypoint restyles its manager with the new point.
    structure->keypoints()["centre"] = Eigen::Vector3d(1, 1, 1);
    const auto* point = projected.keypoints().objects().at("centre").get();
    structure->keypoints()["centre"] = Eigen::Vector3d(4, 5, 6);
    // Unlike a replaced mesh, a keypoint given a new position keeps its manager, and the wrapped
    // point takes over the new coordinates.
    EXPECT_EQ(projected.keypoints().objects().at("centre").get(), point);
    EXPECT_EQ(point->wrapped()->point(), Eigen::Vector3d(4, 5, 6));

    structure->keypoints().take("centre");
    // The pointer serves only as an address here, since its manager went with the keypoint. The
    // mesh's surface and outline are the two objects left.
    EXPECT_FALSE(view.contains(point));
    EXPECT_EQ(view.objects().size(), 2u);
}

TEST_F(ProjectedAnatomicalStructureTest, PseudoClassesAreTheDisplaysWithProjectiveAndTheCollectionHasIndexMinusOne)
{
    ProjectedAnatomicalStructure member(*structure, collection, &view, *xray);
    // The collection is passed both as the structure to project and as the collection it belongs
    // to, which is how its own objects are projected.
    ProjectedAnatomicalStructure own(collection, collection, &view, *xray);
    using Classes = std::set<std::string>;
    // Selects and focuses structure 0. The collection's own projection then has neither focus nor
    // selected, but still gets any-selected, because that class describes the collection as a
    // whole.
    collection.setSelection(Selection({0}, 0));
    EXPECT_EQ(member.pseudoClasses(), Classes({"focus", "selected", "any-selected", "!is2d", "projective"}));
    EXPECT_EQ(own.pseudoClasses(), Classes({"!focus", "!selected", "any-selected", "!is2d", "projective"}));
    collection.setSelection(Selection());
    EXPECT_EQ(member.pseudoClasses(), Classes({"!focus", "!selected", "!any-selected", "!is2d", "projective"}));
    // With an empty selection the focus falls to the collection itself, as its index of -1 stands
    // for no focused structure.
    EXPECT_EQ(own.pseudoClasses(), Classes({"focus", "!selected", "!any-selected", "!is2d", "projective"}));
}

TEST_F(ProjectedAnatomicalStructureTest, RemovedObjectsLeaveTheViewAndAreStillRestyled)
{
    fill();
    auto projected = std::make_unique<ProjectedAnatomicalStructure>(*structure, collection, &view, *xray);
    ASSERT_EQ(view.objects().size(), 6u);
    // Takes the six managers out of the view without destroying them, so the stores can still be
    // read and the wrapped point below is still styled by update().
    projected->remove();
    EXPECT_TRUE(view.objects().empty());
    const GlPoint& point = *projected->keypoints().objects().at("centre")->wrapped();
    const int writes = point.writeCount();
    projected->update(projected->pseudoClasses(), collection);
    EXPECT_GT(point.writeCount(), writes);
    // Destroying it removes again, from a view that no longer holds anything.
    projected.reset();
    EXPECT_TRUE(view.objects().empty());
}
