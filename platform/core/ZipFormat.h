#pragma once

#include <cstdint>

// The fixed numbers of the zip format that both the archive's writer and the reader of its
// headers go by.
namespace Revududu::Compression::zip::format
{
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
/// General purpose bit 11: the entry's name (and comment) are UTF-8.
constexpr std::uint16_t utf8Names = 1 << 11;
}    // namespace Revududu::Compression::zip::format
