/*
 * Loads a plug-in with a new-handler in place that ends the process when memory runs out, and puts
 * the previous handler back afterwards.
 */
#include "platform/hostapp/HostPluginLoading.h"

#include "platform/core/ScopeGuard.h"
#include "platform/core/UnfinishedFile.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace Revududu
{
namespace
{
/// The line the host ends with while the plug-in's library loads; null otherwise.
const char* lineWantingMemoryToLoad = nullptr;

[[noreturn]] void endWantingMemoryToLoad()
{
    Filesystem::removeUnfinishedFiles();
    if (lineWantingMemoryToLoad)
        std::fputs(lineWantingMemoryToLoad, stderr);
    // Ends without running destructors or atexit handlers, which is why unfinished files are
    // removed explicitly above.
    std::_Exit(2);
}
}    // namespace

std::variant<PluginLoader::LoadedPlugin, std::string> loadPlugin(const std::string& path,
                                                                  const std::string& lineWantingMemory)
{
    // Only the pointer is kept, so the handler needs no memory to print it.
    lineWantingMemoryToLoad = lineWantingMemory.c_str();
    const std::new_handler previous = std::set_new_handler(endWantingMemoryToLoad);
    const Utils::ScopeGuard restore([previous] {
        std::set_new_handler(previous);
        lineWantingMemoryToLoad = nullptr;
    });
    return PluginLoader::load(path);
}
}    // namespace Revududu
