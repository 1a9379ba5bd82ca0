#pragma once

#include "platform/data/OwningDataList.h"
#include "platform/image/SharedImageSet.h"

#include <memory>

namespace Revududu::RivizedPluginUtils
{
/// The first image set of a host algorithm's output (the others are discarded), or null.
inline std::unique_ptr<SharedImageSet> firstImageSet(OwningDataList output)
{
    std::vector<std::unique_ptr<SharedImageSet>> sets = output.extractAll<SharedImageSet>(DataKind::Image);
    return sets.empty() ? nullptr : std::move(sets.front());
}
}    // namespace Revududu::RivizedPluginUtils
