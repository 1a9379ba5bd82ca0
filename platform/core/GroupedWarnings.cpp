#include "platform/core/GroupedWarnings.h"

#include "platform/core/Log.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Revududu
{
namespace
{
struct Kind
{
    std::string category;
    std::string rest;
    /// The first warnings, as logged.
    std::vector<std::string> named;
    /// How many more there are, and the owner they all have, if they do.
    std::uint64_t more = 0;
    std::string moreOwner;
    bool moreOfOneOwner = true;
};

thread_local int g_holders = 0;
thread_local std::vector<Kind> g_kinds;

void logKind(const Kind& kind)
{
    for (const std::string& line : kind.named)
        Log::warning(kind.category, line);
    if (kind.more > 0)
        Log::warning(kind.category, fmt::format("{}{} more {}", kind.moreOfOneOwner ? kind.moreOwner : std::string(),
                                                String::groupedCount(kind.more), kind.rest));
}
}    // namespace

GroupedWarnings::GroupedWarnings()
{
    ++g_holders;
}

GroupedWarnings::~GroupedWarnings()
{
    if (--g_holders > 0)
        return;
    // The kinds are taken first: a sink that warns in turn starts a list of its own.
    const std::vector<Kind> kinds = std::move(g_kinds);
    g_kinds.clear();
    // A log that cannot show the warnings now (memory has run out, say) must not end the
    // process on the way.
    try
    {
        std::ranges::for_each(kinds, logKind);
    }
    catch (...)
    {
    }
}

namespace
{
Kind& kindOf(const std::string& category, const std::string& rest)
{
    auto kind = std::ranges::find_if(g_kinds, [&](const Kind& k) { return k.category == category && k.rest == rest; });
    if (kind == g_kinds.end())
    {
        kind = g_kinds.emplace(g_kinds.end());
        kind->category = category;
        kind->rest = rest;
    }
    return *kind;
}

void countMore(Kind& kind, const std::string& owner, std::uint64_t count)
{
    if (kind.more == 0)
        kind.moreOwner = owner;
    else if (kind.moreOfOneOwner && kind.moreOwner != owner)
        kind.moreOfOneOwner = false;
    kind.more += count;
}
}    // namespace

void GroupedWarnings::warn(const std::string& category, const std::string& owner, const std::string& line,
                           const std::string& rest)
{
    if (g_holders == 0)
    {
        Log::warning(category, owner + line);
        return;
    }
    Kind& kind = kindOf(category, rest);
    if (kind.named.size() < String::namedInLongLists)
        kind.named.push_back(owner + line);
    else
        countMore(kind, owner, 1);
}

void GroupedWarnings::warnMore(const std::string& category, const std::string& owner, std::uint64_t count,
                               const std::string& rest)
{
    if (count == 0)
        return;
    if (g_holders == 0)
    {
        Log::warning(category, fmt::format("{}{} more {}", owner, String::groupedCount(count), rest));
        return;
    }
    countMore(kindOf(category, rest), owner, count);
}
}    // namespace Revududu
