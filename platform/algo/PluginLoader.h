#pragma once

#include "platform/algo/PluginBase.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Revududu
{
/// Loads a plug-in library the way the host does: opens it, checks its descriptor (the magic
/// marker and the host version it was built for) and finds its identifier and creation entry
/// points. The library stays loaded for the rest of the process, as with the host, because the
/// objects it registers live on in the host's registries.
class PluginLoader
{
public:
    /// The version of the host this stand-in plays.
    static constexpr const char* hostVersion = "4.5.0";
    static constexpr const char* magicMarker = "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__";

    struct LoadedPlugin
    {
        std::string path;
        std::string descriptor;
        std::string id;
        PluginBase* (*create)() = nullptr;
    };

    /// The loaded plug-in, or the reason it cannot be loaded (one line).
    static std::variant<LoadedPlugin, std::string> load(const std::string& path);

    /// The value of a "key=value" field of a descriptor, or none.
    static std::optional<std::string> descriptorField(const std::string& descriptor, const std::string& key);
};
}    // namespace Revududu
