#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Revududu
{
class Properties;
}

namespace Revududu::ML
{
class MachineLearningModel;

/// The registry of machine-learning engines: each engine has a name, a language value and a
/// function that makes a model from a model file (see MachineLearningModel).
///
/// The engine "StandIn" (language 0) is registered when the registry is first used. Engines
/// are built in, so asking the host to load an engine on demand changes nothing here.
/// Registration and lookups may come from any thread.
class Engine
{
public:
    /// Makes a model from the file at `path`, whose JSON content is `description` (values as
    /// text); null when it does not know the description's kind or the prediction output.
    using Creator = std::function<std::unique_ptr<MachineLearningModel>(
        const std::string& path, const Properties& description, int predictionOutput)>;

    static constexpr const char* standInName = "StandIn";

    /// True when an engine of that name and language is registered. `loadOnDemand` asks the
    /// host to load a missing engine; the built-in engines need no loading, so it is not read.
    static bool isRegistered(const std::string& name, bool loadOnDemand, int language);
    /// Registers an engine, replacing one of the same name.
    static void registerEngine(const std::string& name, int language, Creator creator);
    /// Removes the engine of that name; false when there was none.
    static bool unregisterEngine(const std::string& name);
    /// The creator of the engine of that name, or an empty function.
    static Creator creator(const std::string& name);
};
}    // namespace Revududu::ML
