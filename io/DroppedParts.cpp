#include "io/DroppedParts.h"

#include "io/UnreadContent.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/Log.h"

#include <fmt/format.h>

#include <utility>

namespace Revududu::ASCRevududuFileUtils::detail
{
DroppedParts::DroppedParts(std::string owner)
    : m_owner(std::move(owner))
{
}

std::string DroppedParts::structureName(const std::string& position, const std::string& identifier)
{
    return identifier.empty() ? fmt::format("structure {}", position)
                              : fmt::format("structure {} (\"{}\")", position, identifier);
}

std::string DroppedParts::entries(const char* one, const char* many, const std::vector<std::string>& keys)
{
    std::string text = keys.size() == 1 ? one : many;
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += fmt::format("{}\"{}\"", i == 0 ? " " : ", ", keys[i]);
    return text;
}

void DroppedParts::report(const std::string& part, const std::string& why) const
{
    RevududuFile::reportDroppedPart(named(part), why);
}

void DroppedParts::warn(const std::string& part, const std::string& why) const
{
    Log::warning("AnatomicalPlugin.AnatomicalStructureFactory", fmt::format("{}: {}", named(part), why));
}

void DroppedParts::reportKept(const std::vector<std::string>& parts) const
{
    warnKept("AnatomicalPlugin.AnatomicalStructureFactory", named(""), parts);
}

std::string DroppedParts::named(const std::string& part) const
{
    return m_owner.empty() ? "its own " + part : m_owner + ", " + part;
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
