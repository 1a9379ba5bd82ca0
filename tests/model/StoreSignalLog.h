#pragma once

#include "model/KeyValueStore.h"
#include "platform/core/ScopedLogCapture.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// How values show in the logs: a point as "(x y z)", an object by its name.
inline std::string describe(const Eigen::Vector3d& p)
{
    return fmt::format("({} {} {})", p.x(), p.y(), p.z());
}
inline std::string describe(const Eigen::Vector4d& p)
{
    return fmt::format("({} {} {} {})", p.x(), p.y(), p.z(), p.w());
}
inline std::string describe(const Data& object)
{
    return object.name();
}
inline std::string describe(const Spline& spline)
{
    return fmt::format("spline of {}", spline.getPoints().size());
}
inline std::string describe(const AnatomicalStructureDeformation& d)
{
    return describe(d.globalPart.translation);
}
template <class X>
std::string describe(const std::unique_ptr<X>& object)
{
    return object ? describe(*object) : "null";
}

/// One line per announcement of a store, in order, with what the slot saw:
///   "added k: <entry value>"
///   "removed k: <value>"
///   "modified k: <value passed> / entry <entry value>"
/// Several stores and objects may write into the same log, so that their order shows.
template <class T>
class StoreSignalLog : public SignalReceiver
{
public:
    StoreSignalLog(KeyValueStore<T>& store, std::vector<std::string>& log, std::string prefix = "")
    {
        using Store = KeyValueStore<T>;
        store.entryAdded.connect(this, [&log, prefix](const std::string& key, typename Store::Entry& entry) {
            log.push_back(prefix + "added " + key + ": " + describe(entry.value()));
        });
        store.entryRemoved.connect(this, [&log, prefix](const std::string& key, typename Store::ValueArgument value) {
            log.push_back(prefix + "removed " + key + ": " + describe(value));
        });
        store.entryModified.connect(this, [&log, prefix](const std::string& key, typename Store::ValueArgument value,
                                                         typename Store::Entry& entry) {
            log.push_back(prefix + "modified " + key + ": " + describe(value) + " / entry " + describe(entry.value()));
        });
    }
};

/// The stores' messages as "error: <text>" or "warning: <text>"; other categories are left out.
inline std::vector<std::string> storeMessages(const ScopedLogCapture& capture)
{
    std::vector<std::string> texts;
    for (const Log::Message& message : capture.messages())
        if (message.category == "RivizedPlugin.KeyValueStore")
            texts.push_back((message.level == Log::Error ? "error: " : message.level == Log::Warning ? "warning: " : "other: ") +
                            message.text);
    return texts;
}

/// Logs "deleted <name>" when the object dies.
inline void logDeletion(Data& object, std::vector<std::string>& log)
{
    object.signalDeleted.connect([&log](const Data* gone) { log.push_back("deleted " + gone->name()); });
}

/// A new data object with a name, logging its deletion.
template <class X>
std::unique_ptr<X> named(const std::string& name, std::vector<std::string>& log)
{
    auto object = std::make_unique<X>();
    object->setName(name);
    logDeletion(*object, log);
    return object;
}
}    // namespace Revududu::Testing
