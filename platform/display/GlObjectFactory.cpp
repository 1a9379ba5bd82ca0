/*
 * Maps type names to creator functions and makes objects through them. The constructor registers
 * two built-in names that share one creator and differ in the name passed on. One mutex guards the
 * map in every access after construction.
 */
#include "platform/display/GlObjectFactory.h"

#include "platform/display/GlProjectiveObject.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu
{
namespace
{
GlObjectFactory::Creator projective(const std::string& typeName)
{
    // Captures the name by copy because the creator outlives this call's reference.
    return [typeName](const Properties*, Data* data, const std::vector<GlObject*>& objects) -> std::unique_ptr<GlObject> {
        // A null data pointer also casts to null, so it yields no object.
        auto* images = dynamic_cast<SharedImageSet*>(data);
        if (!images)
            return nullptr;
        return std::make_unique<GlProjectiveObject>(typeName, *images, objects);
    };
}
}    // namespace

GlObjectFactory::GlObjectFactory()
{
    registerType("GlProjectiveAnnotation", projective("GlProjectiveAnnotation"));
    registerType("GlProjectiveObject", projective("GlProjectiveObject"));
}

GlObjectFactory& GlObjectFactory::get()
{
    // Built on the first call; C++ makes this initialisation thread-safe.
    static GlObjectFactory factory;
    return factory;
}

void GlObjectFactory::registerType(const std::string& name, Creator creator)
{
    std::lock_guard lock(m_mutex);
    m_creators[name] = std::move(creator);
}

bool GlObjectFactory::unregisterType(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    return m_creators.erase(name) > 0;
}

std::unique_ptr<GlObject> GlObjectFactory::createObject(const std::string& type, const Properties* properties,
                                                        Data* data, const std::vector<GlObject*>& objects) const
{
    // Copied under the lock but called after its release, so a creator may use the factory itself
    // without deadlocking.
    Creator creator;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_creators.find(type);
        if (found == m_creators.end())
            return nullptr;
        creator = found->second;
    }
    // Calling an empty std::function would throw; this returns null instead.
    return creator ? creator(properties, data, objects) : nullptr;
}
}    // namespace Revududu
