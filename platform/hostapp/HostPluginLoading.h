#pragma once

#include "platform/algo/PluginLoader.h"

#include <string>
#include <variant>

namespace Revududu
{
/// The plug-in at `path`, loaded, or why not (one line). Its static objects are made inside the
/// system's loader, through which no exception may pass: memory that runs out for them ends the
/// host there with `lineWantingMemory` (a whole line, its end included) on standard error and
/// exit code 2, rather than in an abort, after removing what is being written
/// (Filesystem::removeUnfinishedFiles), such as the runtime folder the host gave Qt.
std::variant<PluginLoader::LoadedPlugin, std::string> loadPlugin(const std::string& path,
                                                                  const std::string& lineWantingMemory);
}    // namespace Revududu
