#include "platform/core/ZipOpenForReading.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace Revududu::Compression::zip::detail
{
namespace
{
/// The high byte of the general purpose flags holds bit 11, "the name is UTF-8", as its bit 3.
constexpr std::uint8_t utf8FlagInHighByte = 1 << 3;
/// Where that byte lies in a central directory record and in a local header.
constexpr std::uint64_t centralFlagsHighByte = 9;
constexpr std::uint64_t localFlagsHighByte = 7;

/// Whether libzip refuses the text, flagged as UTF-8, for a byte it holds: a C0 control character
/// other than tab, line feed and carriage return.
bool holdsControlLibzipRefuses(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return std::uint8_t(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

/// The file as libzip reads it: its bytes, with some bits cleared. Owned by the libzip source
/// that reads through it, which deletes it.
class FileWithBitsCleared
{
public:
    FileWithBitsCleared(int descriptor, std::uint64_t size, std::map<std::uint64_t, std::uint8_t> clearedBits)
        : m_descriptor(descriptor)
        , m_size(size)
        , m_clearedBits(std::move(clearedBits))
    {
        zip_error_init(&m_error);
    }
    ~FileWithBitsCleared()
    {
        ::close(m_descriptor);
        zip_error_fini(&m_error);
    }
    FileWithBitsCleared(const FileWithBitsCleared&) = delete;
    FileWithBitsCleared& operator=(const FileWithBitsCleared&) = delete;

    /// What libzip's source callback does for each command: a seekable source that reads.
    static zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* file = static_cast<FileWithBitsCleared*>(state);
        switch (command)
        {
        case ZIP_SOURCE_OPEN:
            file->m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return file->read(static_cast<std::uint8_t*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
        {
            if (length < sizeof(zip_stat_t))
                return file->failWith(ZIP_ER_INVAL, 0);
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = file->m_size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&file->m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete file;
            return 0;
        case ZIP_SOURCE_SEEK:
        {
            const zip_int64_t to = zip_source_seek_compute_offset(file->m_position, file->m_size, data, length,
                                                                  &file->m_error);
            if (to < 0)
                return -1;
            file->m_position = std::uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(file->m_position);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        default:
            return file->failWith(ZIP_ER_OPNOTSUPP, 0);
        }
    }

private:
    zip_int64_t failWith(int code, int systemError)
    {
        zip_error_set(&m_error, code, systemError);
        return -1;
    }

    zip_int64_t read(std::uint8_t* data, zip_uint64_t length)
    {
        const std::uint64_t wanted = std::min<std::uint64_t>(length, m_size - std::min(m_position, m_size));
        std::uint64_t done = 0;
        while (done < wanted)
        {
            const ssize_t got =
                ::pread(m_descriptor, data + done, std::size_t(wanted - done), off_t(m_position + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failWith(ZIP_ER_READ, errno);
            if (got == 0)
                break;
            done += std::uint64_t(got);
        }
        for (auto bits = m_clearedBits.lower_bound(m_position);
             bits != m_clearedBits.end() && bits->first < m_position + done; ++bits)
            data[bits->first - m_position] &= std::uint8_t(~bits->second);
        m_position += done;
        return zip_int64_t(done);
    }

    int m_descriptor;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
    std::map<std::uint64_t, std::uint8_t> m_clearedBits;
    zip_error_t m_error;
};

/// The UTF-8 flags to clear for libzip to read the entries of `directory`, by where they lie in
/// the file: those of the entries whose name or comment it refuses.
std::map<std::uint64_t, std::uint8_t> flagsLibzipRefuses(const std::string& path,
                                                         const std::vector<CentralRecord>& directory)
{
    std::map<std::uint64_t, std::uint8_t> cleared;
    std::ifstream file;
    std::optional<LocalNameReader> locals;
    for (const CentralRecord& record : directory)
    {
        const bool refused = holdsControlLibzipRefuses(record.name.bytes) || holdsControlLibzipRefuses(record.comment);
        if (!record.name.utf8 || !refused)
            continue;
        cleared[record.recordAt + centralFlagsHighByte] = utf8FlagInHighByte;
        // libzip reads a local header's flags too where it weighs end records against each other.
        if (!locals)
        {
            file.open(path, std::ios::binary);
            locals.emplace(file);
        }
        if (const std::optional<StoredName> local = locals->read(record.localHeaderOffset); local && local->utf8)
            cleared[record.localHeaderOffset + localFlagsHighByte] = utf8FlagInHighByte;
    }
    return cleared;
}
}    // namespace

::zip* openForReading(const std::string& path, const std::vector<CentralRecord>& directory, int& error)
{
    std::map<std::uint64_t, std::uint8_t> cleared = flagsLibzipRefuses(path, directory);
    if (cleared.empty())
        return zip_open(path.c_str(), ZIP_RDONLY, &error);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = descriptor < 0 ? -1 : ::lseek(descriptor, 0, SEEK_END);
    if (size < 0)
    {
        error = ZIP_ER_OPEN;
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }
    auto* file = new FileWithBitsCleared(descriptor, std::uint64_t(size), std::move(cleared));
    zip_error_t details;
    zip_error_init(&details);
    zip_source_t* source = zip_source_function_create(&FileWithBitsCleared::serve, file, &details);
    if (!source)
        delete file;
    ::zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &details) : nullptr;
    if (!archive && source)
        zip_source_free(source);
    error = archive ? 0 : zip_error_code_zip(&details);
    zip_error_fini(&details);
    return archive;
}
}    // namespace Revududu::Compression::zip::detail
