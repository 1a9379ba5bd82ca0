#pragma once

#include <memory>

namespace Revududu
{
class GlObject;
class Manipulator;

/// An annotation the user sees and handles in the views: a GL object, with the manipulator
/// that moves it (none here). It owns the GL object when made so; otherwise the object must
/// outlive it.
class InteractiveObject
{
public:
    InteractiveObject(GlObject* object, Manipulator* manipulator, bool ownsObject);
    virtual ~InteractiveObject();
    InteractiveObject(const InteractiveObject&) = delete;
    InteractiveObject& operator=(const InteractiveObject&) = delete;

    /// The GL object shown, possibly null.
    GlObject* glObject() const { return m_object; }
    Manipulator* manipulator() const { return m_manipulator.get(); }

private:
    GlObject* m_object;
    std::unique_ptr<GlObject> m_owned;
    std::unique_ptr<Manipulator> m_manipulator;
};
}    // namespace Revududu
