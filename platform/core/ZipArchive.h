#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/Expected.h"
#include "platform/core/KeyedHash.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/ZipHeaders.h"

#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct zip;

namespace Revududu
{
class Progress;
}

namespace Revududu::Filesystem
{
class TemporaryDirectory;
}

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
        Refused,          ///< an entry's content is refused by the extraction's check
        RepeatedEntry,    ///< two entries land on the same path
        InconsistentEntry,    ///< an entry's local header gives another name than the central directory
    };
    Code code = None;
    std::string message;
};

/// How many bytes reading an archive may inflate to, so that a small archive that inflates to
/// far more (a "zip bomb") fills neither the disk nor the memory, while any archive that holds
/// its data honestly and fits in memory is read, however large its entries are.
///
/// An entry may inflate to at most `compressionRatio` times the bytes it takes in the archive,
/// and all entries of an extraction together to at most that many times the archive's size (so
/// that entries sharing their compressed bytes cannot multiply them); all of them together,
/// and so each, to at most `totalBytes`. The sizes an archive declares are checked before
/// anything is written, and the bytes are counted again while inflating, as declared sizes may
/// lie.
struct ExtractionLimits
{
    /// No Deflate stream inflates to more than 1032 times its size (a 258-byte match costs at
    /// least 2 bits): every entry Deflate wrote honestly passes.
    static constexpr double deflateRatio = 1032;
    /// The most bytes an entry may inflate to per byte it takes in the archive.
    double compressionRatio = deflateRatio;
    /// The most bytes all entries of one extraction (or the one entry read into memory) may
    /// inflate to together; none: the memory the process can take when it starts
    /// (MemoryBudget::availableBytes()), since what is extracted is read into memory.
    std::optional<std::uint64_t> totalBytes;
};

/// What all entries of an archive of `archiveBytes` bytes may inflate to together under the
/// limits, the tighter of `compressionRatio` times that size and `totalBytes`, and how a refusal
/// names it ("1032 times the 17408 bytes of the archive", "the 1 MiB allowed"): the bound that
/// what its entries inflate to again, once extracted (a gzip stream an entry holds), is held to.
std::pair<std::uint64_t, std::string> totalExtractionBound(const ExtractionLimits& limits, std::uint64_t archiveBytes);

/// Whether an entry name is an absolute path on some system: it starts with "/" or "\", or its
/// second character is ":" as after a drive letter ("C:"), where a Windows tool extracts it
/// outside its target.
bool isAbsoluteEntryName(std::string_view name);

