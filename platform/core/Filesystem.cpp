#include "platform/core/Filesystem.h"

#include "platform/core/ScopeGuard.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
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

std::string createTemporarySibling(const Path& path)
{
    static std::atomic<std::uint64_t> counter{0};
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::uint64_t unique = (std::uint64_t(entropy()) << 32 ^ entropy()) + counter++;
        const std::string candidate = (path.parentPath() / fmt::format(".rivized-{:016x}.partial", unique)).string();
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            ::close(descriptor);
            return candidate;
        }
        if (errno != EEXIST)
            return "";
    }
    return "";
}

bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write)
{
    errno = 0;
    const std::string temporary = createTemporarySibling(path);
    if (temporary.empty())
    {
        errno = errno ? errno : EIO;
        return false;
    }
    errno = 0;
    // Whatever stops the writing, a throw included, takes the half-written file with it; the
    // system's reason outlives the clean-up, for the caller to report.
    Utils::ScopeGuard removeTemporary([&temporary] {
        const int reason = errno;
        std::remove(temporary.c_str());
        errno = reason ? reason : EIO;
    });
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !write(out) || !out.flush())
            return false;
        out.close();
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path.string(), ec);
    if (ec)
    {
        errno = ec.value();
        return false;
    }
    removeTemporary.dismiss();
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
