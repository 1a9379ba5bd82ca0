#pragma once

#include "platform/core/Log.h"

#include <string>

namespace Revududu::Log
{
/// The line the host's log writes for the message, "[level] category: text" (the level as
/// "debug", "info", "warning" or "error"), as a terminal shows it whole (String::
/// printableLine()): every sink that writes lines writes them so.
std::string lineOf(const Message& message);
}    // namespace Revududu::Log
