#pragma once

#include <string>

namespace Revududu::SampleData
{
/// Writes seeds for fuzzing the archive import into the folder: the sample collections exported
/// as collection archives, and hostile or broken archives made with libzip alone (entries that
/// climb out with "..", absolute entries, a symbolic link, metadata that is no JSON, a wrong
/// "version") or byte by byte (a name past a NUL byte, a local header naming an entry otherwise,
/// a name in code page 437 beside the same in UTF-8, a name given by a Unicode Path field, an end
/// record in the comment of another, an entry of compression method 99). False when one could not
/// be written.
bool writeArchiveSeeds(const std::string& folder);
}    // namespace Revududu::SampleData
