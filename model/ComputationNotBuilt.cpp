#include "model/ComputationNotBuilt.h"

#include "platform/core/Log.h"

#include <fmt/format.h>

namespace Revududu
{
void logComputationNotBuilt(std::string_view algorithmName)
{
    if (Log::g_globalLevel <= Log::Error && Log::isAccepted(Log::Error, ""))
        Log::log(Log::Error, "", fmt::format("{}: its computation is not part of this build yet", algorithmName));
}
}    // namespace Revududu
