#pragma once

#include <string_view>

namespace Revududu
{
/// For an algorithm that is offered already but whose computation arrives with a later part of
/// the plug-in: logs one error in the empty category, "<algorithm>: its computation is not part
/// of this build yet". The caller reports the failure through its status (Algorithm::Error).
void logComputationNotBuilt(std::string_view algorithmName);
}    // namespace Revududu
