/*
 * Keeps a process-wide list of plug-in identifiers, guarded by a mutex, which a guard object joins
 * when constructed and leaves when destroyed.
 */
#include "platform/algo/PluginAutoRegistrationGuard.h"

#include <algorithm>
#include <mutex>

namespace Revududu
{
namespace
{
struct Loaded
{
    std::mutex mutex;
    std::vector<std::string> ids;
};

Loaded& loaded()
{
    // Built on first use, so guards constructed during static initialisation find it ready.
    static Loaded l;
    return l;
}
}    // namespace

PluginAutoRegistrationGuard::PluginAutoRegistrationGuard(const char* (*idFunction)())
    : m_id(idFunction ? idFunction() : "")
{
    std::lock_guard lock(loaded().mutex);
    loaded().ids.push_back(m_id);
}

PluginAutoRegistrationGuard::~PluginAutoRegistrationGuard()
{
    std::lock_guard lock(loaded().mutex);
    auto& ids = loaded().ids;
    // Erases one entry, so an equal identifier from another guard remains.
    if (auto it = std::find(ids.begin(), ids.end(), m_id); it != ids.end())
        ids.erase(it);
}

std::vector<std::string> PluginAutoRegistrationGuard::loadedPlugins()
{
    std::lock_guard lock(loaded().mutex);
    return loaded().ids;
}
}    // namespace Revududu
