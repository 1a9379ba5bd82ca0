#pragma once

#include "platform/display/InteractiveObject.h"

namespace Revududu
{
/// An interactive object over a GL object of a known class, for annotations made from code:
/// Interactive<GlMesh, Manipulator>(mesh, nullptr, true) shows a GL mesh it owns.
template <class GlT, class ManipulatorT>
class Interactive : public InteractiveObject
{
public:
    Interactive(GlT* object, ManipulatorT* manipulator, bool ownsObject)
        : InteractiveObject(object, manipulator, ownsObject)
        , m_typed(object)
    {
    }
    ~Interactive() override = default;

    GlT* object() const { return m_typed; }

private:
    GlT* m_typed;
};
}    // namespace Revududu
