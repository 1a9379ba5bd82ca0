/*
 * Stores dependent keypoints as numbered property groups, reads them back, and upgrades the sheet
 * order of older display options. Writer and reader share only the count and the group numbering
 * from 0, so both must change together. The upgrade is separate and works in place on the options
 * it is given.
 */
#include "io/ASCRevududuFileUtils.h"

#include "display/ASCDisplayOptions.h"
#include "model/DependentKeypoint.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"

#include <fmt/format.h>

#include <string>

namespace Revududu::ASCRevududuFileUtils
{
namespace
{
constexpr const char* hiddenAttributesSheet = "Revududu System Hidden Attributes";

bool failLoadingDependentKeypoints()
{
    Log::log(Log::Error, "", "Failed to load dependent keypoints");
    return false;
}
}    // namespace

void saveDependentKeypoints(const KeyValueStore<DependentKeypoint>& store, Properties& properties)
{
    properties.setParam("nDepKeypoints", int(store.size()));
    int position = 0;
    for (const auto& [key, entry] : store)
    {
        // Groups are numbered by position and hold the key as a parameter: two entries give
        // "depKeypoint0" and "depKeypoint1".
        Properties* group = properties.addSubProperties(fmt::format("depKeypoint{}", position++));
        group->setParam("name", key);
        entry.value().configuration(group);
    }
}

bool loadDependentKeypoints(KeyValueStore<DependentKeypoint>& store, const Properties& properties)
{
    int count = 0;
    if (!properties.param("nDepKeypoints", count))
        return failLoadingDependentKeypoints();
    // A count of zero or below reads nothing and still succeeds.
    for (int i = 0; i < count; ++i)
    {
        const std::string groupName = fmt::format("depKeypoint{}", i);
        const Properties* group = properties.subProperties(groupName);
        if (!group)
            return failLoadingDependentKeypoints();
        // The group's own name serves as key when it holds no "name".
        std::string key = groupName;
        group->param("name", key);
        DependentKeypoint keypoint;
        keypoint.configure(group);
        store[key] = std::move(keypoint);
    }
    return true;
}

void updateASCDisplayOptions(ASCDisplayOptions& options)
{
    if (options.version.value() > 1)
        return;
    SubPropertyList<RivizedPlugin::StyleSheet>& sheets = options.styleSheets;
    // Stops before the last sheet, which needs no move: A, hidden, B becomes A, B, hidden.
    for (std::size_t i = 0; i + 1 < sheets.size(); ++i)
    {
        if (sheets[i].name.value() != hiddenAttributesSheet)
            continue;
        // Copied first, as erasing ends the element's life.
        RivizedPlugin::StyleSheet copy = sheets[i];
        sheets.eraseImpl(sheets.begin() + std::ptrdiff_t(i));
        sheets.append(std::move(copy));
        break;
    }
    // Set even when no sheet moved, so a second call returns at once.
    options.version.setValue(2);
}
}    // namespace Revududu::ASCRevududuFileUtils
