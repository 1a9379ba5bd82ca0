#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"

#include <memory>
#include <vector>

namespace Revududu
{
class Data;
class InteractiveObject;
class SignalConnection;

/// The host's annotations: interactive objects the user sees in the views, each attached to a
/// data element (its anchor) or to none, in the order they were added unless placed.
///
/// The model owns its annotations. An annotation goes when its anchor is deleted, and also when
/// the data element its GL object shows (a GL mesh's mesh, a GL point cloud's cloud, a GL
/// graph's graph) is deleted, so that no annotation ever draws a destroyed object.
class AnnotationModel : public SignalReceiver
{
public:
    AnnotationModel();
    ~AnnotationModel() override;
    AnnotationModel(const AnnotationModel&) = delete;
    AnnotationModel& operator=(const AnnotationModel&) = delete;

    /// The annotations attached to the anchor, in model order; with `includeChildren` also
    /// those attached to the anchor's child elements (when it is compound). A null anchor gives
    /// the annotations attached to no element.
    std::vector<InteractiveObject*> getAnnotations(const Data* anchor, bool includeChildren) const;
    /// Every annotation, in model order.
    std::vector<InteractiveObject*> annotations() const;
    /// The element an annotation is attached to (null: none, or not an annotation of this model).
    Data* anchor(const InteractiveObject* annotation) const;

    /// Takes the annotation over, attached to the anchor (may be null), at that position in
    /// model order (-1 or past the end: last). Null is ignored and gives null.
    InteractiveObject* add(std::unique_ptr<InteractiveObject> annotation, Data* anchor, int position = -1);
    /// Announces, then destroys an annotation of this model; false when it is not one.
    bool remove(InteractiveObject* annotation);

    /// Before an annotation is destroyed by remove(), or because its anchor or shown element
    /// went; the annotation is still whole.
    SignalImpl<false, InteractiveObject*> signalAnnotationRemoved;

private:
    struct Record
    {
        std::unique_ptr<InteractiveObject> annotation;
        Data* anchor;
        std::vector<std::shared_ptr<SignalConnection>> connections;
    };

    void watch(Record& record, Data* data);
    void removeAllShowingOrAnchoredAt(const Data* data);

    std::vector<Record> m_records;
};
}    // namespace Revududu
