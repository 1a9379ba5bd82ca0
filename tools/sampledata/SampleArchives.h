#pragma once

#include <string>

namespace Revududu::SampleData
{
/// Writes seeds for fuzzing the archive import into the folder: the sample collections exported
/// as collection archives, and hostile or broken archives made with libzip alone (entries that
/// climb out with "..", absolute entries, a symbolic link, metadata that is no JSON, a wrong
/// "version"). False when one could not be written.
bool writeArchiveSeeds(const std::string& folder);
}    // namespace Revududu::SampleData
