#pragma once

#include "platform/data/OwningDataList.h"

#include <string_view>

namespace Revududu::RivizedPluginUtils
{
/// The data elements of a container file stored as the resource `name` of the resource
/// repository `repository` (see Resource::query), read whole.
///
/// Empty, with an error in the log, when there is no such resource ("Failed to retrieve the
/// resource") or its bytes are not a readable container file ("Failed to load resource as
/// RevududuFile").
OwningDataList loadFromResource(std::string_view repository, std::string_view name);
}    // namespace Revududu::RivizedPluginUtils