/// A zip archive on disk, through libzip.
///
/// Policy OpenExisting (0) opens an existing archive for reading; CreateOrOverwrite (1) starts
/// a new archive that replaces any file at the path. A new archive is written when it is
/// closed (close() or destruction), into a temporary folder of the process's own, and then
/// saved at the path as every file is (Filesystem::replaceFileContent()), so a file already at
/// the path stays whole when writing fails, and any name the file system takes can be the path.
/// An archive in which an add failed is not written at all.
///
/// Entry names use "/" between components. An existing archive's names are read as unzip and libzip
/// read them, and given as UTF-8: by their Info-ZIP Unicode Path field when its CRC is that of the
/// stored name; else a name flagged as UTF-8 (general purpose bit 11) as it is, and so is one that
/// is UTF-8 made on a system other than MS-DOS, OS/2 or Windows (Info-ZIP's zip on Linux does not
/// flag it); any other in code page 437 (as Windows' built-in compression writes them). A name
/// flagged as UTF-8 that holds a control character is read too, as the tools read it, though libzip
/// refuses it (detail::openForReading()). The central directory is the one unzip and Python's
/// zipfile find (detail::readCentralDirectory()): an archive is not opened in which more than one
/// end record could be meant, or that one cannot be read record by record, or whose records libzip
/// does not read as its entries, nor one with a name flagged as UTF-8 that is no UTF-8; openError()
/// says why, and where libzip finds an archive inconsistent or no zip archive it names the cause it
/// can tell (an entry of a compression method the reader lacks, an entry count that is not the
/// directory's, a self-extractor's offsets that were not adjusted). Every failure is also logged at
/// level 4 (error), category "Compression.Zip", but for an existing archive that cannot be opened:
/// its caller says why (openError()), once, as it sees fit.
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

    /// The entry names of an existing archive, in archive order, as text (see the class comment);
    /// none for a new one.
    std::vector<std::string> entryNames() const;
    /// The decompressed bytes of the existing archive's entry of that name (the first of them);
    /// TooLarge when it inflates to more than the limits allow.
    Utils::Expected<ByteBuffer, Error> extractSingle(const std::string& entryName,
                                                     const ExtractionLimits& limits = {}) const;
    /// Whether extractAll() writes an entry's content, by its name; entries it leaves out are
    /// neither inflated nor counted against the limits, but their folders are made all the same,
    /// so that the tree of folders is the archive's.
    using EntryFilter = std::function<bool(const std::string& name)>;
    /// Why an entry's content is refused, from its first bytes (its first 64 KiB, or all of
    /// them) and the size the archive declares for it; empty when it may be extracted.
    using EntryCheck = std::function<std::string(const std::string& name, ByteBufferView head, std::uint64_t size)>;
    /// Whether extractAll() goes on without an entry it cannot write: one whose content the check
    /// refuses (Refused), that does not inflate (ReadFailed: a CRC error, corrupt data, a method
    /// the library lacks), that inflates past what it may alone (TooLarge: past the size it
    /// declares, or its own ratio; never the bounds of the whole extraction), or whose local header
    /// gives another name than the central directory (InconsistentEntry: tools read either, or
    /// refuse the archive), given its name, why (the check's reason, or the library's words: "CRC
    /// error") and that kind. On true the entry's file is taken away (one of another name is not
    /// written at all, nor its folders) and nothing is logged: the caller, which knows what the
    /// entry was for, says what is lost.
    using EntryLeftOut = std::function<bool(const std::string& name, const std::string& why, Error::Code kind)>;
    /// Writes the entries the filter takes (every entry without one) below the target directory
    /// (created when missing). Before anything is written, every entry is checked: one with an
    /// absolute path, a ".." component, a symbolic link or a NUL byte in its name, read with or
    /// without its Unicode Path field (C tools end the name there), refuses the whole extraction
    /// with an error naming it (UnsafeEntry), and so do two entries that land on the same path
    /// (repeatedEntryReason()) and declared sizes beyond the limits (TooLarge); one whose local
    /// header gives another name is left out when `leftOut` says so, and refuses the extraction
    /// otherwise (InconsistentEntry). An entry that inflates beyond the limits all the same stops
    /// the extraction with TooLarge once the limit is reached. With a check, each entry written is
    /// judged by it once its first bytes are inflated, and the extraction stops (Refused) before
    /// the rest is; an entry it passed is held to the size it declares, on which it was judged. An
    /// entry refused so, that does not inflate, or that inflates past its own bounds, is left out
    /// when `leftOut` says so, and stops the extraction otherwise (Refused, ReadFailed, TooLarge).
    /// What was written stays in the target directory, which the caller removes. The extraction
    /// reports to `progress` (not owned; may be null) entry by entry, and an entry that declares
    /// 64 MiB or more also by its bytes, in a task of 20 steps of its own ("Extracting entry 3 of 5").
    Utils::Expected<void, Error> extractAll(const std::string& targetDirectory, const ExtractionLimits& limits = {},
                                            const EntryFilter& filter = {}, const EntryCheck& check = {},
                                            const EntryLeftOut& leftOut = {}, Progress* progress = nullptr) const;
    /// Why two entries are one too many, naming them: they land on the same path below the
    /// target, their names as text (see the class comment: "\x82" made on MS-DOS and "é" flagged
    /// as UTF-8 are one name) compared as the file system resolves them ("./a" lands on "a",
    /// "a//b" and "a/./b" on "a/b", and a folder "a/b/" on the file "a/b"), and tools disagree on
    /// which one counts. So do two entries that land on one path read as Python's zipfile reads
    /// names, by the flag alone (passing over the system that made them and their Unicode Path
    /// field). Case is kept, as Linux file systems tell "a" from "A", and so is "\", part of a
    /// name there. Empty when every entry lands apart.
    std::string repeatedEntryReason() const;

private:
    Error fail(Error::Code code, std::string message) const;
    bool addFile(const std::string& filePathOnDisk, const std::string& entryName, int algorithm, int level);
    /// Opens an existing archive, its names read from its central directory as the tools find it,
    /// or says why not (see the class comment).
    void openExisting();
    /// Empty when the entry may be extracted, else why not.
    std::string unsafeReason(long long index, const std::string& name) const;
    /// Empty when the entry's local header, read by `headers`, gives the name of the central
    /// directory or cannot be read (libzip says why when the entry is read), else why not.
    std::string otherLocalName(detail::LocalNameReader& headers, std::size_t index) const;
    /// Whether the entry of that name is a folder rather than a file: its name ends in a
    /// separator.
    static bool isFolderEntry(const std::string& name);
    /// The sizes the archive declares for the entry: inflated and in the archive.
    struct DeclaredSizes
    {
        std::optional<std::uint64_t> inflated;
        std::optional<std::uint64_t> compressed;
    };
    DeclaredSizes declaredSizes(long long index) const;

    std::string m_path;
    /// Where a new archive is written before it is saved at the path, and its folder.
    std::unique_ptr<Filesystem::TemporaryDirectory> m_staging;
    std::string m_writtenPath;
    std::string m_openError;
    /// Of an existing archive, its central directory and the names as text, in archive order,
    /// and the index of the first entry of each name.
    std::vector<detail::CentralRecord> m_directory;
    std::vector<std::string> m_names;
    KeyedMap<std::string, std::size_t> m_indexOfName;
    ::zip* m_archive = nullptr;
    bool m_writable = false;
    bool m_addFailed = false;
};
}    // namespace Revududu::Compression::zip
