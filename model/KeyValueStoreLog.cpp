/*
 * Passes store messages to the log as a callback that builds the text on demand.
 */
#include "model/KeyValueStoreLog.h"

#include "platform/core/Log.h"

#include <string>

namespace Revududu::detail
{
void logKeyValueStore(int level, std::string_view text, std::string_view key, std::string_view suffix)
{
    constexpr std::string_view category = "RivizedPlugin.KeyValueStore";
    // The callback borrows the three views by reference, so it must run before this function
    // returns.
    Log::logLazily(level, category, [&] {
        std::string message;
        message.reserve(text.size() + key.size() + suffix.size());
        message.append(text).append(key).append(suffix);
        return message;
    });
}
}    // namespace Revududu::detail
