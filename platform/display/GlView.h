#pragma once

#include "platform/display/ViewState.h"

#include <unordered_set>
#include <vector>

namespace Revududu
{
class GlObject;

/// What a host view draws: an ordered list of GL objects, drawn in that order.
///
/// The view does not own its objects: their owner takes them out of every view before deleting
/// them. Adding an object the view already holds changes nothing, and removing one it does not
/// hold is accepted, so owners need not know what each view holds.
///
/// kind() tells views apart: slice views answer 2, volume views 3, and a plain view 0.
class GlView
{
public:
    GlView();
    GlView(const GlView&) = delete;
    GlView& operator=(const GlView&) = delete;
    virtual ~GlView();

    /// The kind of view (2 slice, 3 volume, 0 any other).
    virtual int kind() const;

    /// Appends the object; an object already held keeps its place. Virtual, as the host's,
    /// so that a view can follow what it is given.
    virtual void addObject(GlObject* object);
    /// Takes the object out; nothing happens when the view does not hold it.
    virtual void removeObject(const GlObject* object);
    bool contains(const GlObject* object) const { return m_held.contains(object); }
    /// The objects in drawing order.
    const std::vector<GlObject*>& objects() const { return m_objects; }

    /// Draws every object, in order (each decides itself whether it shows).
    void draw();

    const GL::ViewState& viewState() const { return m_viewState; }

private:
    std::vector<GlObject*> m_objects;
    std::unordered_set<const GlObject*> m_held;
    GL::ViewState m_viewState;
};
}    // namespace Revududu
