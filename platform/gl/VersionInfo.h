#pragma once

#include "platform/core/Version.h"

namespace Revududu::GL
{
/// The OpenGL version the calling thread can use: that of the host's context on the GL thread
/// (see Context), 0.0.0 on other threads and where OpenGL is unavailable or turned off
/// (RIVIZED_GL=0). Callers take their CPU paths below the version they need.
Utils::Version versionInfo();
}    // namespace Revududu::GL
