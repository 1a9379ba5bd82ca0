#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Revududu
{
class Data;
class GlObject;
class Properties;

/// The host's factory of GL objects by type name, for objects that other code asks for
/// without knowing their class.
///
/// The host registers "GlProjectiveAnnotation" and "GlProjectiveObject" (GlProjectiveObject):
/// made for image-set data, they draw the objects they are given projected onto the set's
/// current frame; for other data they are not made. Types can be registered and withdrawn by
/// name, from any thread.
class GlObjectFactory
{
public:
    /// Makes an object from optional properties, the data element it shows and the GL objects
    /// it draws (not owned by the list); null when it cannot.
    using Creator =
        std::function<std::unique_ptr<GlObject>(const Properties* properties, Data* data,
                                                const std::vector<GlObject*>& objects)>;

    static GlObjectFactory& get();

    /// Files a creator under the name, replacing an earlier one.
    void registerType(const std::string& name, Creator creator);
    /// Withdraws the name; false when it was not registered.
    bool unregisterType(const std::string& name);
    /// A new object of that type, or null when the type is unknown or its creator made none.
    std::unique_ptr<GlObject> createObject(const std::string& type, const Properties* properties, Data* data,
                                           const std::vector<GlObject*>& objects) const;

private:
    GlObjectFactory();

    mutable std::mutex m_mutex;
    std::map<std::string, Creator> m_creators;
};
}    // namespace Revududu
