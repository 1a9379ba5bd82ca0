/*
 * Keeps a plain pointer to the GL object for access and, only when ownsObject is set, a second,
 * owning one; the manipulator is owned in either case.
 */
#include "platform/display/InteractiveObject.h"

#include "platform/display/GlObject.h"
#include "platform/display/Manipulator.h"

namespace Revududu
{
InteractiveObject::InteractiveObject(GlObject* object, Manipulator* manipulator, bool ownsObject)
    : m_object(object)
    , m_owned(ownsObject ? object : nullptr)
    , m_manipulator(manipulator)
{
}

InteractiveObject::~InteractiveObject() = default;
}    // namespace Revududu
