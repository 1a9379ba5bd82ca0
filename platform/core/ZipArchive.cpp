/*
 * Builds zip archives through libzip and extracts from them within bounds on what may inflate. A
 * writable archive grows in a temporary folder, and close() carries it to its real path unless an
 * addition failed. Reading goes by entry index, which m_names, m_directory and libzip share.
 * Declared sizes are compared with the bounds before an entry is opened, and the bytes that really
 * come out are counted against them again. Extracting everything first plans and checks all
 * entries, then compares their local headers, and only then writes.
 */
#include "platform/core/ZipArchive.h"

#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/core/MemoryBudget.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/TemporaryDirectory.h"

#include <fmt/format.h>
#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace Revududu::Compression::zip
{
namespace
{
constexpr const char* category = "Compression.Zip";

// Closes an opened entry at the end of the scope, on early returns too. `file` is null when the
// entry could not be opened, which callers test before reading. A copy would close the same handle
// twice, so one stays where it is made.
struct EntryFile
{
    zip_file_t* file;
    ~EntryFile()
    {
        if (file)
            zip_fclose(file);
    }
};

enum class ReadOutcome
{
    // libzip reported the end of the entry with the limit not passed; coming out at exactly the
    // limit counts as complete.
    Complete,
    Failed,       ///< decompression failed, or the sink refused the bytes
    OverLimit,    ///< more than the limit came out
};

/// Reads an open entry in chunks, handing each to `sink`, and stops as soon as more than
/// `limit` bytes come out: no more than the limit is ever handed on.
template <class Sink>
ReadOutcome readEntry(zip_file_t* file, std::uint64_t limit, Sink&& sink)
{
    std::array<char, 1 << 16> chunk;
    std::uint64_t total = 0;
    for (;;)
    {
        const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
        if (n < 0)
            return ReadOutcome::Failed;
        if (n == 0)
            return ReadOutcome::Complete;
        // The chunk is counted before it is handed on, so the one that crosses the limit is
        // dropped whole. With a limit of 100000 and two full chunks of 65536 bytes, the second
        // brings the total to 131072 and the sink has seen 65536.
        total += std::uint64_t(n);
        if (total > limit)
            return ReadOutcome::OverLimit;
        if (!sink(chunk.data(), std::size_t(n)))
            return ReadOutcome::Failed;
    }
}

/// A size for a message: whole mebibytes as such, anything else in bytes.
std::string describeSize(std::uint64_t bytes)
{
    // 2097152 gives "2 MiB", 1572864 gives "1572864 bytes", and 0 gives "0 bytes" although it
    // divides evenly.
    constexpr std::uint64_t mebibyte = std::uint64_t(1) << 20;
    return bytes % mebibyte == 0 && bytes > 0 ? std::to_string(bytes / mebibyte) + " MiB"
                                              : std::to_string(bytes) + " bytes";
}

/// An entry of this many bytes or more takes a second or more to inflate and write: it reports
/// its bytes as they come, in a few steps, beside the extraction's count of entries.
constexpr std::uint64_t reportedEntryBytes = std::uint64_t(64) << 20;
constexpr int entrySteps = 20;

/// One bound on the bytes an extraction inflates, as messages name it.
struct Bound
{
    std::uint64_t bytes;
    // Worded to follow "more than", where beyondBound() and pastBound() put it.
    std::string what;
};

/// `ratio` times `bytes`, at most the largest size.
std::uint64_t timesRatio(double ratio, std::uint64_t bytes)
{
    // Compared before the cast, because converting a floating value beyond the integer's range is
    // undefined. A fraction is cut off: 1.5 times 3 bytes gives 4.
    const long double product = static_cast<long double>(ratio) * static_cast<long double>(bytes);
    return product >= static_cast<long double>(std::numeric_limits<std::uint64_t>::max())
               ? std::numeric_limits<std::uint64_t>::max()
               : std::uint64_t(product);
}

/// At most `ratio` times the bytes something takes in the archive, named by `taking`.
Bound ratioBound(double ratio, std::uint64_t compressed, const std::string& taking)
{
    return {timesRatio(ratio, compressed),
            fmt::format("{:g} times the {} {}", ratio, describeSize(compressed), taking)};
}

/// What all entries of one extraction may inflate to together.
Bound totalBound(const ExtractionLimits& limits)
{
    // A total set by the caller replaces the memory figure altogether, even when it is the larger
    // of the two; memory is asked about only when none is set.
    if (limits.totalBytes)
        return {*limits.totalBytes, "the " + describeSize(*limits.totalBytes) + " allowed"};
    // The figure comes as a double, so it is compared with the largest size first: a cast of
    // something larger would be undefined.
    const double availableBytes = MemoryBudget::availableBytes();
    const std::uint64_t available = availableBytes < double(std::numeric_limits<std::uint64_t>::max())
                                        ? std::uint64_t(availableBytes)
                                        : std::numeric_limits<std::uint64_t>::max();
    return {available, "the " + describeSize(available) + " of memory available"};
}

/// The tightest of the bounds given, with what is left of each after `used` bytes.
std::pair<std::uint64_t, const Bound*> tightest(std::initializer_list<std::pair<const Bound*, std::uint64_t>> bounds)
{
    // Null bounds are passed over, and a bound already used up leaves 0 instead of wrapping
    // around. Given 1000 bytes with 0 used and 5000 with 4500 used, the result is 500 and the
    // second bound. On a tie the one listed first stays. The pointer leads to the caller's own
    // Bound, which must outlive it; it is null only when no bound was given.
    std::pair<std::uint64_t, const Bound*> result{std::numeric_limits<std::uint64_t>::max(), nullptr};
    for (const auto& [bound, used] : bounds)
        if (bound)
        {
            const std::uint64_t left = bound->bytes > used ? bound->bytes - used : 0;
            if (!result.second || left < result.first)
                result = {left, bound};
        }
    return result;
}

/// Why declared sizes are refused, after "it inflates" or "its entries inflate".
std::string beyondBound(std::uint64_t declared, const Bound& bound)
{
    return " to " + describeSize(declared) + ", more than " + bound.what;
}

/// Why inflating stopped, after the same words: past the bound, although the archive declared
/// less.
std::string pastBound(const Bound& bound, std::optional<std::uint64_t> declared)
{
    // `declared` may be empty, as an archive need not state a size; the message then ends after
    // the bound.
    return " to more than " + bound.what +
           (declared ? ", although the archive declares " + describeSize(*declared) : std::string());
}

/// Why an entry of the archive does not inflate, as libzip says it, but for a compression method
/// it lacks, which is named as unzip and zipfile name it; `file` is the entry opened, if it was.
std::string readFailure(::zip* archive, zip_file_t* file, const detail::CentralRecord& record)
{
    // An opened entry carries its own error, so the archive is asked only when opening failed. The
    // result is a copy of libzip's text, which must be taken while the handle is still open.
    if (file)
        return zip_file_strerror(file);
    if (zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_COMPNOTSUPP)
        return "it is " + detail::lackedMethod(record.method);
    return zip_strerror(archive);
}

/// Makes the folder of an entry, with those above it that are missing; why the entry cannot be
/// extracted when it cannot, the name too long for the file system named by its length.
std::string folderFailure(const Filesystem::Path& folder)
{
    // Success is judged by whether the folder is there afterwards, not by the error code. A call
    // that reports no error and still leaves no folder is put down to a file in its place.
    std::error_code error;
    std::filesystem::create_directories(folder.string(), error);
    if (folder.isDirectory())
        return {};
    if (error != std::errc::filename_too_long)
        return "its folder cannot be made: " + (error ? error.message() : "a file takes its place");
    std::filesystem::path existing(folder.string());
    // The longest single name decides between the two messages below: one name over the file
    // system's limit, or a path too long as a whole.
    std::size_t longest = 0;
    for (const std::filesystem::path& name : existing)
        longest = std::max(longest, name.native().size());
    // pathconf() needs something that exists, so this climbs to the nearest folder that does. For
    // a relative a/b/c of which nothing exists it passes a/b and a and ends empty, which stands
    // for the working directory.
    while (!existing.empty() && !std::filesystem::exists(existing, error))
        existing = existing.parent_path();
    const long nameMax = ::pathconf(existing.empty() ? "." : existing.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && longest > std::size_t(nameMax))
        return fmt::format("a folder name in it has {} bytes, more than the {} the file system takes", longest,
                           nameMax);
    return fmt::format("the path of its folder has {} bytes, more than the file system takes", folder.string().size());
}

/// `a` + `b`, at most the largest size.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b)
{
    // The room left above `a` is compared with `b`, so the test itself cannot overflow. With `a` 5
    // below the largest size and `b` 10, the result is the largest size.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
}    // namespace

// Picks between the two bounds that extractAll() holds the sum of all entries to, with the words
// that name the chosen one. On a tie the total is given.
std::pair<std::uint64_t, std::string> totalExtractionBound(const ExtractionLimits& limits, std::uint64_t archiveBytes)
{
    Bound total = totalBound(limits);
    Bound archive = ratioBound(limits.compressionRatio, archiveBytes, "of the archive");
    Bound& tighter = archive.bytes < total.bytes ? archive : total;
    return {tighter.bytes, std::move(tighter.what)};
}

// Failing to open throws nothing from here: a new archive that cannot be opened leaves m_archive
// null and the reason in m_openError, and add() and close() then return false.
ZipArchive::ZipArchive(std::string path, int existingArchivePolicy)
    : m_path(std::move(path))
    , m_writable(existingArchivePolicy == CreateOrOverwrite)
{
    if (!m_writable)
    {
        openExisting();
        return;
    }
    // libzip writes a new archive to a temporary file of its own, named by lengthening the name
    // it opens, which the longest names the file system takes cannot bear, and then renames it
    // over that name: that goes on in a folder of the process's own, from which the archive is
    // saved as every file is.
    m_staging = std::make_unique<Filesystem::TemporaryDirectory>();
    if (!m_staging->isValid())
    {
        // Taken before the message is put together, since building strings may change errno.
        m_openError = std::strerror(errno);
        fail(Error::NotOpen, "Cannot create zip archive " + m_path + ": " + m_openError);
        return;
    }
    m_writtenPath = (m_staging->path() / "archive.zip").string();
    int error = 0;
    m_archive = zip_open(m_writtenPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_archive)
    {
        // With no archive returned there is no object to ask for its error, only the code, which a
        // zip_error_t turns into text. That text belongs to `details`, so it is copied before
        // zip_error_fini().
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        m_openError = zip_error_strerror(&details);
        fail(Error::NotOpen, "Cannot open zip archive " + m_path + ": " + m_openError);
        zip_error_fini(&details);
    }
}

ZipArchive::~ZipArchive()
{
    // An archive still open for writing is written here, and a failure then shows in the log
    // alone. A caller that needs the outcome calls close() itself first.
    close();
}

// Logs and hands back the error in one step: the extractions return it as their result, while the
// methods that return bool drop it and rely on the log.
Error ZipArchive::fail(Error::Code code, std::string message) const
{
    Log::log(Log::Error, category, message);
    return Error{code, std::move(message)};
}

bool ZipArchive::add(const std::string& filePathOnDisk, const std::string& entryName, int algorithm, int level)
{
    if (!m_archive || !m_writable)
    {
        fail(Error::NotOpen, "Cannot add " + filePathOnDisk + " to zip archive " + m_path + ": not open for writing");
        return false;
    }
    const Filesystem::Path source(filePathOnDisk);
    if (!source.isDirectory())
        return addFile(filePathOnDisk, entryName, algorithm, level);
    bool added = true;
    // add() stands left of `&&`, so the remaining entries are still tried after one has failed. A
    // folder added as "data" that holds a.txt and sub/b.txt yields data/a.txt and data/sub/b.txt;
    // an empty folder adds nothing and counts as added.
    for (const Filesystem::Path& entry : Filesystem::Directory(source).scan())
        added = add(entry.string(), entryName + "/" + entry.filename(), algorithm, level) && added;
    return added;
}

bool ZipArchive::addFile(const std::string& filePathOnDisk, const std::string& entryName, int algorithm, int level)
{
    if (!Filesystem::Path(filePathOnDisk).isFile())
    {
        // Remembered beyond the return value: close() then discards the whole archive, even if the
        // caller ignored the false.
        m_addFailed = true;
        fail(Error::WriteFailed, "Cannot add " + filePathOnDisk + " to zip archive " + m_path + ": not a readable file");
        return false;
    }
    // This names the file from offset 0 to its end without reading its content, which libzip does
    // in zip_close(). The file therefore has to stay in place and unchanged until close().
    zip_source_t* source = zip_source_file(m_archive, filePathOnDisk.c_str(), 0, -1);
    // ZIP_FL_OVERWRITE makes a second file added under the same name replace the first instead of
    // failing.
    const zip_int64_t index =
        source ? zip_file_add(m_archive, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0)
    {
        // libzip takes over the source when the entry is added; after a failure it still belongs
        // to this method and would leak.
        if (source)
            zip_source_free(source);
        m_addFailed = true;
        fail(Error::WriteFailed, "Cannot add " + filePathOnDisk + " to zip archive " + m_path + " as " + entryName + ": " +
                                     zip_strerror(m_archive));
        return false;
    }
    // Whatever is not Store is deflated. The level goes to libzip as given, where 0 means its
    // default.
    const zip_int32_t method = algorithm == Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(m_archive, zip_uint64_t(index), method, zip_uint32_t(level)) != 0)
    {
        m_addFailed = true;
        fail(Error::WriteFailed, "Cannot set the compression of " + entryName + " in zip archive " + m_path);
        return false;
    }
    return true;
}

// Returns false when nothing is open, which includes a second call, so the destructor may run it
// after the caller has.
bool ZipArchive::close()
{
    if (!m_archive)
        return false;
    if (!m_writable)
    {
        // An archive opened for reading has nothing to write, so it is dropped without touching
        // its file.
        zip_discard(m_archive);
        m_archive = nullptr;
        return true;
    }
    // The one way out for an archive that cannot be written: the handle is freed, the staging
    // folder goes, and m_path is left as it was. The message is a finished string before the
    // handle is freed, so it may quote zip_strerror() of that handle.
    const auto discard = [this](const std::string& message) {
        zip_discard(m_archive);
        m_archive = nullptr;
        m_staging.reset();
        fail(Error::WriteFailed, message);
        return false;
    };
    if (m_addFailed)
        return discard("Zip archive " + m_path + " not written: a file could not be added");
    // A failed zip_close() leaves the archive allocated, which is why it is still discarded; a
    // successful one has freed it, and the pointer must be cleared without another call on it.
    if (zip_close(m_archive) != 0)
        return discard("Cannot write zip archive " + m_path + ": " + zip_strerror(m_archive));
    m_archive = nullptr;
    // libzip writes no file for an archive without entries, and takes away the one it opened.
    std::string failure;
    if (!Filesystem::Path(m_writtenPath).exists())
    {
        // The empty result is carried over to m_path: an older archive there is removed. If none
        // was there, remove() sets no error and closing succeeds.
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        failure = ec ? ec.message() : "";
    }
    else if (!Filesystem::replaceFileContent(m_path, [this](std::ostream& out) {
                 // Inserting a stream buffer sets the fail state when no character could be taken
                 // from it, so a staged file that cannot be opened fails the replacement rather
                 // than leaving an empty archive.
                 std::ifstream written(m_writtenPath, std::ios::binary);
                 return bool(out << written.rdbuf());
             }))
        failure = Filesystem::replacementFailure();
    // Dropped only now, as the copy above reads from this folder.
    m_staging.reset();
    if (failure.empty())
        return true;
    fail(Error::WriteFailed, "Cannot write zip archive " + m_path + ": " + failure);
    return false;
}

std::vector<std::string> ZipArchive::entryNames() const
{
    return m_names;
}

// A size that libzip does not mark as valid stays empty, and callers then go without the check
// based on it. Both numbers are the archive's own claims, so the bytes that come out are counted
// as well.
ZipArchive::DeclaredSizes ZipArchive::declaredSizes(long long index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        return {};
    DeclaredSizes sizes;
    if (stat.valid & ZIP_STAT_SIZE)
        sizes.inflated = std::uint64_t(stat.size);
    if (stat.valid & ZIP_STAT_COMP_SIZE)
        sizes.compressed = std::uint64_t(stat.comp_size);
    return sizes;
}

Utils::Expected<ByteBuffer, Error> ZipArchive::extractSingle(const std::string& entryName,
                                                             const ExtractionLimits& limits) const
{
    if (!m_archive)
        return fail(Error::NotOpen, "Cannot read " + entryName + ": zip archive " + m_path + " is not open");
    const auto named = m_indexOfName.find(entryName);
    if (named == m_indexOfName.end())
        return fail(Error::EntryNotFound, "No entry " + entryName + " in zip archive " + m_path);
    const auto index = static_cast<long long>(named->second);
    const std::string refusal = "Refusing to read entry \"" + entryName + "\" of zip archive " + m_path + ": it inflates";
    const DeclaredSizes declared = declaredSizes(index);
    // Without a compressed size there is nothing to multiply, and the total bound alone applies.
    const std::optional<Bound> entryBound =
        declared.compressed ? std::optional(ratioBound(limits.compressionRatio, *declared.compressed,
                                                       "it takes in the archive"))
                            : std::nullopt;
    const Bound total = totalBound(limits);
    // Nothing has been inflated yet, hence 0 used of both. The total is present in any case, so
    // `bound` is not null in the messages below.
    const auto [budget, bound] = tightest({{entryBound ? &*entryBound : nullptr, 0}, {&total, 0}});
    // An entry that declares too much is refused without being opened. One that declares less, or
    // nothing, is still held to the budget while it is read.
    if (declared.inflated && *declared.inflated > budget)
        return fail(Error::TooLarge, refusal + beyondBound(*declared.inflated, *bound));
    EntryFile entry{zip_fopen_index(m_archive, zip_uint64_t(index), 0)};
    ByteBuffer bytes;
    // The bytes gather in memory and are returned only after a complete read; on the error paths
    // below the partial buffer is dropped.
    const ReadOutcome read = entry.file ? readEntry(entry.file, budget,
                                                    [&](const char* data, std::size_t n) {
                                                        bytes.insert(bytes.end(), data, data + n);
                                                        return true;
                                                    })
                                        : ReadOutcome::Failed;
    if (read == ReadOutcome::OverLimit)
        return fail(Error::TooLarge, refusal + pastBound(*bound, declared.inflated));
    if (read == ReadOutcome::Failed)
        return fail(Error::ReadFailed, "Cannot read entry " + entryName + " of zip archive " + m_path + ": " +
                                           readFailure(m_archive, entry.file, m_directory[std::size_t(index)]));
    return bytes;
}

Utils::Expected<void, Error> ZipArchive::extractAll(const std::string& targetDirectory,
                                                   const ExtractionLimits& limits, const EntryFilter& filter,
                                                   const EntryCheck& check, const EntryLeftOut& leftOut,
                                                   Progress* progress) const
{
    if (!m_archive)
        return fail(Error::NotOpen, "Cannot extract zip archive " + m_path + ": it is not open");
    if (const std::string repeated = repeatedEntryReason(); !repeated.empty())
        return fail(Error::RepeatedEntry, "Refusing to extract zip archive " + m_path + ": " + repeated);
    const auto entryRefusal = [&](const std::string& name, const std::string& why) {
        return "Refusing to extract entry \"" + name + "\" of zip archive " + m_path + ": " + why;
    };
    const auto cannotExtract = [&](const std::string& name, const std::string& why) {
        return "Cannot extract entry \"" + name + "\" of zip archive " + m_path + ": " + why;
    };
    const std::string totalRefusal = "Refusing to extract zip archive " + m_path + ": its entries inflate";
    // When the archive's size cannot be read, the bound by its ratio is left out and the others
    // still hold.
    std::error_code sizeError;
    const std::uintmax_t archiveBytes = std::filesystem::file_size(m_path, sizeError);
    const Bound total = totalBound(limits);
    const std::optional<Bound> archiveBound =
        sizeError ? std::nullopt
                  : std::optional(ratioBound(limits.compressionRatio, std::uint64_t(archiveBytes), "of the archive"));
    // One per entry, in the archive's order: the position in `plan` is also the index into
    // m_directory and the one libzip opens the entry by.
    struct Planned
    {
        std::string name;
        /// Left out whole: neither its file nor its folders are made.
        bool skipped = false;
        // False for a folder entry and for one the filter turns down. Unlike a skipped entry, such
        // a one still has its folders made.
        bool written = false;
        // Empty when the archive gives no compressed size for the entry.
        std::optional<Bound> bound;
        std::optional<std::uint64_t> declared;
    };
    std::vector<Planned> plan;
    std::uint64_t declaredTotal = 0;
    // The first pass works on names and declared sizes alone, so a refusal here leaves the target
    // directory untouched. Names are checked even for entries the filter turns down, while sizes
    // count only for those to be written.
    for (std::size_t i = 0; i < m_names.size(); ++i)
    {
        Planned entry;
        entry.name = m_names[i];
        // Named as C tools see it, which end it there; a Unicode Path field does not hide stored
        // bytes past a NUL from the tools that pass over it.
        const detail::CentralRecord& record = m_directory[i];
        // A name made of "a.txt", a NUL and ".exe" is refused, and the message shows it as
        // "a.txt".
        for (const std::string& reading : {entry.name, detail::storedNameText(record.name, record.madeBy)})
            if (const std::size_t nul = reading.find('\0'); nul != std::string::npos)
                return fail(Error::UnsafeEntry, entryRefusal(reading.substr(0, nul),
                                                             "its name goes on past a NUL byte, where tools end it"));
        if (const std::string reason = unsafeReason(i, entry.name); !reason.empty())
            return fail(Error::UnsafeEntry, entryRefusal(entry.name, reason));
        entry.written = !isFolderEntry(entry.name) && (!filter || filter(entry.name));
        if (entry.written)
        {
            const DeclaredSizes declared = declaredSizes(i);
            entry.declared = declared.inflated;
            if (declared.compressed)
                entry.bound = ratioBound(limits.compressionRatio, *declared.compressed, "it takes in the archive");
            if (declared.inflated)
            {
                if (entry.bound && *declared.inflated > entry.bound->bytes)
                    return fail(Error::TooLarge,
                                entryRefusal(entry.name, "it inflates" + beyondBound(*declared.inflated, *entry.bound)));
                // Saturated because a plain sum could wrap: two entries declaring 2^63 bytes would
                // add up to 0 and pass both bounds.
                declaredTotal = saturatingSum(declaredTotal, *declared.inflated);
                for (const Bound* bound : {&total, archiveBound ? &*archiveBound : nullptr})
                    if (bound && declaredTotal > bound->bytes)
                        return fail(Error::TooLarge, totalRefusal + beyondBound(declaredTotal, *bound));
            }
        }
        plan.push_back(std::move(entry));
    }
    // Then the local headers, a read each, before anything is written.
    std::ifstream file(m_path, std::ios::binary);
    detail::LocalNameReader headers(file);
    // An entry whose local header disagrees is skipped only if `leftOut` is given and returns
    // true; otherwise the extraction ends before the target directory is made.
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (const std::string reason = otherLocalName(headers, i); !reason.empty())
        {
            if (!leftOut || !leftOut(plan[i].name, reason, Error::InconsistentEntry))
                return fail(Error::InconsistentEntry, entryRefusal(plan[i].name, reason));
            plan[i].skipped = true;
        }
    const Filesystem::Path root(targetDirectory);
    if (!Filesystem::createDirectories(root))
        return fail(Error::WriteFailed, "Cannot create " + targetDirectory + " to extract zip archive " + m_path);
    // Bytes handed to the output so far, over all entries. Those of an entry later left out stay
    // counted, as the bounds limit how much is inflated and not how much remains.
    std::uint64_t written = 0;
    ProgressCounter extracting(progress, plan.size(), "Extracting " + m_path);
    for (std::size_t i = 0; i < plan.size(); ++i)
    {
        extracting.setDone(i);
        const Planned& planned = plan[i];
        if (planned.skipped)
            continue;
        const Filesystem::Path target = root / Filesystem::Path(planned.name);
        const Filesystem::Path folder = isFolderEntry(planned.name) ? target : target.parentPath();
        if (const std::string failure = folder.empty() ? std::string() : folderFailure(folder); !failure.empty())
            return fail(Error::WriteFailed, cannotExtract(planned.name, failure));
        if (isFolderEntry(planned.name))
            continue;
        if (!planned.written)
            continue;
        // A failed open is not reported at once: it becomes a failed read below, so `leftOut` is
        // asked about it like any unreadable entry, and the empty target file is removed if it
        // agrees.
        EntryFile entry{zip_fopen_index(m_archive, zip_uint64_t(i), 0)};
        std::ofstream out(target.string(), std::ios::binary | std::ios::trunc);
        if (!out)
            return fail(Error::WriteFailed, "Cannot write " + target.string() + ": " + std::strerror(errno));
        // The declared sizes passed; these bounds hold also when they lied.
        const auto [budget, bound] = tightest({{planned.bound ? &*planned.bound : nullptr, 0},
                                               {&total, written},
                                               {archiveBound ? &*archiveBound : nullptr, written}});
        // A checked entry was judged by the size it declares, and may not grow past it.
        const bool checked = check && planned.declared;
        // Strictly below: if the declared size equals the budget, running over it is blamed on the
        // bound and not on the declaration. With 300 declared and a budget of 1000, reading stops
        // as soon as more than 300 bytes come out.
        const bool heldToDeclared = checked && *planned.declared < budget;
        // Named by its place: an entry's name is the archive's text, not for a terminal.
        std::optional<ProgressCounter> entryBytes;
        if (planned.declared && *planned.declared >= reportedEntryBytes)
            entryBytes.emplace(progress, *planned.declared, fmt::format("Extracting entry {} of {}", i + 1, plan.size()),
                               entrySteps);
        std::string refusal;
        // The check sees the first chunk alone, at most 65536 bytes, before any of it is written.
        // An entry that inflates to nothing never reaches the sink and so is not checked. The view
        // covers the reading buffer, which the next chunk overwrites.
        bool first = true;
        const ReadOutcome read = entry.file ? readEntry(entry.file, heldToDeclared ? *planned.declared : budget,
                                                        [&](const char* data, std::size_t n) {
                                                            if (checked && std::exchange(first, false))
                                                            {
                                                                refusal = check(
                                                                    planned.name,
                                                                    ByteBufferView(
                                                                        reinterpret_cast<const std::uint8_t*>(data), n),
                                                                    *planned.declared);
                                                                if (!refusal.empty())
                                                                    return false;
                                                            }
                                                            out.write(data, std::streamsize(n));
                                                            written += n;
                                                            if (entryBytes)
                                                                entryBytes->add(n);
                                                            // A write that fails ends the reading as Failed, the
                                                            // same outcome as bad data; the state of `out` tells
                                                            // them apart further down.
                                                            return bool(out);
                                                        })
                                            : ReadOutcome::Failed;
        // True when the caller agrees to go on without the entry; its file is then closed and
        // removed. On false the extraction has to end with an error.
        const auto leftOutFor = [&](const std::string& why, Error::Code kind) {
            if (!leftOut || !leftOut(planned.name, why, kind))
                return false;
            out.close();
            std::error_code ignored;
            std::filesystem::remove(target.string(), ignored);
            return true;
        };
        // Past its own bounds an entry is damaged alone; past the extraction's, the archive is.
        std::string entryFault;
        Error::Code faultKind = Error::TooLarge;
        // The refusal comes first because a refused entry also ends as a failed read and would
        // otherwise be reported as damage. Further on, comparing `bound` by address tells whether
        // the entry's own bound or a shared one was the tightest.
        if (!refusal.empty())
        {
            entryFault = refusal;
            faultKind = Error::Refused;
        }
        else if (read == ReadOutcome::OverLimit && heldToDeclared)
            entryFault = "it inflates to more than the " + describeSize(*planned.declared) + " the archive declares";
        else if (read == ReadOutcome::OverLimit && planned.bound && bound == &*planned.bound)
            entryFault = "it inflates" + pastBound(*bound, planned.declared);
        if (!entryFault.empty())
        {
            if (leftOutFor(entryFault, faultKind))
                continue;
            return fail(faultKind, entryRefusal(planned.name, entryFault));
        }
        // What is left here ran past a bound shared by all entries. `leftOut` is not asked, since
        // leaving one entry out gives none of the spent bytes back.
        if (read == ReadOutcome::OverLimit)
            return fail(Error::TooLarge, totalRefusal + pastBound(*bound, declaredTotal));
        if (read != ReadOutcome::Failed)
            continue;
        // Tested before libzip's error is read: if the output failed, the entry itself may be
        // intact. This ends the extraction without asking `leftOut`, which is for faults of an
        // entry and not of the disk.
        if (!out)
            return fail(Error::WriteFailed, cannotExtract(planned.name, std::strerror(errno)));
        const std::string why = readFailure(m_archive, entry.file, m_directory[i]);
        if (!leftOutFor(why, Error::ReadFailed))
            return fail(Error::ReadFailed, cannotExtract(planned.name, why));
    }
    extracting.setDone(plan.size());
    return {};
}
}    // namespace Revududu::Compression::zip
