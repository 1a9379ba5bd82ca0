#pragma once

#include "platform/gl/VersionInfo.h"

#include <cstdlib>
#include <string_view>

namespace Revududu::Testing
{
/// True unless the environment turns OpenGL off (RIVIZED_GL=0), as the suite's second run does.
inline bool glTurnedOn()
{
    const char* setting = std::getenv("RIVIZED_GL");
    return !setting || std::string_view(setting) != "0";
}

/// Whether this thread has OpenGL 4.4. Tests expect it exactly when it is turned on: the test
/// machines have Mesa's llvmpipe, so a missing context is a failure, not a reason to test the
/// CPU path alone.
inline bool glAvailable()
{
    return GL::versionInfo() >= Utils::Version(4, 4, 0);
}
}    // namespace Revududu::Testing
