#include "io/DroppedParts.h"

#include "io/UnreadContent.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace Revududu::ASCRevududuFileUtils::detail
{
namespace
{
constexpr const char* category = "AnatomicalPlugin.AnatomicalStructureFactory";
}    // namespace

DroppedParts::DroppedParts(std::string owner)
    : m_owner(std::move(owner))
{
}

std::string DroppedParts::structureName(const std::string& position, const std::string& identifier)
{
    return identifier.empty() ? fmt::format("structure {}", position)
                              : fmt::format("structure {} (\"{}\")", position, String::shortenedName(identifier));
}

std::string DroppedParts::entries(const char* one, const char* many, const std::vector<std::string>& keys)
{
    // A group of a hundred thousand entries that all go names the first few.
    std::vector<std::string> quoted(keys.size());
    std::transform(keys.begin(), keys.end(), quoted.begin(),
                   [](const std::string& key) { return "\"" + String::shortenedName(key) + "\""; });
    return (keys.size() == 1 ? one : many) + std::string(keys.empty() ? "" : " ") + String::joinFirstNamed(quoted);
}

void DroppedParts::report(const std::string& part, const std::string& why) const
{
    RevududuFile::reportDroppedPart(named(part), why);
}

void DroppedParts::reportAfterError(const char* error, const std::string& part, const std::string& why) const
{
    if (!RevududuFile::droppedNamedByCaller())
        Log::error("", error);
    report(part, why);
}

void DroppedParts::warn(const std::string& part, const std::string& why, const std::string& rest) const
{
    GroupedWarnings::warn(category, ownerPrefix(), fmt::format("{}: {}", part, why), rest);
}

void DroppedParts::reportKept(const std::vector<std::string>& parts) const
{
    warnKept(category, ownerPrefix(), parts);
}

std::string DroppedParts::named(const std::string& part) const
{
    return ownerPrefix() + part;
}

std::string DroppedParts::ownerPrefix() const
{
    return m_owner.empty() ? "its own " : m_owner + ", ";
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
