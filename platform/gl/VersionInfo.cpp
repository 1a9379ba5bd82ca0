#include "platform/gl/VersionInfo.h"

namespace Revududu::GL
{
Utils::Version versionInfo()
{
    return Utils::Version(0, 0, 0);
}
}    // namespace Revududu::GL
