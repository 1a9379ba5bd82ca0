#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace RivizedPlugin
{
/// One enciphered resource embedded in the library: its file name and its stored bytes.
struct StoredShaderResource
{
    std::string_view fileName;
    const std::uint8_t* data;
    std::size_t size;
};

/// The plug-in's shader sources as the build enciphered them (generated at build time), in the
/// order they are served.
std::span<const StoredShaderResource> storedShaderResources();
}    // namespace RivizedPlugin
