#pragma once

#include "platform/core/Properties.h"
#include "platform/ml/MachineLearningModel.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RivizedPlugin
{
/// A registry of machine-learning model sets, for libraries that load the plug-in: a set is a
/// named, versioned group of models, and each model names, per engine, the file to load.
/// Callers register sets, list and look them up, and have the factory create a ready model
/// through the host's machine-learning engines.
///
/// Names, versions, models and engines compare byte for byte, and every list comes in byte
/// order of its keys: versions are texts, so "1.10" comes before "1.9", and a lookup needs the
/// exact version text ("1.9" does not find "1.9.0").
///
/// A registered set is stored as a shared, immutable copy: a set obtained from modelSet() stays
/// valid and unchanged when the factory later replaces it, and copies of a factory share the
/// sets registered before the copy. Sets are only added or replaced, never removed. No
/// operation takes a lock: a factory shared between threads must be guarded by its users;
/// the sets it hands out may be read from any thread.
class ModelFactory
{
public:
    /// One model: its name and, per engine name, the path of its model file.
    class ModelInfo
    {
    public:
        ModelInfo(std::string name, const std::vector<std::string>& tags,
                  const std::map<std::string, std::string>& enginePaths);
        ModelInfo(const ModelInfo&) = default;
        ModelInfo(ModelInfo&&) noexcept = default;
        ModelInfo& operator=(const ModelInfo&) = default;
        ModelInfo& operator=(ModelInfo&&) noexcept = default;
        ~ModelInfo() = default;

        /// The path stored for that engine (possibly empty); none when the model has no entry
        /// for the engine.
        static std::optional<std::string> modelPath(const ModelInfo& info, const std::string& engine);

        /// The key under which a set stores the model.
        std::string name;
        /// Handed back as given; nothing here interprets them.
        std::vector<std::string> tags;
        /// Engine name → path of the model file that engine loads.
        std::map<std::string, std::string> enginePaths;
        /// Free for the caller; empty when constructed.
        Revududu::Properties properties;
    };

    /// One version of a named group of models.
    class ModelSet
    {
    public:
        /// Adds the infos in list order without replacement: of several infos with one name,
        /// the first one is kept.
        ModelSet(std::string name, std::string version, const std::vector<ModelInfo>& models);
        ModelSet(const ModelSet&) = default;
        ModelSet(ModelSet&&) noexcept = default;
        ModelSet& operator=(const ModelSet&) = default;
        ModelSet& operator=(ModelSet&&) noexcept = default;
        ~ModelSet() = default;

        /// Stores the info under its name. With `replace` an earlier info of that name is
        /// replaced; without it the info is dropped, silently, when the name is taken.
        void addModelInfo(ModelInfo info, bool replace);
        /// Adds a new info without replacement.
        void addModelInfo(std::string name, const std::vector<std::string>& tags,
                          const std::map<std::string, std::string>& enginePaths);
        /// Stores a new info under its name, replacing an earlier one, and returns the stored
        /// info for the caller to edit (its properties, for example).
        ModelInfo& addOrReplaceModelInfo(std::string name, const std::vector<std::string>& tags,
                                         const std::map<std::string, std::string>& enginePaths);

        /// True when the set has the model and the model an entry for the engine, even one
        /// with an empty path (unlike ModelFactory::hasModel, which wants a path).
        bool hasModel(const std::string& model, const std::string& engine) const;

        std::string name;
        std::string version;
        /// Model name → model.
        std::map<std::string, ModelInfo> models;
        /// Free for the caller; empty when constructed.
        Revududu::Properties properties;
    };

    /// No sets; the selected and last set names and versions are empty.
    ModelFactory() = default;
    /// Shares the registered sets.
    ModelFactory(const ModelFactory&) = default;
    ModelFactory(ModelFactory&&) noexcept = default;
    ModelFactory& operator=(const ModelFactory&) = default;
    ModelFactory& operator=(ModelFactory&&) noexcept = default;
    ~ModelFactory() = default;

    /// Stores an immutable copy of the set under its name and version, replacing a set
    /// registered there before (with a warning), and makes it the last set registered; with
    /// `select` also the selected set.
    void registerModelSet(const ModelSet& set, bool select);

    /// Names of the registered sets, in byte order.
    std::vector<std::string> modelSetNames() const;
    /// The versions registered for that set name, in byte order; empty for an unknown name.
    std::vector<std::string> modelSetVersions(const std::string& setName) const;
    /// The set registered under exactly that name and version text, or null.
    std::shared_ptr<const ModelSet> modelSet(const std::string& setName, const std::string& version) const;

    /// The path the set stores for that model and engine (possibly empty); none when the set,
    /// the model or the engine entry is missing.
    std::optional<std::string> modelPath(const std::string& setName, const std::string& version,
                                         const std::string& model, const std::string& engine) const;
    /// True when modelPath() gives a non-empty path.
    bool hasModel(const std::string& setName, const std::string& version, const std::string& model,
                  const std::string& engine) const;
    /// True when any version of any set has a model of that name, whatever its engines.
    bool anyModelAvailable(const std::string& model) const;

    /// The model the engine makes of the model's file, ready to predict; null when it cannot
    /// be made, with an error in the log category "RivizedPlugin.ModelFactory". A missing set,
    /// model, path or engine is logged only with `report`; a failure of the engine is always
    /// logged. Exceptions not derived from std::exception pass through.
    std::unique_ptr<Revududu::ML::MachineLearningModel> createModel(const std::string& setName,
                                                                    const std::string& version,
                                                                    const std::string& model,
                                                                    const std::string& engine, bool report) const;

    /// A copy that shares the registered sets; what is registered with either afterwards is its
    /// own.
    ModelFactory clone() const;

    /// Name and version of the last set registered with `select`; empty until then.
    const std::string& selectedSetName() const { return m_selectedSetName; }
    const std::string& selectedSetVersion() const { return m_selectedSetVersion; }
    /// Name and version of the last set registered at all; empty until then.
    const std::string& lastSetName() const { return m_lastSetName; }
    const std::string& lastSetVersion() const { return m_lastSetVersion; }

private:
    /// Set name → (version → set).
    using ModelSets = std::map<std::string, std::map<std::string, std::shared_ptr<const ModelSet>>>;

    std::string m_selectedSetName;
    std::string m_selectedSetVersion;
    ModelSets m_modelSets;
    std::string m_lastSetName;
    std::string m_lastSetVersion;
};
}    // namespace RivizedPlugin
