#include "platform/algo/RevududuFile.h"

#include "platform/core/HostJournal.h"

#include <mutex>
#include <string>

namespace Revududu
{
namespace
{
struct Plugins
{
    std::mutex mutex;
    std::vector<std::unique_ptr<RevududuFilePlugin>> owned;
};

Plugins& pluginStore()
{
    static Plugins p;
    return p;
}
}    // namespace

void RevududuFile::addPlugin(std::unique_ptr<RevududuFilePlugin> plugin)
{
    if (!plugin)
        return;
    std::string types;
    for (std::uint32_t type : plugin->blockTypes())
        types += (types.empty() ? "" : " ") + std::to_string(type);
    HostJournal::record("RevududuFilePlugin", types);
    std::lock_guard lock(pluginStore().mutex);
    pluginStore().owned.push_back(std::move(plugin));
}

std::vector<RevududuFilePlugin*> RevududuFile::plugins()
{
    std::lock_guard lock(pluginStore().mutex);
    std::vector<RevududuFilePlugin*> result;
    for (const auto& p : pluginStore().owned)
        result.push_back(p.get());
    return result;
}

void RevududuFile::clearPlugins()
{
    std::lock_guard lock(pluginStore().mutex);
    pluginStore().owned.clear();
}
}    // namespace Revududu
