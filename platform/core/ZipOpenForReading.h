#pragma once

#include "platform/core/ZipHeaders.h"

#include <string>
#include <vector>

struct zip;

namespace Revududu::Compression::zip::detail
{
/// Opens the archive at `path` with libzip to read the entries that `directory` records (as
/// readCentralDirectory() reads them; empty when it did not).
///
/// libzip refuses an archive in which a name or comment flagged as UTF-8 holds a control character
/// other than tab, line feed and carriage return (ESC, BEL), which unzip and Python's zipfile read:
/// libzip reads such an entry's headers with the flag cleared (in its central directory record and
/// its local header), which changes only how libzip decodes the name, and the names are taken from
/// `directory`. Any other archive libzip reads from the file as it is. Null, with libzip's error
/// code in `error`, when libzip cannot open it.
::zip* openForReading(const std::string& path, const std::vector<CentralRecord>& directory, int& error);
}    // namespace Revududu::Compression::zip::detail
