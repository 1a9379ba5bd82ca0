/*
 * Keeps model sets by name and version and creates machine learning models from the paths they
 * hold. registerModelSet() stores a constant shared copy of a set and remembers which was
 * registered last and which was selected. Lookups go from set name to version to model to engine,
 * and a miss at any of these levels gives null, no value or false instead of an exception.
 * createModel() follows the same route and consults the engine registry before it creates the
 * model.
 */
#include "processing/ModelFactory.h"

#include "platform/core/Log.h"
#include "platform/ml/Engine.h"

#include <exception>
#include <utility>

namespace RivizedPlugin
{
namespace
{
constexpr const char* logCategory = "RivizedPlugin.ModelFactory";
// What the host's engine registry and model creation are asked for: load a missing engine on
// demand, the engine language 0, the prediction output 1.
constexpr bool loadEngineOnDemand = true;
constexpr int engineLanguage = 0;
constexpr int predictionOutput = 1;

// Takes the message as a callable, so that its string is not put together when `wanted` is false.
template <class Text>
void logError(bool wanted, Text&& text)
{
    if (wanted)
        Revududu::Log::logLazily(Revududu::Log::Error, logCategory, std::forward<Text>(text));
}
}    // namespace

ModelFactory::ModelInfo::ModelInfo(std::string name, const std::vector<std::string>& tags,
                                   const std::map<std::string, std::string>& enginePaths)
    : name(std::move(name))
    , tags(tags)
    , enginePaths(enginePaths)
{
}

// An engine without an entry gives no value, while an entry with an empty path gives an empty
// string; callers that need a usable path must test for both.
std::optional<std::string> ModelFactory::ModelInfo::modelPath(const ModelInfo& info, const std::string& engine)
{
    const auto entry = info.enginePaths.find(engine);
    if (entry == info.enginePaths.end())
        return std::nullopt;
    return entry->second;
}

ModelFactory::ModelSet::ModelSet(std::string name, std::string version, const std::vector<ModelInfo>& models)
    : name(std::move(name))
    , version(std::move(version))
{
    // Without replacement, the first of several models with the same name wins.
    for (const ModelInfo& info : models)
        addModelInfo(info, false);
}

// With `replace` false, an existing entry of that name stays and the new one is dropped without a
// message. Passing info.name next to the moved `info` works because the move is only a cast here:
// the map builds the key before it moves the value.
void ModelFactory::ModelSet::addModelInfo(ModelInfo info, bool replace)
{
    if (replace)
        models.insert_or_assign(info.name, std::move(info));
    else
        models.try_emplace(info.name, std::move(info));
}

void ModelFactory::ModelSet::addModelInfo(std::string name, const std::vector<std::string>& tags,
                                          const std::map<std::string, std::string>& enginePaths)
{
    addModelInfo(ModelInfo(std::move(name), tags, enginePaths), false);
}

ModelFactory::ModelInfo& ModelFactory::ModelSet::addOrReplaceModelInfo(std::string name, const std::vector<std::string>& tags,
                                                                       const std::map<std::string, std::string>& enginePaths)
{
    ModelInfo info(std::move(name), tags, enginePaths);
    // The key is copied out first, so it does not depend on `info` once that is moved.
    const std::string key = info.name;
    // Refers to the entry inside the set, so changes made through it change the set itself.
    return models.insert_or_assign(key, std::move(info)).first->second;
}

// An entry with an empty path counts as present here, unlike in ModelFactory::hasModel(), which
// also requires a path that is not empty.
bool ModelFactory::ModelSet::hasModel(const std::string& model, const std::string& engine) const
{
    const auto info = models.find(model);
    return info != models.end() && ModelInfo::modelPath(info->second, engine).has_value();
}

void ModelFactory::registerModelSet(const ModelSet& set, bool select)
{
    // The [] operators create the name and version when they are new, which leaves an empty slot;
    // a filled one therefore means the same pair was registered before.
    std::shared_ptr<const ModelSet>& slot = m_modelSets[set.name][set.version];
    if (slot)
        Revududu::Log::logLazily(Revududu::Log::Warning, logCategory, [&] {
            return "ModelSet " + set.name + " version " + set.version + " already exists: overwriting it.";
        });
    // Whoever holds the earlier copy keeps it: the slot gets a new set, the old one is not edited.
    slot = std::make_shared<const ModelSet>(set);
    // Every registration moves the last set, but the selection changes only on request.
    // Registering A with `select` and then B without it leaves B as last and A as selected.
    m_lastSetName = set.name;
    m_lastSetVersion = set.version;
    if (select)
    {
        m_selectedSetName = set.name;
        m_selectedSetVersion = set.version;
    }
}

std::vector<std::string> ModelFactory::modelSetNames() const
{
    std::vector<std::string> names;
    names.reserve(m_modelSets.size());
    for (const auto& [name, versions] : m_modelSets)
        names.push_back(name);
    return names;
}

std::vector<std::string> ModelFactory::modelSetVersions(const std::string& setName) const
{
    std::vector<std::string> versions;
    // find() rather than [], so that asking for an unknown name adds no entry; the caller gets an
    // empty list.
    const auto set = m_modelSets.find(setName);
    if (set == m_modelSets.end())
        return versions;
    versions.reserve(set->second.size());
    for (const auto& [version, modelSet] : set->second)
        versions.push_back(version);
    return versions;
}

// The returned pointer shares ownership, so the set lives on for its holder even when the same
// name and version are registered again.
std::shared_ptr<const ModelFactory::ModelSet> ModelFactory::modelSet(const std::string& setName,
                                                                    const std::string& version) const
{
    const auto set = m_modelSets.find(setName);
    if (set == m_modelSets.end())
        return nullptr;
    const auto found = set->second.find(version);
    return found == set->second.end() ? nullptr : found->second;
}

std::optional<std::string> ModelFactory::modelPath(const std::string& setName, const std::string& version,
                                                   const std::string& model, const std::string& engine) const
{
    // Held in a local for the whole function, since `info` below points into this set.
    const std::shared_ptr<const ModelSet> set = modelSet(setName, version);
    if (!set)
        return std::nullopt;
    const auto info = set->models.find(model);
    if (info == set->models.end())
        return std::nullopt;
    return ModelInfo::modelPath(info->second, engine);
}

bool ModelFactory::hasModel(const std::string& setName, const std::string& version, const std::string& model,
                            const std::string& engine) const
{
    const std::optional<std::string> path = modelPath(setName, version, model, engine);
    // Tests the optional before reading it; an empty path counts as no model.
    return path && !path->empty();
}

// Looks at the model's name alone, in all versions of all sets. A true result says nothing about
// engines or paths, so createModel() can still fail for that model.
bool ModelFactory::anyModelAvailable(const std::string& model) const
{
    for (const auto& [name, versions] : m_modelSets)
        for (const auto& [version, set] : versions)
            if (set->models.contains(model))
                return true;
    return false;
}

// `report` governs the messages about a failed lookup or engine check; once creation has started,
// failures are logged regardless of it.
std::unique_ptr<Revududu::ML::MachineLearningModel> ModelFactory::createModel(const std::string& setName,
                                                                              const std::string& version,
                                                                              const std::string& model,
                                                                              const std::string& engine, bool report) const
{
    const std::shared_ptr<const ModelSet> set = modelSet(setName, version);
    if (!set)
    {
        logError(report, [&] { return "Invalid model set " + setName + " with version '" + version + "' specified"; });
        return nullptr;
    }
    const auto info = set->models.find(model);
    if (info == set->models.end())
    {
        logError(report, [&] { return "Model set " + setName + " version " + version + " does not contain a " + model; });
        return nullptr;
    }
    const std::optional<std::string> path = ModelInfo::modelPath(info->second, engine);
    // The registry comes last because the call may load an engine: a missing or empty path ends
    // the test before that happens.
    if (!path || path->empty() || !Revududu::ML::Engine::isRegistered(engine, loadEngineOnDemand, engineLanguage))
    {
        logError(report, [&] {
            return "Model path is empty or ML engine is not configured correctly for model " + model + " from set name='" +
                   setName + "' version='" + version + "' engine='" + engine + "'";
        });
        return nullptr;
    }
    // Turns a std::exception into a logged error and null, so callers meet such a failure in the
    // same form as a failed lookup.
    try
    {
        // Hands over a copy of the path, which leaves `path` intact for the message in the
        // handler.
        std::unique_ptr<Revududu::ML::MachineLearningModel> created =
            Revududu::ML::MachineLearningModel::create(std::string(*path), predictionOutput);
        if (!created)
            logError(true, [] { return std::string("Could not create model"); });
        return created;
    }
    catch (const std::exception& error)
    {
        logError(true, [&] { return "Creating model " + *path + " failed: " + error.what(); });
        return nullptr;
    }
}

// The copy has its own maps but shares the constant sets they point to. A later registration in
// one factory therefore does not show in the other.
ModelFactory ModelFactory::clone() const
{
    return *this;
}
}    // namespace RivizedPlugin
