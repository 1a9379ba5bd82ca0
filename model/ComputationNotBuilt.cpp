/*
 * Reports an algorithm that cannot compute yet, handing the logger a callback that formats the
 * message.
 */
#include "model/ComputationNotBuilt.h"

#include "platform/core/Log.h"

#include <fmt/format.h>

namespace Revududu
{
void logComputationNotBuilt(std::string_view algorithmName)
{
    Log::logLazily(Log::Error, "",
                   [&] { return fmt::format("{}: its computation is not part of this build yet", algorithmName); });
}
}    // namespace Revududu
