// Where an archive ends and its central directory lies, as unzip and Python's zipfile find them:
// crafted archives, each opened as zipfile reads it or refused saying why.
#include "platform/core/String.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ZipfileReader.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace Revududu;
using namespace Revududu::Compression::zip;
using SampleData::RawEntry;

namespace
{
struct ZipEndRecordsTest : ::testing::Test
{
    void SetUp() override
    {
        RIVIZED_REQUIRE_TOOL(std::string(Testing::systemPython) + " -c 'import zipfile'", "Python's zipfile");
        ASSERT_TRUE(zipfile.isRunning());
    }

    Filesystem::TemporaryDirectory work;
    std::string archive = (work.path() / "ends.zip").string();

    void write(const std::string& bytes) const { std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes; }
    std::string bytes() const
    {
        std::ifstream in(archive, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    /// The names Python's zipfile lists, a line each, or "refused".
    std::string zipfileNames()
    {
        std::string why;
        const auto entries = zipfile.read(archive, why, false);
        if (!entries)
            return "refused\n";
        std::string names;
        for (const Testing::ListedEntry& entry : *entries)
            names += entry.name + "\n";
        return names;
    }

    Testing::ZipfileReader zipfile;
};

const std::vector<RawEntry> collection = {{"metadata.json", "{}"}, {"S0/metadata.json", "{}"}};
const std::vector<RawEntry> evil = {{"metadata.json", "{}"}, {"EVIL/metadata.json", "{}"}};

/// An archive of the entries whose end record is given by `end`, from the central directory's
/// bytes and offset.
std::string archiveEndingWith(const std::vector<RawEntry>& entries,
                              const std::function<std::string(const std::string&, std::uint32_t)>& end)
{
    const SampleData::StoredArchiveParts parts = SampleData::storedArchiveParts(entries);
    const std::string directory = String::join(parts.records, "");
    return parts.entries + directory + end(directory, std::uint32_t(parts.entries.size()));
}

/// The entries of `first` and `second`, and their central directories, back to back: what each
/// directory lists lies where its records say.
struct TwoDirectories
{
    std::string entries;
    std::string first;
    std::string second;
};
TwoDirectories twoDirectories(const std::vector<RawEntry>& first, const std::vector<RawEntry>& second)
{
    std::vector<RawEntry> all = first;
    all.insert(all.end(), second.begin(), second.end());
    const SampleData::StoredArchiveParts parts = SampleData::storedArchiveParts(all);
    const auto middle = parts.records.begin() + long(first.size());
    return {parts.entries, String::join({parts.records.begin(), middle}, ""),
            String::join({middle, parts.records.end()}, "")};
}
}    // namespace

// An archive ends where unzip and Python's zipfile find its end, at the last end record: one in
// which they could read different archives is refused saying why, as is one that libzip cannot
// read, naming what a user can mend. What no tool takes for an end record is none: the
// signature that an end record's own numbers spell (19,280 entries in a directory of a size
// ending in 0x0605, a directory at byte 0x06054B50), or that an entry holds.
TEST_F(ZipEndRecordsTest, AnArchiveEndsWhereTheToolsFindItsEnd)
{
    const std::string inner = (work.path() / "inner.zip").string();
    ASSERT_TRUE(SampleData::makeStoredArchive(inner, evil));
    const std::string innerBytes = [&inner] {
        std::ifstream in(inner, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const std::string refusal = "Zip archive inconsistent: ";
    const std::string eitherEnd = refusal + "more than one end record could be meant: one lies in the comment of "
                                            "another, and readers take either";
    const std::string eitherDirectory =
        refusal + "more than one central directory could be meant, and readers take different ones";
    // A last entry, after those given, that holds `held` (of the archive's records, where its
    // directory lies and where the entry's content lies), which ends in an end record whose
    // comment runs to the end of the file, as an end record's does.
    using Held = std::function<std::string(const std::vector<std::string>&, std::uint32_t, std::uint32_t)>;
    const auto endRecordInTheLastEntry = [](const std::vector<RawEntry>& entries, const Held& held) {
        std::vector<RawEntry> all = entries;
        all.push_back({"note.bin", std::string(held({}, 0, 0).size(), '\0')});
        const SampleData::StoredArchiveParts parts = SampleData::storedArchiveParts(all);
        const auto directoryAt = std::uint32_t(parts.entries.size());
        const auto tail = std::uint32_t(String::join(parts.records, "").size() + 22);
        std::string content = held(parts.records, directoryAt, directoryAt - std::uint32_t(all.back().content.size()));
        content.replace(content.size() - 2, 2, std::string{char(tail & 0xff), char(tail >> 8)});
        all.back().content = content;
        return all;
    };
    const std::string names = "metadata.json\nS0/metadata.json\n";
    const std::string zip64Elsewhere = refusal + "its Zip64 end-record locator points elsewhere than right before "
                                                 "itself, where Python's zipfile reads the Zip64 end record";
    // The collection, written by Python's zipfile after `prefix` with Zip64 end records.
    const auto writeByPython = [&](const std::string& prefix) {
        write(prefix);
        const Testing::ToolRun run = Testing::runTool(
            std::string(Testing::systemPython) + " -c " + Testing::shellQuoted(R"(import sys, zipfile
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile(sys.argv[1], 'a') as z:
    for name in ('metadata.json', 'S0/metadata.json'):
        with z.open(name, 'w', force_zip64=True) as f:
            f.write(b'{}')
)") + " " + Testing::shellQuoted(archive));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_NE(bytes().find(std::string("PK\6\6", 4)), std::string::npos);
    };
    struct Case
    {
        const char* what;
        std::function<void()> write;
        std::string zipfileReads;    // the names, a line each, or "refused"
        std::string refusal;         // empty: it opens with the names zipfile reads
    };
    const Case cases[] = {
        {"plain", [&] { SampleData::makeStoredArchive(archive, collection); }, names, ""},
        {"with a comment", [&] { SampleData::makeStoredArchive(archive, collection, "made by hand, PK"); }, names,
         ""},
        {"holding an archive stored as its last entry",
         [&] { SampleData::makeStoredArchive(archive, {collection[0], {"inner.zip", innerBytes}}); },
         "metadata.json\ninner.zip\n", ""},
        // Its comment runs to the end of the file, as an end record's does, but it places no
        // directory, the archive's own, or one after it, which no reader reads.
        {"with an entry holding an end record of nothing",
         [&] {
             SampleData::makeStoredArchive(archive, endRecordInTheLastEntry(collection, [](const auto&, auto, auto) {
                                               return SampleData::endRecord(0, 0, 0);
                                           }));
         },
         names + "note.bin\n", ""},
        // libzip weighs the two records by the entries' local headers, which it reads then.
        {"with an entry named with ESC, and an entry holding an end record of nothing",
         [&] {
             const RawEntry escaped{.name = "S\x1b[0m/a", .utf8Flag = true};
             SampleData::makeStoredArchive(archive,
                                           endRecordInTheLastEntry({collection[0], escaped}, [](const auto&, auto, auto) {
                                               return SampleData::endRecord(0, 0, 0);
                                           }));
         },
         "metadata.json\nS\x1b[0m/a\nnote.bin\n", ""},
        {"with an entry holding an end record of the archive's directory",
         [&] {
             SampleData::makeStoredArchive(
                 archive, endRecordInTheLastEntry(collection, [](const std::vector<std::string>& records,
                                                                 std::uint32_t directoryAt, auto) {
                     return SampleData::endRecord(3, std::uint32_t(String::join(records, "").size()), directoryAt);
                 }));
         },
         names + "note.bin\n", ""},
        {"with an entry holding an end record of a directory after it",
         [&] {
             SampleData::makeStoredArchive(
                 archive, endRecordInTheLastEntry(collection, [](const std::vector<std::string>& records,
                                                                 std::uint32_t directoryAt, auto) {
                     return SampleData::endRecord(1, records.empty() ? 0 : std::uint32_t(records[0].size()),
                                                  directoryAt);
                 }));
         },
         names + "note.bin\n", ""},
        {"with an entry holding a directory of other entries and its end record",
         [&] {
             const std::string other = String::join(SampleData::storedArchiveParts(evil).records, "");
             SampleData::makeStoredArchive(
                 archive, endRecordInTheLastEntry(collection, [&other](const auto&, auto, std::uint32_t contentAt) {
                     return other + SampleData::endRecord(2, std::uint32_t(other.size()), contentAt);
                 }));
         },
         names + "note.bin\n", eitherEnd},
        {"two central directories, the second in the comment of the first one's end record",
         [&] { SampleData::makeArchiveEndingTwice(archive, collection, evil); }, "metadata.json\nEVIL/metadata.json\n",
         eitherEnd},
        {"an end record of no entries in the comment",
         [&] { SampleData::makeStoredArchive(archive, collection, SampleData::endRecord(0, 0, 0)); }, "", eitherEnd},
        // libzip takes the directory whose entries reach furthest into the file.
        {"an earlier end record, of a directory of more entries",
         [&] {
             const SampleData::StoredArchiveParts parts = SampleData::storedArchiveParts(evil);
             const std::string both = parts.records[0] + parts.records[1];
             const auto at = std::uint32_t(parts.entries.size());
             write(parts.entries + both + SampleData::endRecord(2, std::uint32_t(both.size()), at) + parts.records[0] +
                   SampleData::endRecord(1, std::uint32_t(parts.records[0].size()),
                                         at + std::uint32_t(both.size()) + 22));
         },
         "metadata.json\n", eitherDirectory},
        {"an end-record signature in the comment",
         [&] { SampleData::makeStoredArchive(archive, collection, "see PK\5\6 here"); }, "refused\n",
         refusal + "its comment holds an end-record signature, which tools take for the end of the archive"},
        {"a comment of 65535 bytes and a byte after it",
         [&] {
             SampleData::makeStoredArchive(archive, collection, std::string(65535, 'c'));
             write(bytes() + "z");
         },
         names, ""},
        {"a comment of 65535 bytes and two bytes after it",
         [&] {
             SampleData::makeStoredArchive(archive, collection, std::string(65535, 'c'));
             write(bytes() + "zz");
         },
         "refused\n",
         refusal + "65537 bytes follow its end record, more than the 65536 within which Python's zipfile looks for it"},
        // unzip passes over a signature with less than a record after it, and so does zipfile
        // when the last 22 bytes are an end record without a comment.
        {"a directory at byte 0x06054B50, its offset spelling the signature",
         [&] {
             const SampleData::StoredArchiveParts parts = SampleData::storedArchiveParts({{"big.bin", ""}});
             constexpr std::uint32_t offset = 0x06054b50;
             std::ofstream out(archive, std::ios::binary | std::ios::trunc);
             out << parts.entries;
             // A hole, which takes no room on disk.
             out.seekp(offset);
             out << parts.records[0] << SampleData::endRecord(1, std::uint32_t(parts.records[0].size()), offset);
         },
         "big.bin\n", ""},
        {"an end record whose numbers spell the signature, and a comment",
         [&] {
             write(archiveEndingWith(collection, [](const std::string&, std::uint32_t offset) {
                 return SampleData::endRecord(0x4b50, 0x0605, offset, "a comment");
             }));
         },
         "refused\n",
         refusal + "the numbers in its end record spell an end-record signature, which Python's zipfile takes for "
                   "the end of the archive as bytes follow the record"},
        // unzip follows the locator, zipfile reads the Zip64 end record right before it.
        {"two Zip64 end records, the locator's placing one directory and the one before it another",
         [&] {
             const TwoDirectories parts = twoDirectories(collection, evil);
             const std::uint64_t firstAt = parts.entries.size();
             const std::uint64_t zip64At = firstAt + parts.first.size();
             const std::uint64_t secondAt = zip64At + 56;
             write(parts.entries + parts.first + SampleData::zip64EndRecord(2, parts.first.size(), firstAt) +
                   parts.second + SampleData::zip64EndRecord(2, parts.second.size(), secondAt) +
                   SampleData::zip64Locator(zip64At) + SampleData::endRecord(0xffff, 0xffffffff, 0xffffffff));
         },
         "metadata.json\nEVIL/metadata.json\n", zip64Elsewhere},
        // Both place the same directory, but zipfile reads it as far before the end record as the
        // record right before the locator says it lies: the second one.
        {"two Zip64 end records placing one directory, the locator pointing at the first",
         [&] {
             const TwoDirectories parts =
                 twoDirectories(collection, {{"metadata.json", "{}"}, {"EV/metadata.json", "{}"}});
             const std::uint64_t firstAt = parts.entries.size();
             const std::string zip64 = SampleData::zip64EndRecord(2, parts.first.size(), firstAt);
             write(parts.entries + parts.first + zip64 + parts.second + zip64 +
                   SampleData::zip64Locator(firstAt + parts.first.size()) +
                   SampleData::endRecord(2, std::uint32_t(parts.first.size()), std::uint32_t(firstAt)));
         },
         "metadata.json\nEV/metadata.json\n", zip64Elsewhere},
        // zipfile finds no Zip64 end record right before the locator, and reads the directory as
        // far on as the bytes between it and the end record.
        {"10 bytes between the Zip64 end record and its locator",
         [&] {
             write(archiveEndingWith(collection, [](const std::string& directory, std::uint32_t offset) {
                 return SampleData::zip64EndRecord(2, directory.size(), offset) + std::string(10, 'x') +
                        SampleData::zip64Locator(offset + directory.size()) +
                        SampleData::endRecord(2, std::uint32_t(directory.size()), offset);
             }));
         },
         "refused\n", zip64Elsewhere},
        // What Python writes when the count, offset or size of its directory needs Zip64 (its
        // threshold lowered to make it do so for two entries), at the start of a file and after
        // a program, its offsets counted from the start of the file.
        {"Zip64 end records written by Python's zipfile", [&] { writeByPython(""); }, names, ""},
        {"Zip64 end records written by Python's zipfile after 4 KiB", [&] { writeByPython(std::string(4096, 'x')); },
         names, ""},
        // unzip reads the Zip64 values only for the fields that are full, zipfile all of them.
        {"a Zip64 end record placing another directory than the end record",
         [&] {
             const TwoDirectories parts = twoDirectories(evil, collection);
             const std::uint64_t firstAt = parts.entries.size();
             const std::uint64_t secondAt = firstAt + parts.first.size();
             const std::uint64_t zip64At = secondAt + parts.second.size();
             write(parts.entries + parts.first + parts.second +
                   SampleData::zip64EndRecord(2, parts.second.size(), secondAt) + SampleData::zip64Locator(zip64At) +
                   SampleData::endRecord(2, std::uint32_t(parts.first.size()), std::uint32_t(firstAt)));
         },
         names, refusal + "its end record and its Zip64 end record place different central directories, and readers "
                          "take either"},
        {"a Zip64 locator pointing at no Zip64 end record",
         [&] {
             write(archiveEndingWith(collection, [](const std::string& directory, std::uint32_t offset) {
                 return SampleData::zip64Locator(3) +
                        SampleData::endRecord(2, std::uint32_t(directory.size()), offset);
             }));
         },
         "refused\n", zip64Elsewhere},
        {"a Zip64 locator pointing right before itself at no Zip64 end record",
         [&] {
             write(archiveEndingWith(collection, [](const std::string& directory, std::uint32_t offset) {
                 return SampleData::zip64Locator(offset + directory.size() - 56) +
                        SampleData::endRecord(2, std::uint32_t(directory.size()), offset);
             }));
         },
         "refused\n", refusal + "its Zip64 end-record locator points at no Zip64 end record"},
        // zipfile and unzip find the directory would begin before the file, where it ends at the
        // Zip64 end record.
        {"a Zip64 end record placing the directory over itself",
         [&] {
             write(archiveEndingWith(collection, [](const std::string& directory, std::uint32_t offset) {
                 return SampleData::zip64EndRecord(2, directory.size() + 40, offset) +
                        SampleData::zip64Locator(offset + directory.size()) +
                        SampleData::endRecord(0xffff, 0xffffffff, 0xffffffff);
             }));
         },
         "refused\n", refusal + "its Zip64 end record places the central directory over itself or past it"},
        // zipfile reads what there is of the comment; libzip refuses the archive.
        {"a comment running past the end of the file",
         [&] {
             write(archiveEndingWith(collection, [](const std::string& directory, std::uint32_t offset) {
                 return SampleData::endRecord(2, std::uint32_t(directory.size()), offset, "abc").substr(0, 20) +
                        std::string("\x64\0abc", 5);
             }));
         },
         names,
         refusal + "its end record gives a comment of 100 bytes, and the file ends 3 bytes after the record: the "
                   "file may be cut short"},
        // unzip warns and reads it, as zipfile does: both read every offset as far further on as
        // the directory lies from where the end record places it.
        {"4 KiB before the archive, its offsets not adjusted",
         [&] {
             SampleData::makeStoredArchive(archive, collection);
             write("\x7f" "ELF" + std::string(4092, 'x') + bytes());
         },
         names,
         refusal + "its central directory lies 4096 bytes after where its end record places it, as in a "
                   "self-extracting archive whose offsets were not adjusted for the program before them "
                   "(\"zip -A\" adjusts them)"},
        // zipfile reads the directory where it would end at its end record, unzip tries there and
        // then where it is placed, reporting an error.
        {"8 bytes between the central directory and its end record",
         [&] {
             write(archiveEndingWith(collection, [](const std::string& directory, std::uint32_t offset) {
                 return "JUNKJUNK" + SampleData::endRecord(2, std::uint32_t(directory.size()), offset);
             }));
         },
         "refused\n",
         refusal + "8 bytes lie between its central directory and its end record, where Python's zipfile looks for "
                   "the directory"},
        // Of a directory's size, the other lies where the tools take the directory to end.
        {"a directory where the end record places it, and another where the tools look",
         [&] {
             const TwoDirectories parts =
                 twoDirectories(collection, {{"metadata.json", "{}"}, {"EV/metadata.json", "{}"}});
             write(parts.entries + parts.first + parts.second +
                   SampleData::endRecord(2, std::uint32_t(parts.first.size()), std::uint32_t(parts.entries.size())));
         },
         "metadata.json\nEV/metadata.json\n", eitherDirectory},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.write();
        EXPECT_EQ(zipfileNames(), c.zipfileReads);
        const ZipArchive zip(archive, ZipArchive::OpenExisting);
        EXPECT_EQ(zip.openError(), c.refusal);
        if (c.refusal.empty())
        {
            EXPECT_EQ(String::join(zip.entryNames(), "\n") + "\n", c.zipfileReads);
        }
    }
}
