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

bool accepts(int level)
{
    return Revududu::Log::g_globalLevel <= level && Revududu::Log::isAccepted(level, category);
}
}    // namespace

void detail::registerPrototype(std::unique_ptr<Revududu::AnatomicalStructure> prototype)
{
    if (accepts(Revududu::Log::Debug))
        Revududu::Log::log(Revududu::Log::Debug, category, fmt::format("Registering {}", prototype->serializationID()),
                           "", -1);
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
    if (accepts(Revududu::Log::Error))
        Revududu::Log::log(Revududu::Log::Error, category,
                           fmt::format("Failed to find registered AnatomicalStructure for type {}", serializationID), "",
                           -1);
    return nullptr;
}
}    // namespace AnatomicalStructureFactory
}    // namespace RivizedPlugin
