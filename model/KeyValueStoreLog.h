#pragma once

#include <string_view>

namespace Revududu::detail
{
/// Logs a keyed-store message in the category "RivizedPlugin.KeyValueStore". The text is the
/// parts joined, and it is only put together when the host accepts the level.
void logKeyValueStore(int level, std::string_view text, std::string_view key = {}, std::string_view suffix = {});
}    // namespace Revududu::detail
