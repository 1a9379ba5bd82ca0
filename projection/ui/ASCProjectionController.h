#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

#include <map>
#include <memory>

namespace Revududu
{
class ASCProjectionAlgorithm;
class AnatomicalStructure;
class InteractiveView;
class ProjectedAnatomicalStructure;

/// The panel of the projection (the host's default panel, resizable, left open after a
/// compute) and the owner of the projected display: init() shows every structure of the
/// collection, and the collection's own objects, in the first 2-D view of the display widget,
/// projected onto the algorithm's X-ray images.
///
/// From then on structures added to the collection appear and removed ones leave the view at
/// once; a selection change, a change of the collection, of "visible" or of the collection's
/// display options restyles every projected object and asks the view to redraw.
///
/// Without a display widget holding a 2-D view, init() builds the panel only and reports the
/// error. The algorithm, its collection, its X-ray images and the display widget must outlive
/// the controller; the controller owns its projected structures and takes their objects out of
/// the view when it goes.
class ASCProjectionController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit ASCProjectionController(ASCProjectionAlgorithm* algorithm);
    ~ASCProjectionController() override;

    void init() override;

    /// The projected structure of each structure of the collection.
    const std::map<AnatomicalStructure*, std::unique_ptr<ProjectedAnatomicalStructure>>& projectedStructures() const
    {
        return m_projected;
    }
    /// The projection of the collection's own objects; null before init().
    ProjectedAnatomicalStructure* collectionProjection() const { return m_collectionProjection.get(); }

private:
    InteractiveView* view2D() const;
    void project(AnatomicalStructure* structure);
    void onRemoved(AnatomicalStructure* structure);
    void restyle();

    ASCProjectionAlgorithm* m_algorithm;
    // Destroyed in reverse: the collection projection first, then the structures'.
    std::map<AnatomicalStructure*, std::unique_ptr<ProjectedAnatomicalStructure>> m_projected;
    std::unique_ptr<ProjectedAnatomicalStructure> m_collectionProjection;
};
}    // namespace Revududu
