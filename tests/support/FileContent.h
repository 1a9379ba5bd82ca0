#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace Revududu::Testing
{
/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}    // namespace Revududu::Testing
