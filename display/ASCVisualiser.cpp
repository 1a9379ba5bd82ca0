/*
 * Keeps one visualiser for each structure of a collection and one for the collection itself, and
 * passes requests to restyle, add or remove on to them. Signals from the collection maintain the
 * map of structures. In the other direction, the visualisers come back here for the shared view
 * set, the data components and their pseudo-classes.
 */
#include "display/ASCVisualiser.h"

#include "display/AnatomicalStructureVisualiser.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/data/Selection.h"
#include "platform/display/GlView.h"

namespace Revududu
{
ASCVisualiser::ASCVisualiser(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
    // Built in the body because m_views is declared after m_own: by now the view set exists and
    // can be reached through the parent reference.
    m_own = std::make_unique<AnatomicalStructureVisualiser>(collection, *this);
    collection.anatomicalStructureRemoved.connect(this, [this](AnatomicalStructure* structure) {
        if (structure)
            removeAnatomicalStructureVisualiser(*structure);
    });
    collection.anatomicalStructureAdded.connect(this, [this](AnatomicalStructure* structure) { onAdd(structure); });
}

ASCVisualiser::~ASCVisualiser()
{
    // Done while the view set and the visualisers still exist; the members are destroyed after
    // this body.
    m_own->removeFromViews(m_views);
    for (const auto& [structure, visualiser] : m_structureVisualisers)
        visualiser->removeFromViews(m_views);
}

DataComponentList& ASCVisualiser::dataComponents()
{
    return m_collection.components();
}

std::set<std::string> ASCVisualiser::pseudoClasses(const AnatomicalStructure& structure) const
{
    // With the focus at 2, structure 2 gets "focus" and the collection itself, at index -1, gets
    // "!focus"; with the focus at -1 it is the other way round.
    const int index = m_collection.anatomicalStructureIndex(&structure);
    const Selection selection = m_collection.selection();
    return {
        selection.focus() == index ? "focus" : "!focus",
        selection.isSelected(index, Selection::EmptyIfNone) ? "selected" : "!selected",
        selection.isNone() ? "!any-selected" : "any-selected",
        structure.is2d() ? "is2d" : "!is2d",
        "!projective",
    };
}

void ASCVisualiser::updateAll()
{
    for (const auto& [structure, visualiser] : m_structureVisualisers)
        visualiser->updateAll();
    m_own->updateAll();
}

void ASCVisualiser::onAdd(AnatomicalStructure* structure)
{
    if (!structure)
        return;
    // Built before the map is touched: if construction throws, an existing visualiser stays and no
    // null entry is left for updateAll() to dereference.
    auto visualiser = std::make_unique<AnatomicalStructureVisualiser>(*structure, *this);
    std::unique_ptr<AnatomicalStructureVisualiserBase>& stored = m_structureVisualisers[structure];
    // The old visualiser's objects and images must leave the views before they are deleted.
    if (stored)
        stored->removeFromViews(m_views);
    stored = std::move(visualiser);
    stored->updateAll();
}

void ASCVisualiser::removeAnatomicalStructureVisualiser(AnatomicalStructure& structure)
{
    const auto found = m_structureVisualisers.find(&structure);
    if (found == m_structureVisualisers.end())
        return;
    // erase() destroys the visualiser, so its objects have to leave the views first.
    found->second->removeFromViews(m_views);
    m_structureVisualisers.erase(found);
}

void ASCVisualiser::addToViews(std::set<GlView*> views)
{
    for (const auto& [structure, visualiser] : m_structureVisualisers)
        visualiser->addToViews(views);
    m_own->addToViews(views);
}

void ASCVisualiser::removeFromViews(std::set<GlView*> views)
{
    for (const auto& [structure, visualiser] : m_structureVisualisers)
        visualiser->removeFromViews(views);
    m_own->removeFromViews(views);
}

void ASCVisualiser::removeFromViews(GlObject* object)
{
    for (GlView* view : m_views)
        view->removeObject(object);
}
}    // namespace Revududu
