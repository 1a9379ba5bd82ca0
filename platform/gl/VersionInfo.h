#pragma once

#include "platform/core/Version.h"

namespace Revududu::GL
{
/// The OpenGL version of the host's GL backend; 0.0.0 when there is none, and callers then
/// take their CPU paths. The stand-in has no backend yet.
Utils::Version versionInfo();
}    // namespace Revududu::GL
