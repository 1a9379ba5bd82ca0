/*
 * Draws one structure onto X-ray images by wrapping the display's own GL objects in the host's
 * projective ones. Pairs of create and update functions, one pair per kind of object, go to store
 * visualisers built on the structure's stores. A refresh passes the structure's pseudo-classes and
 * the collection's components through forEachStoreVisualiser to those visualisers, which style the
 * wrapped objects with the normal display's functions. The images are held by reference and the
 * view by pointer, so both must outlive the object: its destructor still takes the drawn objects
 * out of the view.
 */
#include "projection/ProjectedAnatomicalStructure.h"

#include "display/AnatomicalStructureVisualiser.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Selection.h"
#include "platform/data/Spline.h"
#include "platform/display/GlObjectFactory.h"
#include "platform/gl/Program.h"
#include "platform/image/SharedImageSet.h"

#include <cstdint>
#include <vector>

namespace Revududu
{
namespace
{
template <class GlT>
using Manager = ProjectedAnatomicalStructure::ProjectiveObjectManager<GlT>;

// Makes the manager for one value of a store; the caller owns the result.
template <class Value, class GlT>
using Create = std::function<std::unique_ptr<Manager<GlT>>(const Value&)>;

// Restyles an existing manager from its key, its value and the attributes that apply to it.
template <class Value, class GlT>
using Update = std::function<void(const std::string&, const Value&, Manager<GlT>&, DataComponentList&,
                                  const std::set<std::string>&, const AnatomicalStructure&, const Properties&)>;

/// Makes the display's object of the value and the host's projective object of the given type
/// that draws it onto the X-ray images; the manager is hidden.
template <class Value, class GlT>
Create<Value, GlT> projectiveCreate(SharedImageSet& xrayImages, std::unique_ptr<GlT> (*makeWrapped)(const Value&),
                                    const char* projectionType)
{
    // The images are captured by reference because the function is kept and may run long after
    // this call returns; the function pointer and the type name are copied.
    return [&xrayImages, makeWrapped, projectionType](const Value& value) {
        auto manager = std::make_unique<Manager<GlT>>();
        std::unique_ptr<GlT> wrapped = makeWrapped(value);
        // Taken before the move below empties `wrapped`. The projective object draws through this
        // plain pointer, so the manager has to hold both objects together.
        GlObject* drawn = wrapped.get();
        std::unique_ptr<GlObject> projection =
            GlObjectFactory::get().createObject(projectionType, nullptr, &xrayImages, {drawn});
        manager->setObjects(std::move(wrapped), std::move(projection));
        manager->setVisible(false);
        return manager;
    };
}

/// Styles the wrapped object as the display styles its kind; the manager's own visibility
/// stays as it is.
template <class Value, class GlT>
Update<Value, GlT> projectiveUpdate(AnatomicalStructureVisualiser::Update<Value, GlT>* updateWrapped)
{
    // Only the wrapped object is passed on, so the display's update functions work unchanged and
    // need not know about projection. The manager must already have its wrapped object, since it
    // is dereferenced without a test.
    return [updateWrapped](const std::string& key, const Value& value, Manager<GlT>& manager,
                           DataComponentList& components, const std::set<std::string>& pseudoClasses,
                           const AnatomicalStructure& structure, const Properties& attributes) {
        updateWrapped(key, value, *manager.wrapped(), components, pseudoClasses, structure, attributes);
    };
}

Create<Mesh, GlMesh> createProjectiveGlMesh(SharedImageSet& xrayImages)
{
    return projectiveCreate(xrayImages, &AnatomicalStructureVisualiser::createGlMesh, "GlProjectiveAnnotation");
}

Update<Mesh, GlMesh> updateProjectiveGlMesh()
{
    return projectiveUpdate(&AnatomicalStructureVisualiser::updateGlMesh);
}

// Works on the same Mesh values as createProjectiveGlMesh, so one mesh gets two independent
// managers: one for its surface and one for its outline.
Create<Mesh, GlMeshOutline> createProjectiveGlMeshOutline(SharedImageSet& xrayImages)
{
    return projectiveCreate(xrayImages, &AnatomicalStructureVisualiser::createGlMeshOutline, "GlProjectiveObject");
}

Update<Mesh, GlMeshOutline> updateProjectiveGlMeshOutline()
{
    return projectiveUpdate(&AnatomicalStructureVisualiser::updateGlMeshOutline);
}

Create<Spline, GlSpline> createProjectiveGlSpline(SharedImageSet& xrayImages)
{
    return projectiveCreate(xrayImages, &AnatomicalStructureVisualiser::createGlSpline, "GlProjectiveAnnotation");
}

Update<Spline, GlSpline> updateProjectiveGlSpline()
{
    return projectiveUpdate(&AnatomicalStructureVisualiser::updateGlSpline);
}

Create<PointCloud, GlPointCloud> createProjectiveGlPointCloud(SharedImageSet& xrayImages)
{
    return projectiveCreate(xrayImages, &AnatomicalStructureVisualiser::createGlPointCloud, "GlProjectiveAnnotation");
}

Update<PointCloud, GlPointCloud> updateProjectiveGlPointCloud()
{
    return projectiveUpdate(&AnatomicalStructureVisualiser::updateGlPointCloud);
}

Create<Graph, GlGraph> createProjectiveGlGraph(SharedImageSet& xrayImages)
{
    return projectiveCreate(xrayImages, &AnatomicalStructureVisualiser::createGlGraph, "GlProjectiveObject");
}

Update<Graph, GlGraph> updateProjectiveGlGraph()
{
    return projectiveUpdate(&AnatomicalStructureVisualiser::updateGlGraph);
}

Create<Eigen::Vector3d, GlPoint> createProjectiveGlPoint(SharedImageSet& xrayImages)
{
    return projectiveCreate(xrayImages, &AnatomicalStructureVisualiser::createGlPoint, "GlProjectiveAnnotation");
}

Update<Eigen::Vector3d, GlPoint> updateProjectiveGlPoint()
{
    return projectiveUpdate(&AnatomicalStructureVisualiser::updateGlPoint);
}

/// The key's parts at every ":", empty ones kept.
std::vector<std::string> keyParts(const std::string& key)
{
    // Starting with one empty part makes the count always one more than the number of colons:
    // "a::b:" gives "a", "", "b" and "", while an empty key gives a single empty part.
    std::vector<std::string> parts(1);
    for (char c : key)
    {
        if (c == ':')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}
}    // namespace

// The mesh store is passed twice, for surfaces and for outlines. The visualisers receive *this
// while the object is still being built, so they may keep the reference, but the members are not
// all ready yet.
ProjectedAnatomicalStructure::ProjectedAnatomicalStructure(AnatomicalStructure& structure,
                                                           AnatomicalStructureCollection& collection, GlView* view,
                                                           SharedImageSet& xrayImages)
    : m_structure(structure)
    , m_collection(collection)
    , m_views{view}
    , m_meshes(structure.meshes(), *this, createProjectiveGlMesh(xrayImages), updateProjectiveGlMesh())
    , m_meshOutlines(structure.meshes(), *this, createProjectiveGlMeshOutline(xrayImages),
                     updateProjectiveGlMeshOutline())
    , m_splines(structure.splines(), *this, createProjectiveGlSpline(xrayImages), updateProjectiveGlSpline())
    , m_pointClouds(structure.pointClouds(), *this, createProjectiveGlPointCloud(xrayImages),
                    updateProjectiveGlPointCloud())
    , m_graphs(structure.graphs(), *this, createProjectiveGlGraph(xrayImages), updateProjectiveGlGraph())
    , m_keypoints(structure.keypoints(), *this, createProjectiveGlPoint(xrayImages), updateProjectiveGlPoint())
{
}

ProjectedAnatomicalStructure::~ProjectedAnatomicalStructure()
{
    // The store visualisers delete their objects without telling the view.
    remove();
}

// A template because the visualisers have different types and cannot share one loop. A visualiser
// added to the class must be added here too, or it would miss both the updates and the removal
// from the views.
template <class Visit>
void ProjectedAnatomicalStructure::forEachStoreVisualiser(Visit&& visit)
{
    visit(m_meshes);
    visit(m_meshOutlines);
    visit(m_splines);
    visit(m_pointClouds);
    visit(m_graphs);
    visit(m_keypoints);
}

DataComponentList& ProjectedAnatomicalStructure::dataComponents()
{
    return m_collection.components();
}

// States each condition as a class or its "!" opposite, so that style rules can match either. With
// index 2, focus 2 and only structure 1 selected, a 3D structure gets "focus", "!selected",
// "any-selected", "!is2d" and "projective". The last is unconditional: it is what the rule
// "*:projective" of ASCProjectionAlgorithm matches to hide projections.
std::set<std::string> ProjectedAnatomicalStructure::pseudoClasses()
{
    const std::int32_t index = m_collection.anatomicalStructureIndex(&m_structure);
    const Selection selection = m_collection.selection();
    return {
        std::int32_t(selection.focus()) == index ? "focus" : "!focus",
        selection.isSelected(index, Selection::EmptyIfNone) ? "selected" : "!selected",
        selection.isNone() ? "!any-selected" : "any-selected",
        m_structure.is2d() ? "is2d" : "!is2d",
        "projective",
    };
}

// The classes are worked out once, so all the visualisers are styled for the same state of the
// selection.
void ProjectedAnatomicalStructure::updateAll()
{
    const std::set<std::string> classes = pseudoClasses();
    DataComponentList& components = dataComponents();
    forEachStoreVisualiser([&](auto& visualiser) { visualiser.updateAll(components, classes, m_structure); });
}

// Takes the classes as given and adds none: a caller that leaves out "projective" gets styling
// without the rules for projections. The components come from the collection passed in, not from
// the stored one.
void ProjectedAnatomicalStructure::update(const std::set<std::string>& pseudoClasses,
                                          AnatomicalStructureCollection& collection)
{
    DataComponentList& components = collection.components();
    forEachStoreVisualiser([&](auto& visualiser) { visualiser.updateAll(components, pseudoClasses, m_structure); });
}

// Detaches the objects from the views but leaves them in the visualisers, which go on owning them.
// The views must therefore still exist when this runs.
void ProjectedAnatomicalStructure::remove()
{
    forEachStoreVisualiser([this](auto& visualiser) {
        for (GlView* view : m_views)
            for (const auto& [key, object] : visualiser.objects())
                view->removeObject(object.get());
    });
}

// The key reads vertex:geometry:fragment:defines and is also the cache key, so the same shaders
// with other defines make a separate program. The cache and the callers share ownership of a
// program.
std::shared_ptr<GL::Program> ProjectedAnatomicalStructure::getOrCreateGlProgram(const std::string& key)
{
    if (const auto cached = m_programs.find(key); cached != m_programs.end())
        return cached->second;
    const std::vector<std::string> parts = keyParts(key);
    // "v::f:" has four parts and is accepted, with no geometry shader and no defines; "v:f" has
    // two and is refused. A colon within the defines would make a fifth part and be refused as
    // well.
    if (parts.size() != 4)
    {
        // The cheap level test comes first, so the message is only put together when errors are
        // logged.
        if (Log::g_globalLevel <= Log::Error && Log::isAccepted(Log::Error, ""))
            Log::log(Log::Error, "", "Could not find shader for " + key);
        return nullptr;
    }
    const std::string& vertex = parts[0];
    const std::string& geometry = parts[1];
    const std::string& fragment = parts[2];
    const std::string& defines = parts[3];
    // An empty second part selects the program without a geometry stage.
    std::shared_ptr<GL::Program> program =
        geometry.empty()
            ? GL::Program::createVertexFragment(vertex, fragment, defines, GL::Program::FromResources)
            : GL::Program::createVertexGeometryFragment(vertex, geometry, fragment, defines, GL::Program::FromResources);
    // A failed creation is not cached, so the next call with this key tries again.
    if (program)
        m_programs.emplace(key, program);
    return program;
}
}    // namespace Revududu
