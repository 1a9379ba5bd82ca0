/*
 * Keeps a projection of each structure in the display's 2D view, in a map keyed by structure
 * pointer, plus one for the collection's own objects. After init() signals drive it: added and
 * removed structures change the map through project() and onRemoved(), while selection, visibility
 * and option changes go through restyle().
 */
#include "projection/ui/ASCProjectionController.h"

#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "projection/ASCProjectionAlgorithm.h"
#include "projection/ProjectedAnatomicalStructure.h"

namespace Revududu
{
ASCProjectionController::ASCProjectionController(ASCProjectionAlgorithm* algorithm)
    : DefaultAlgorithmController(algorithm, "", true, false)
    , m_algorithm(algorithm)
{
}

ASCProjectionController::~ASCProjectionController() = default;

InteractiveView* ASCProjectionController::view2D() const
{
    // The cast also yields null when there is no display widget or it is of another kind, so
    // callers have to test the result.
    auto* display = dynamic_cast<DisplayWidgetMulti*>(displayWidget());
    return display ? display->view2D() : nullptr;
}

void ASCProjectionController::init()
{
    DefaultAlgorithmController::init();
    InteractiveView* view = view2D();
    if (!view)
    {
        Log::log(Log::Error, "", "The projection needs a display with a 2D view; nothing is projected");
        return;
    }
    AnatomicalStructureCollection& collection = *m_algorithm->collection();
    for (int i = 0; i < collection.numAnatomicalStructures(); ++i)
        project(collection.anatomicalStructure(i));
    // The old projection has to be gone before its successor is built. Assignment alone would
    // construct the new one first, and both would be in the view for a moment.
    m_collectionProjection.reset();
    m_collectionProjection = std::make_unique<ProjectedAnatomicalStructure>(collection, collection, &view->glView(),
                                                                            *m_algorithm->xrayImages());

    collection.anatomicalStructureRemoved.connect(this, [this](AnatomicalStructure* s) { onRemoved(s); });
    collection.anatomicalStructureAdded.connect(this, [this](AnatomicalStructure* s) { project(s); });
    collection.signalSelectionChanged.connect(this, &ASCProjectionController::restyle);
    collection.collectionChanged.connect(this, &ASCProjectionController::restyle);
    m_algorithm->visible.signalValueChanged.connect(this, &ASCProjectionController::restyle);
    collection.components().getOrCreate<ASCDisplayOptions>().signalParametersChanged.connect(
        this, &ASCProjectionController::restyle);
    restyle();
}

void ASCProjectionController::project(AnatomicalStructure* structure)
{
    InteractiveView* view = view2D();
    if (!structure || !view)
        return;
    // The subscript creates an empty entry for a structure not seen before, so first-time and
    // repeated projection share the same path, and a structure has at most one projection.
    std::unique_ptr<ProjectedAnatomicalStructure>& filed = m_projected[structure];
    // The one filed before takes its objects out of the view first.
    filed.reset();
    filed = std::make_unique<ProjectedAnatomicalStructure>(*structure, *m_algorithm->collection(), &view->glView(),
                                                           *m_algorithm->xrayImages());
}

void ASCProjectionController::onRemoved(AnatomicalStructure* structure)
{
    // The structure pointer serves purely as a lookup key here, and a structure that was not
    // projected is ignored.
    const auto found = m_projected.find(structure);
    if (found == m_projected.end())
        return;
    found->second->remove();
    m_projected.erase(found);
}

void ASCProjectionController::restyle()
{
    AnatomicalStructureCollection& collection = *m_algorithm->collection();
    // Pseudo-classes are asked for anew on each pass, since a selection change alters them for the
    // other structures as well.
    for (const auto& [structure, projected] : m_projected)
        projected->update(projected->pseudoClasses(), collection);
    if (m_collectionProjection)
        m_collectionProjection->update(m_collectionProjection->pseudoClasses(), collection);
    if (InteractiveView* view = view2D())
        view->requestUpdate();
}
}    // namespace Revududu
