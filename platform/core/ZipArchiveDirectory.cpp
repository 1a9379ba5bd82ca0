// The central directory of an existing archive, found where unzip and Python's zipfile find it,
// and why an archive is not opened: the cause that libzip's "Zip archive inconsistent" leaves out.
#include "platform/core/ZipArchive.h"

#include "platform/core/Filesystem.h"
#include "platform/core/Utf8.h"
#include "platform/core/ZipOpenForReading.h"

#include <fmt/format.h>
#include <zip.h>

#include <fstream>
#include <utility>

namespace Revududu::Compression::zip
{
namespace
{
/// What every refusal of an archive that the directory explains begins with, as libzip's own does.
const std::string inconsistent = "Zip archive inconsistent: ";

/// The bytes of a name that is not UTF-8 as a line can show them: those beyond ASCII as "\xHH".
std::string shownBytes(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes)
        shown += std::uint8_t(c) < 0x80 ? std::string(1, c) : fmt::format("\\x{:02X}", std::uint8_t(c));
    return shown;
}

/// The archive's central directory as the tools find it, of names that read as text; why not, as
/// openError() gives it.
Utils::Expected<std::vector<detail::CentralRecord>, std::string> directoryAsToolsFindIt(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    auto directory = detail::readCentralDirectory(file);
    if (!directory)
        return inconsistent + directory.error();
    // Python's zipfile refuses the archive, and libzip too, unless the bytes only break the
    // stricter rules (an overlong form).
    for (std::size_t i = 0; i < directory.value().size(); ++i)
        if (const detail::StoredName& name = directory.value()[i].name; name.utf8 && !Utf8::isValid(name.bytes))
            return fmt::format("{}the name of entry {} is flagged as UTF-8, and is no UTF-8: \"{}\"", inconsistent,
                               i + 1, shownBytes(name.bytes));
    return directory;
}

/// Why libzip cannot open the archive, from its error code and the directory as the tools find it
/// (or why they find none): the cause libzip's "Zip archive inconsistent" and "Not a zip archive"
/// leave out where the directory tells it.
std::string libzipRefusal(const std::string& path, int error,
                          const Utils::Expected<std::vector<detail::CentralRecord>, std::string>& directory)
{
    // libzip says "No such file" of an archive that exists when an entry is marked as holding its
    // size or offset in a Zip64 field that it lacks.
    if (error == ZIP_ER_NOENT && Filesystem::Path(path).exists())
        return inconsistent + "an entry's size or offset is marked as held in a Zip64 field, which it lacks";
    const bool noEnd = !directory && directory.error() == inconsistent + detail::noEndRecord;
    if ((error == ZIP_ER_INCONS || (error == ZIP_ER_NOZIP && !noEnd)) && !directory)
        return directory.error();
    // libzip takes an entry of method 99 for one it decrypts, and without the field that says how,
    // for an inconsistency.
    if (error == ZIP_ER_INCONS)
        for (const detail::CentralRecord& record : directory.value())
            if (!zip_compression_method_supported(record.method, 0))
                return "entry \"" + detail::entryNameText(record.name, record.madeBy) + "\" is " +
                       detail::lackedMethod(record.method);
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    std::string refusal = zip_error_strerror(&details);
    zip_error_fini(&details);
    return refusal;
}
}    // namespace

void ZipArchive::openExisting()
{
    auto directory = directoryAsToolsFindIt(m_path);
    int error = 0;
    m_archive = detail::openForReading(m_path, directory ? directory.value() : std::vector<detail::CentralRecord>(),
                                       error);
    if (!m_archive)
    {
        m_openError = libzipRefusal(m_path, error, directory);
        return;
    }
    // The directory libzip reads is to be that one: its records are libzip's entries, in order.
    const auto readByLibzip = [this](const std::vector<detail::CentralRecord>& records) {
        if (zip_get_num_entries(m_archive, 0) != zip_int64_t(records.size()))
            return false;
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(m_archive, zip_uint64_t(i), 0, &stat) != 0 ||
                ((stat.valid & ZIP_STAT_CRC) && stat.crc != records[i].crc) ||
                ((stat.valid & ZIP_STAT_SIZE) && stat.size != records[i].inflatedSize) ||
                ((stat.valid & ZIP_STAT_COMP_SIZE) && stat.comp_size != records[i].compressedSize))
                return false;
        }
        return true;
    };
    if (!directory || !readByLibzip(directory.value()))
    {
        zip_discard(m_archive);
        m_archive = nullptr;
        m_openError = directory ? inconsistent + detail::eitherDirectory : directory.error();
        return;
    }
    m_directory = std::move(directory.value());
    m_names.reserve(m_directory.size());
    for (const detail::CentralRecord& record : m_directory)
    {
        m_names.push_back(detail::entryNameText(record.name, record.madeBy));
        m_indexOfName.emplace(m_names.back(), m_names.size() - 1);
    }
}
}    // namespace Revududu::Compression::zip
