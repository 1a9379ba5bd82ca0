#pragma once

#include "platform/core/Properties.h"

#include <string>

namespace Revududu
{
/// True when the metadata of a collection folder or archive names the one file version this
/// plug-in reads and writes, "1.0".
inline bool isFileVersionCompatible(const Properties& metadata)
{
    std::string version;
    return metadata.param("version", version) && version == "1.0";
}
}    // namespace Revududu
