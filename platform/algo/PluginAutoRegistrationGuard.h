#pragma once

#include <string>
#include <vector>

namespace Revududu
{
/// A global object of every plug-in library: records the plug-in's identifier while the
/// library is loaded, and withdraws it when the library is unloaded.
class PluginAutoRegistrationGuard
{
public:
    explicit PluginAutoRegistrationGuard(const char* (*idFunction)());
    ~PluginAutoRegistrationGuard();
    PluginAutoRegistrationGuard(const PluginAutoRegistrationGuard&) = delete;
    PluginAutoRegistrationGuard& operator=(const PluginAutoRegistrationGuard&) = delete;

    /// Identifiers of the plug-in libraries loaded now, in load order.
    static std::vector<std::string> loadedPlugins();

private:
    std::string m_id;
};
}    // namespace Revududu
