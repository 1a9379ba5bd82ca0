/*
 * Reads the version from the calling thread's current Context, or answers 0.0.0 without one.
 */
#include "platform/gl/VersionInfo.h"

#include "platform/gl/Context.h"

namespace Revududu::GL
{
Utils::Version versionInfo()
{
    const Context* context = Context::current();
    return context ? context->version() : Utils::Version(0, 0, 0);
}
}    // namespace Revududu::GL
