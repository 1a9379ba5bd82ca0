#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/Expected.h"
#include "platform/core/NotCopyable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace Revududu::Compression::zip
{
/// Why an archive operation failed, with a text for the user that names the archive, the
/// entry or the file concerned.
struct Error
{
    enum Code : int
    {
        None = 0,
        NotOpen,          ///< the archive could not be opened or created
        EntryNotFound,    ///< no entry of that name
        ReadFailed,       ///< an entry could not be decompressed, or a file not read
        WriteFailed,      ///< a file could not be written or added
        UnsafeEntry,      ///< an entry would land outside the target (absolute, "..", link)
        TooLarge,         ///< the entries inflate to more than the extraction limits allow
    };
    Code code = None;
    std::string message;
};

/// How many bytes reading an archive may inflate to, so that a small archive that inflates to
/// far more (a "zip bomb": 1 GiB of zeros deflates to about 1 MB) fills neither the disk nor
/// the memory. The sizes an archive declares are checked before anything is written, and the
/// bytes are counted again while inflating, as declared sizes may lie.
///
/// The defaults fit collection archives of meshes and image sets of common scans; a caller
/// that reads archives with larger entries from a source it trusts raises them.
struct ExtractionLimits
{
    /// The most bytes one entry may inflate to: 512 MiB by default (a 512³ volume of 32-bit
    /// values).
    std::uint64_t entryBytes = std::uint64_t(512) << 20;
    /// The most bytes all entries of one extraction together may inflate to: 1 GiB by default.
    std::uint64_t totalBytes = std::uint64_t(1) << 30;
};

/// A zip archive on disk, through libzip.
///
/// Policy OpenExisting (0) opens an existing archive for reading; CreateOrOverwrite (1) starts
/// a new archive that replaces any file at the path. A new archive is written when it is
/// closed (close() or destruction), to a file of a short name beside it that then replaces it,
/// so a file already at the path stays whole when writing fails, and any name the file system
/// takes can be the path. An archive in which an add failed is not written at all.
///
/// Entry names use "/" between components. Every failure is also logged at level 4 (error),
/// category "Compression.Zip".
class ZipArchive : Utils::NotCopyable
{
public:
    enum ExistingArchivePolicy : int
    {
        OpenExisting = 0,
        CreateOrOverwrite = 1,
    };
    /// Compression of added files.
    enum Algorithm : int
    {
        Store = 0,
        Deflate = 1,
    };
    ZipArchive(std::string path, int existingArchivePolicy);
    ~ZipArchive();

    bool isOpen() const { return m_archive != nullptr; }
    /// Why the archive could not be opened, as the zip library says it ("Not a zip archive");
    /// empty when it is open.
    const std::string& openError() const { return m_openError; }
    const std::string& path() const { return m_path; }

    /// Adds a file under the entry name; a directory adds every file below it, each under the
    /// entry name joined with its path relative to the directory (directories get no entries
    /// of their own). `level` 0 is the library's default, 1 to 9 trade speed for size. False,
    /// with the error logged, when the archive is not writable or a file cannot be added.
    bool add(const std::string& filePathOnDisk, const std::string& entryName, int algorithm = Deflate, int level = 0);
    /// Writes a new archive and closes it; false, with the error logged, when it could not be
    /// written completely (or an add had failed). Reading archives close without writing.
    bool close();

    /// The entry names, in archive order.
    std::vector<std::string> entryNames() const;
    /// The decompressed bytes of one entry; TooLarge when it inflates to more than the limits'
    /// entryBytes.
    Utils::Expected<ByteBuffer, Error> extractSingle(const std::string& entryName,
                                                     const ExtractionLimits& limits = {}) const;
    /// Writes every entry below the target directory (created when missing). Before anything
    /// is written, every entry is checked: one with an absolute path, a ".." component or a
    /// symbolic link refuses the whole extraction with an error naming it, and so do declared
    /// sizes beyond the limits (TooLarge). An entry that inflates beyond them all the same
    /// stops the extraction with TooLarge once the limit is reached; what was written stays in
    /// the target directory, which the caller removes.
    Utils::Expected<void, Error> extractAll(const std::string& targetDirectory,
                                            const ExtractionLimits& limits = {}) const;

private:
    Error fail(Error::Code code, std::string message) const;
    bool addFile(const std::string& filePathOnDisk, const std::string& entryName, int algorithm, int level);
    /// Empty when the entry may be extracted, else why not.
    std::string unsafeReason(long long index, const std::string& name) const;
    /// The size the archive declares for the entry once inflated, or none when it gives none.
    std::optional<std::uint64_t> declaredSize(long long index) const;

    std::string m_path;
    /// Where a new archive is written before it replaces the file at the path.
    std::string m_writtenPath;
    std::string m_openError;
    ::zip* m_archive = nullptr;
    bool m_writable = false;
    bool m_addFailed = false;
};
}    // namespace Revududu::Compression::zip
