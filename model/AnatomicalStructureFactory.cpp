#include "model/AnatomicalStructureFactory.h"

#include "platform/core/HostJournal.h"
#include "platform/core/Log.h"

#include <fmt/format.h>

namespace RivizedPlugin
{
template class Registry<Revududu::AnatomicalStructure>;
template class Singleton<Registry<Revududu::AnatomicalStructure>>;

namespace AnatomicalStructureFactory
{
namespace
{
// The first word differs from the registry's category on purpose: messages are filtered by it.
constexpr const char* category = "AnatomicalPlugin.AnatomicalStructureFactory";
}    // namespace

void detail::registerPrototype(std::unique_ptr<Revududu::AnatomicalStructure> prototype)
{
    Revududu::Log::logLazily(Revududu::Log::Debug, category,
                             [&] { return fmt::format("Registering {}", prototype->serializationID()); });
    const std::string identifier = prototype->serializationID();
    // The journal lets the host application list the structure types without linking the
    // plug-in.
    if (Singleton<Registry<Revududu::AnatomicalStructure>>::instance().registerItem(identifier, std::move(prototype)))
        Revududu::HostJournal::record("AnatomicalStructureType", identifier);
}

std::unique_ptr<Revududu::AnatomicalStructure> constructBySerializationID(std::string serializationID)
{
    if (Revududu::AnatomicalStructure* prototype =
            Singleton<Registry<Revududu::AnatomicalStructure>>::instance().getItem(serializationID))
        return prototype->construct();
    Revududu::Log::logLazily(Revududu::Log::Error, category, [&] {
        return fmt::format("Failed to find registered AnatomicalStructure for type {}", serializationID);
    });
    return nullptr;
}
}    // namespace AnatomicalStructureFactory
}    // namespace RivizedPlugin
