#pragma once

#include "platform/core/Utf8.h"
#include "platform/core/ZipArchive.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Revududu
{
/// The most bytes a file name takes on the common file systems (ext4, NTFS, APFS): a longer one
/// can be neither written nor extracted.
inline constexpr std::size_t maxFileNameBytes = 255;

/// Why a name cannot stand as one component of a path inside a collection archive, naming the
/// same file on every system and extracted by every tool, or empty when it can: it must not be
/// empty, "." or "..", hold "/", "\" or NUL, be no UTF-8 text (as a container file's names may
/// be), read as absolute on some system (a drive's "C:", which the import refuses too), or be
/// longer than a file name may be.
inline std::string archiveNameRefusal(std::string_view name)
{
    if (name.empty())
        return "it is empty";
    if (name == "." || name == "..")
        return "it names a folder itself";
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return "it holds \"/\", \"\\\" or NUL, which separate or end path components";
    // The archive's names are flagged as UTF-8, and its metadata, JSON, names each folder and file.
    if (!Utf8::isValid(name))
        return "it is no UTF-8 text, which the archive's names and its metadata are";
    if (Compression::zip::isAbsoluteEntryName(name))
        return "it reads as a drive (\"C:\") on Windows, where tools extract it outside their folder";
    if (name.size() > maxFileNameBytes)
        return "it takes " + std::to_string(name.size()) + " bytes, more than the " +
               std::to_string(maxFileNameBytes) + " a file name may take";
    return {};
}

inline bool isArchivePathComponent(std::string_view name)
{
    return archiveNameRefusal(name).empty();
}
}    // namespace Revududu
