#include "platform/core/Filesystem.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write)
{
    const std::string temporary = path.string() + ".partial";
    // The system's reason outlives the clean-up, for the caller to report.
    const auto failWith = [&temporary](int reason) {
        std::remove(temporary.c_str());
        errno = reason ? reason : EIO;
        return false;
    };
    errno = 0;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !write(out) || !out.flush())
        {
            const int reason = errno;
            out.close();
            return failWith(reason);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path.string(), ec);
    if (ec)
        return failWith(ec.value());
    return true;
}

bool replaceFileContent(const Path& path, const std::vector<ByteBufferView>& parts)
{
    return replaceFileContent(path, [&](std::ostream& out) {
        for (const ByteBufferView& part : parts)
            out.write(reinterpret_cast<const char*>(part.data()), std::streamsize(part.size()));
        return bool(out);
    });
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
