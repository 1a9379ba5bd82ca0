/*
 * Keeps one process-wide table from engine name to language and creator, which every function
 * reads or changes under a single mutex.
 */
#include "platform/ml/Engine.h"

#include "platform/ml/KeypointHeatmapModel.h"

#include <map>
#include <mutex>

namespace Revududu::ML
{
namespace
{
struct Registered
{
    int language;
    Engine::Creator creator;
};

struct Registry
{
    std::mutex mutex;
    std::map<std::string, Registered> engines{{Engine::standInName, {0, &KeypointHeatmapModel::create}}};
};

Registry& registry()
{
    // A function-local static is built once, on first use, even when several threads arrive
    // together, so the built-in entry exists before any lookup.
    static Registry r;
    return r;
}
}    // namespace

bool Engine::isRegistered(const std::string& name, bool, int language)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.engines.find(name);
    return found != r.engines.end() && found->second.language == language;
}

void Engine::registerEngine(const std::string& name, int language, Creator creator)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.engines[name] = {language, std::move(creator)};
}

bool Engine::unregisterEngine(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.engines.erase(name) != 0;
}

Engine::Creator Engine::creator(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.engines.find(name);
    // Returns a copy made under the lock, so the caller can run it unlocked, even after the engine
    // is unregistered.
    return found == r.engines.end() ? Creator() : found->second.creator;
}
}    // namespace Revududu::ML
