#pragma once

#include "platform/core/Log.h"

#include <string>

namespace Revududu::detail
{
/// Writes a message of the shape-model generation to the log's empty category, formatting
/// nothing when no sink would take it.
template <class MakeText>
void logShapeModel(int level, MakeText&& makeText)
{
    if (level >= Log::g_globalLevel && Log::isAccepted(level, ""))
        Log::log(level, "", std::string(makeText()));
}
}    // namespace Revududu::detail
