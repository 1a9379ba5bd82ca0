#include "platform/core/Filesystem.h"

#include <filesystem>
#include <system_error>

namespace Revududu::Filesystem
{
bool createDirectories(const Path& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path.string(), ec);
    return path.isDirectory();
}

std::string makePortableFilename(std::string_view name, char replacement)
{
    std::string portable(name);
    for (char& c : portable)
    {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '_' && c != '-')
            c = replacement;
    }
    return portable;
}
}    // namespace Revududu::Filesystem
