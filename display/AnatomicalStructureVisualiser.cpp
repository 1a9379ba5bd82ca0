// The structure visualiser itself: its store visualisers, the views they are put into and the
// restyle of a whole structure.

#include "display/AnatomicalStructureVisualiser.h"

#include "display/ASCVisualiser.h"
#include "model/AnatomicalStructure.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu
{
AnatomicalStructureVisualiser::AnatomicalStructureVisualiser(AnatomicalStructure& structure, ASCVisualiser& parent)
    : m_parent(parent)
    , m_structure(structure)
    , m_meshes(structure.meshes(), *this, &createGlMesh, &updateGlMesh)
    , m_meshOutlines(structure.meshes(), *this, &createGlMeshOutline, &updateGlMeshOutline)
    , m_pointClouds(structure.pointClouds(), *this, &createGlPointCloud, &updateGlPointCloud)
    , m_keypoints(structure.keypoints(), *this, &createGlPoint, &updateGlPoint)
    , m_planes(structure.planes(), *this, &createGlPlane, &updateGlPlane)
    , m_planeArrows(structure.planes(), *this, &createGlArrow, &updateGlArrow)
    , m_splines(structure.splines(), *this, &createGlSpline, &updateGlSpline)
    , m_polyLines(structure.splines(), *this, &createGlPolyLine, &updateGlPolyLine)
    , m_graphs(structure.graphs(), *this, &createGlGraph, &updateGlGraph)
{
    using ImageEntry = KeyValueStore<std::unique_ptr<SharedImageSet>>::Entry;
    auto& images = structure.images();
    images.entryRemoved.connect(this, [this](const std::string&, SharedImageSet& removed) { onImageRemoved(removed); });
    images.entryModified.connect(this, [this](const std::string&, SharedImageSet& previous, ImageEntry& entry) {
        onImageReplaced(previous, *entry.value());
    });
    // Otherwise an added image would wait for the next restyle of the whole collection.
    images.entryAdded.connect(this, [this](const std::string& key, ImageEntry& entry) {
        onImageAdded(key, *entry.value(), entry.attributes());
    });
}

AnatomicalStructureVisualiser::~AnatomicalStructureVisualiser() = default;

template <class Visit>
void AnatomicalStructureVisualiser::forEachStoreVisualiser(Visit&& visit)
{
    visit(m_meshes);
    visit(m_meshOutlines);
    visit(m_pointClouds);
    visit(m_keypoints);
    visit(m_planes);
    visit(m_planeArrows);
    visit(m_splines);
    visit(m_polyLines);
    visit(m_graphs);
}

void AnatomicalStructureVisualiser::addToViews(std::set<GlView*> views)
{
    forEachStoreVisualiser([&views](auto& visualiser) {
        for (GlView* view : views)
            for (const auto& [key, object] : visualiser.objects())
                view->addObject(object.get());
    });
}

void AnatomicalStructureVisualiser::removeFromViews(std::set<GlView*> views)
{
    removeImagesFromViews(views);
    forEachStoreVisualiser([&views](auto& visualiser) {
        for (GlView* view : views)
            for (const auto& [key, object] : visualiser.objects())
                view->removeObject(object.get());
    });
}

std::set<GlView*>& AnatomicalStructureVisualiser::views()
{
    return m_parent.views();
}

AnatomicalStructure& AnatomicalStructureVisualiser::as()
{
    return m_structure;
}

DataComponentList& AnatomicalStructureVisualiser::dataComponents()
{
    return m_parent.dataComponents();
}

std::set<std::string> AnatomicalStructureVisualiser::pseudoClasses()
{
    return m_parent.pseudoClasses(m_structure);
}

void AnatomicalStructureVisualiser::updateAll()
{
    const std::set<std::string> classes = pseudoClasses();
    DataComponentList& components = dataComponents();
    forEachStoreVisualiser(
        [&](auto& visualiser) { visualiser.updateAll(components, classes, m_structure); });
    updateImages(components, classes, m_structure);
}
}    // namespace Revududu
