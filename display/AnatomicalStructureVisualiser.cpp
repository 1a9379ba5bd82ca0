// The structure visualiser itself: its store visualisers, the views they are put into and the
// restyle of a whole structure.

#include "display/AnatomicalStructureVisualiser.h"

#include "display/ASCDisplayOptions.h"
#include "display/ASCVisualiser.h"
#include "display/ObjectStyle.h"
#include "model/AnatomicalStructure.h"
#include "platform/data/DataComponentList.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <optional>
#include <utility>

namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

/// The objects of one store visualiser, met in key order alongside its store, and the function
/// that styles them from an entry's resolved style.
template <class Visualiser, class StyleFunction>
class StoreStyling
{
public:
    // Keeps iterators into the visualiser's objects, so no object may be removed while this
    // styling is in use.
    StoreStyling(const Visualiser& visualiser, StyleFunction* style)
        : m_next(visualiser.objects().begin())
        , m_end(visualiser.objects().end())
        , m_style(style)
    {
    }

    /// Styles the object of the key, if there is one, with the style that `resolve` gives. Keys
    /// come in ascending order, the order of both the store and the objects.
    template <class Value, class Resolve>
    void style(const std::string& key, const Value& value, const Resolve& resolve, const AnatomicalStructure& structure,
               const Properties& entryAttributes)
    {
        // Walks store and objects together in one pass. With store keys a, b, d and objects b, d,
        // key a leaves m_next at b and styles nothing, b matches, and d first skips b. m_next
        // never moves back, so a key out of order would miss its object.
        while (m_next != m_end && m_next->first < key)
            ++m_next;
        if (m_next != m_end && m_next->first == key)
            m_style(resolve(), key, value, *m_next->second, structure, entryAttributes);
    }

private:
    using Iterator = decltype(std::declval<const Visualiser&>().objects().begin());
    Iterator m_next;
    Iterator m_end;
    StyleFunction* m_style;
};
}    // namespace

// The meshes, planes and splines stores each feed two visualisers, so one entry there can have two
// objects. The store visualisers receive *this, whose views() and as() read m_parent and
// m_structure, so those two must be initialised first.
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
    // Images have no store visualiser, so their store's signals are handled here directly. For the
    // same reason removeFromViews() and updateAll() deal with images in a separate step.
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

// The visualisers differ in type, so the visitor has to be generic. One missing from this list
// would be passed over by addToViews() and removeFromViews(); updateAll() does not use the list
// and names each visualiser itself.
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

// Puts in GL objects only, whereas removeFromViews() takes out the images as well.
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

// Styles one store's entries with one styling for each visualiser built on that store. Each
// styling keeps its own position, so an entry may have an object in one visualiser and none in the
// other.
template <class T, class... Styling>
void AnatomicalStructureVisualiser::restyleStore(const KeyValueStore<T>& store, ContentType type,
                                                 const std::vector<const RivizedPlugin::StyleSheet::StyleRule*>& rules,
                                                 const std::set<std::string>& pseudoClasses, Styling... stylings)
{
    if (store.begin() == store.end())
        return;
    // Built once for the whole store from what its entries have in common; an entry then adds just
    // its key and attributes.
    const ObjectStyle::StructureRules structureRules(rules, m_structure, type, pseudoClasses);
    for (const auto& item : store)
    {
        const std::string& key = item.first;
        const auto& entry = item.second;
        // An invalid entry is passed over without restyling. An object left under its key does no
        // harm to the walk, since the next larger key steps past it.
        if (!entry.valid())
            continue;
        // Resolved for the first object the entry has; an entry without objects costs nothing.
        std::optional<ObjectStyle> style;
        // The result refers to this entry's style, so it must not be kept beyond the loop pass.
        // For a mesh with a surface and an outline, the first call builds the style and the second
        // reuses it.
        const auto resolve = [&]() -> const ObjectStyle& {
            if (!style)
                style.emplace(structureRules, key, entry.attributes());
            return *style;
        };
        // The const reference also keeps a temporary alive for the rest of the pass, should
        // argument() return by value. The stylings after it run in the order they were passed.
        const auto& value = KeyValueStoreTraits<T>::argument(entry.value());
        (stylings.style(key, value, resolve, m_structure, entry.attributes()), ...);
    }
}

void AnatomicalStructureVisualiser::updateAll()
{
    // Read once, so every store of the structure is styled for the same state of the selection.
    const std::set<std::string> classes = pseudoClasses();
    DataComponentList& components = dataComponents();
    // Taken once for the whole structure: styling writes GL objects and graph options, never
    // the sheets, so the rules stay valid throughout.
    const auto rules = components.getOrCreate<ASCDisplayOptions>().allStyles();
    // Each call starts at the first object, so a styling serves a single walk through its store
    // and is made anew for each restyle.
    const auto styling = [](const auto& visualiser, auto* style) { return StoreStyling(visualiser, style); };
    // Both stylings go into one call so that a mesh and its outline share the resolved style; two
    // calls would resolve it twice. Planes with arrows and splines with polylines are paired
    // likewise.
    restyleStore(m_structure.meshes(), ContentType::Meshes, rules, classes, styling(m_meshes, &styleGlMesh),
                 styling(m_meshOutlines, &styleGlMeshOutline));
    restyleStore(m_structure.pointClouds(), ContentType::PointClouds, rules, classes,
                 styling(m_pointClouds, &styleGlPointCloud));
    restyleStore(m_structure.keypoints(), ContentType::Keypoints, rules, classes, styling(m_keypoints, &styleGlPoint));
    restyleStore(m_structure.planes(), ContentType::Planes, rules, classes, styling(m_planes, &styleGlPlane),
                 styling(m_planeArrows, &styleGlArrow));
    restyleStore(m_structure.splines(), ContentType::Splines, rules, classes, styling(m_splines, &styleGlSpline),
                 styling(m_polyLines, &styleGlPolyLine));
    restyleStore(m_structure.graphs(), ContentType::Graphs, rules, classes, styling(m_graphs, &styleGlGraph));
    // Images are not styled through restyleStore(), so they get the same components and
    // pseudo-classes here.
    updateImages(components, classes, m_structure);
}
}    // namespace Revududu
