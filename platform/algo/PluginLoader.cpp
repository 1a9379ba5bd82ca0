/*
 * Opens a shared library, looks up its three entry points and compares its descriptor with this
 * host before handing out the plug-in. A library that is refused is closed again, while an
 * accepted one stays open because the returned creation function points into it.
 */
#include "platform/algo/PluginLoader.h"

#include <dlfcn.h>

#include <filesystem>

namespace Revududu
{
namespace
{
std::string lastError()
{
    // dlerror() clears the message it returns, so it must be read once, directly after the failed
    // call.
    const char* error = dlerror();
    return error ? error : "unknown error";
}
}    // namespace

std::optional<std::string> PluginLoader::descriptorField(const std::string& descriptor, const std::string& key)
{
    std::size_t start = 0;
    while (start <= descriptor.size())
    {
        std::size_t end = descriptor.find('|', start);
        if (end == std::string::npos)
            end = descriptor.size();
        std::string field = descriptor.substr(start, end - start);
        // The character after the key must be "=", so the key "id" does not match "idx=1". "id="
        // matches with an empty value.
        if (field.size() > key.size() && field.compare(0, key.size(), key) == 0 && field[key.size()] == '=')
            return field.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::variant<PluginLoader::LoadedPlugin, std::string> PluginLoader::load(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return "Cannot load plug-in " + path + ": no such file";
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return "Cannot load plug-in " + path + ": " + lastError();

    auto notAPlugin = [&](const std::string& why) {
        dlclose(library);
        return path + " is not a Revududu plug-in: " + why;
    };
    // The symbol is a variable holding a pointer, so dlsym() gives the address of that pointer.
    auto* descriptorSymbol = static_cast<const char**>(dlsym(library, "revududuPluginDescriptor"));
    auto* idFunction = reinterpret_cast<const char* (*)()>(dlsym(library, "revududuPluginId"));
    auto* createFunction = reinterpret_cast<PluginBase* (*)()>(dlsym(library, "revududuCreatePlugin"));
    if (!descriptorSymbol || !*descriptorSymbol)
        return notAPlugin("it has no revududuPluginDescriptor");
    if (!idFunction)
        return notAPlugin("it has no revududuPluginId");
    if (!createFunction)
        return notAPlugin("it has no revududuCreatePlugin");

    // Copied because the text belongs to the library, which a refusal below closes.
    std::string descriptor = *descriptorSymbol;
    if (descriptor.substr(0, descriptor.find('|')) != magicMarker)
        return notAPlugin("its descriptor does not start with " + std::string(magicMarker));
    std::optional<std::string> version = descriptorField(descriptor, "hostversion");
    if (!version)
        return notAPlugin("its descriptor names no host version");
    if (*version != hostVersion)
    {
        dlclose(library);
        return "Cannot load plug-in " + path + ": it was built for host version " + *version +
               ", this host is version " + hostVersion;
    }

    const char* id = idFunction();
    return LoadedPlugin{path, descriptor, id ? id : "", createFunction};
}
}    // namespace Revududu
