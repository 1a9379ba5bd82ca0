/*
 * Fetches a resource's bytes, parses them as a container file and hands over the elements found,
 * with a separate log message for each of the two steps that can fail.
 */
#include "imageutils/LoadFromResource.h"

#include "platform/algo/RevududuFile.h"
#include "platform/core/Log.h"
#include "platform/core/Resource.h"

namespace Revududu::RivizedPluginUtils
{
OwningDataList loadFromResource(std::string_view repository, std::string_view name)
{
    std::optional<ByteBuffer> bytes = Resource::query(repository, name);
    if (!bytes)
    {
        Log::log(Log::Error, "", "Failed to retrieve the resource");
        return {};
    }
    RevududuFile file(*bytes);
    std::optional<OwningDataList> loaded = file.load(-1);
    if (!loaded)
    {
        Log::log(Log::Error, "", "Failed to load resource as RevududuFile");
        return {};
    }
    // Moving out of the optional passes the elements on without copying the list.
    return std::move(*loaded);
}
}    // namespace Revududu::RivizedPluginUtils
