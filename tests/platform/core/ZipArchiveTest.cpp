#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/KeyedHash.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/NamesSharingOneHash.h"
#include "tools/sampledata/RawArchive.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace Revududu;
using namespace Revududu::Compression::zip;
using Filesystem::Path;

namespace
{
std::string readFile(const Path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const Path& path, const std::string& content)
{
    Filesystem::createDirectories(path.parentPath());
    std::ofstream(path.string(), std::ios::binary) << content;
}

std::string text(const ByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

struct ZipArchiveTest : ::testing::Test
{
    /// A folder tree as an export leaves it: a root file and one folder per structure.
    void SetUp() override
    {
        writeFile(source.path() / "metadata.json", "{\"version\": \"1.0\"}");
        writeFile(source.path() / "Liver/metadata.json", "{}");
        writeFile(source.path() / "Liver/a.stl", std::string(1000, 'a'));
        writeFile(source.path() / "Spleen/metadata.json", "{\"x\": 1}");
    }

    /// Adds every direct entry of the source folder, as an export does.
    bool addAll(ZipArchive& archive)
    {
        bool added = true;
        for (const Path& entry : Filesystem::Directory(source.path()).scan())
            added = archive.add(entry.string(), entry.filename(), ZipArchive::Deflate, 0) && added;
        return added;
    }

    /// An archive made with libzip alone, holding the entries given (name, content), the ones
    /// marked as links stored as symbolic links.
    Path hostileArchive(const std::vector<std::pair<std::string, bool>>& entries)
    {
        const Path path = work.path() / "hostile.zip";
        int error = 0;
        zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, isLink] : entries)
        {
            static const char content[] = "payload";
            zip_source_t* source = zip_source_buffer(z, content, sizeof(content) - 1, 0);
            const zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_RAW);
            if (isLink)
                zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 zip_uint32_t(S_IFLNK | 0777) << 16);
        }
        zip_close(z);
        return path;
    }

    Filesystem::TemporaryDirectory source;
    Filesystem::TemporaryDirectory work;
};
}    // namespace

// The archive has the longest name the file system takes: writing it needs no longer one.
TEST_F(ZipArchiveTest, FoldersGoInUnderTheirRelativePathsAndComeBackOut)
{
    const Path zipPath = work.path() / (std::string(251, 'c') + ".zip");
    {
        ZipArchive archive(zipPath.string(), ZipArchive::CreateOrOverwrite);
        ASSERT_TRUE(archive.isOpen());
        EXPECT_TRUE(addAll(archive));
        EXPECT_TRUE(archive.close());
    }
    EXPECT_EQ(Filesystem::Directory(work.path()).scan(), std::vector<Path>{zipPath});
    ZipArchive archive(zipPath.string(), ZipArchive::OpenExisting);
    ASSERT_TRUE(archive.isOpen());
    std::vector<std::string> names = archive.entryNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Liver/a.stl", "Liver/metadata.json", "Spleen/metadata.json",
                                               "metadata.json"}));
    auto single = archive.extractSingle("Spleen/metadata.json");
    ASSERT_TRUE(single.hasValue());
    EXPECT_EQ(text(single.value()), "{\"x\": 1}");

    Filesystem::TemporaryDirectory target;
    ASSERT_TRUE(archive.extractAll((target.path() / "root").string()).hasValue());
    EXPECT_EQ(readFile(target.path() / "root/Liver/a.stl"), std::string(1000, 'a'));
    EXPECT_EQ(readFile(target.path() / "root/metadata.json"), "{\"version\": \"1.0\"}");
}

TEST_F(ZipArchiveTest, StandardUnzipTestsAndListsTheArchive)
{
    RIVIZED_REQUIRE_TOOL("unzip -v", "unzip");
    const Path zipPath = work.path() / "collection.zip";
    {
        ZipArchive archive(zipPath.string(), ZipArchive::CreateOrOverwrite);
        addAll(archive);
    }
    const Testing::ToolRun test = Testing::runTool("unzip -t " + Testing::shellQuoted(zipPath.string()));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const Testing::ToolRun list = Testing::runTool("unzip -Z1 " + Testing::shellQuoted(zipPath.string()) + " | sort");
    EXPECT_EQ(list.output, "Liver/a.stl\nLiver/metadata.json\nSpleen/metadata.json\nmetadata.json\n");
}

TEST_F(ZipArchiveTest, FailuresAreErrorsAndLeaveAnExistingArchiveWhole)
{
    const Path zipPath = work.path() / "collection.zip";
    writeFile(zipPath, "an older archive");
    ScopedLogCapture log;
    {
        ZipArchive archive(zipPath.string(), ZipArchive::CreateOrOverwrite);
        EXPECT_TRUE(addAll(archive));
        EXPECT_FALSE(archive.add((source.path() / "missing.stl").string(), "missing.stl"));
        EXPECT_FALSE(archive.close());
    }
    EXPECT_EQ(readFile(zipPath), "an older archive");
    EXPECT_EQ(Filesystem::Directory(work.path()).scan(), std::vector<Path>{zipPath}) << "nothing is left beside it";
    ASSERT_FALSE(log.messages(4).empty());
    EXPECT_EQ(log.messages(4).front().category, "Compression.Zip");

    ZipArchive notThere((work.path() / "none.zip").string(), ZipArchive::OpenExisting);
    EXPECT_FALSE(notThere.isOpen());
    EXPECT_EQ(notThere.extractSingle("metadata.json").error().code, Error::NotOpen);
    ZipArchive notAZip(zipPath.string(), ZipArchive::OpenExisting);
    EXPECT_FALSE(notAZip.isOpen());
    ZipArchive readable(hostileArchive({{"metadata.json", false}}).string(), ZipArchive::OpenExisting);
    EXPECT_EQ(readable.extractSingle("other.json").error().code, Error::EntryNotFound);
}

TEST_F(ZipArchiveTest, UnsafeEntriesRefuseTheWholeExtraction)
{
    struct Case
    {
        const char* entry;
        bool isLink;
    };
    const Case cases[] = {
        {"../escaped.txt", false},   {"Liver/../../escaped.txt", false}, {"/tmp/absolute.txt", false},
        {"..\\escaped.txt", false},  {"Liver/link", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        const Path archivePath = hostileArchive({{"metadata.json", false}, {c.entry, c.isLink}});
        Filesystem::TemporaryDirectory target;
        const Path root = target.path() / "inner/root";
        ScopedLogCapture log;
        const auto result = ZipArchive(archivePath.string(), ZipArchive::OpenExisting).extractAll(root.string());
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().code, Error::UnsafeEntry);
        EXPECT_NE(result.error().message.find(c.entry), std::string::npos) << result.error().message;
        EXPECT_TRUE(Filesystem::Directory(target.path()).scan().empty()) << "nothing is written";
        ASSERT_EQ(log.messages(4).size(), 1u);
    }
}

/// Bytes written below the folder, in all its files.
static std::uintmax_t bytesBelow(const Path& folder)
{
    std::uintmax_t total = 0;
    if (folder.exists())
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.string()))
            if (entry.is_regular_file())
                total += entry.file_size();
    return total;
}

/// Rewrites an archive of one entry so that `count` entries, named "e<i>.bin", all point at
/// its compressed bytes: the archive then inflates to `count` times as much while each entry
/// keeps an honest compression ratio.
static void shareTheFirstEntry(const Path& archive, int count)
{
    const std::string bytes = readFile(archive);
    const auto number = [&bytes](std::size_t at, int width) {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint32_t(std::uint8_t(bytes[at + std::size_t(i)])) << (8 * i);
        return value;
    };
    const auto put = [](std::string& to, std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            to[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
    };
    const std::size_t end = bytes.size() - 22;
    const std::size_t central = number(end + 16, 4);
    const std::string record = bytes.substr(central, 46);    // its name follows, then nothing
    std::string shared = bytes.substr(0, central);
    for (int i = 0; i < count; ++i)
    {
        std::string copy = record;
        const std::string name = fmt::format("e{:03}.bin", i);
        put(copy, 28, std::uint32_t(name.size()), 2);
        shared += copy + name;
    }
    std::string endRecord = bytes.substr(end);
    put(endRecord, 8, std::uint32_t(count), 2);
    put(endRecord, 10, std::uint32_t(count), 2);
    put(endRecord, 12, std::uint32_t(shared.size() - central), 4);
    writeFile(archive, shared + endRecord);
}

// A small archive that inflates to far more is refused from the sizes it declares before
// anything is written, and while inflating when those lie: no entry inflates to more than its
// compressed bytes honestly hold, nor all of them to more than the archive's bytes hold or the
// total allowed (by default, the memory available).
TEST_F(ZipArchiveTest, ArchivesInflatingPastTheLimitsAreRefused)
{
    using SampleData::RawEntry;
    const std::string zeros(40 << 10, '\0');
    const ExtractionLimits small{ExtractionLimits::deflateRatio, 100 << 10};
    const std::uint32_t gibibyte = std::uint32_t(1) << 30;
    const Path archive = work.path() / "bomb.zip";
    const std::string entry = "Refusing to extract entry \"a.bin\" of zip archive " + archive.string() + ": it inflates to ";
    const std::string all = "Refusing to extract zip archive " + archive.string() + ": its entries inflate to ";
    // "{}" stands for the bytes the first entry takes in the archive.
    struct Case
    {
        const char* what;
        std::vector<RawEntry> entries;
        ExtractionLimits limits;
        std::string message;
        std::uintmax_t mostWritten;
        bool firstReadAlone;
    };
    const Case cases[] = {
        {"1 GiB of zeros, as declared, with the default limits",
         {{"a.bin", zeros, false, gibibyte}},
         {},
         entry + "1024 MiB, more than 1032 times the {} bytes it takes in the archive",
         0,
         false},
        {"an entry declaring more than the total allowed",
         {{"a.bin", zeros + zeros}},
         {ExtractionLimits::deflateRatio, 40 << 10},
         all + "81920 bytes, more than the 40960 bytes allowed",
         0,
         false},
        {"entries declaring more than the total allowed",
         {{"a.bin", zeros}, {"b.bin", zeros}, {"c.bin", zeros}},
         small,
         all + "122880 bytes, more than the 102400 bytes allowed",
         0,
         true},
        {"an entry hiding its size",
         {{"a.bin", zeros + zeros, false, 10}},
         {10, 100 << 10},
         entry + "more than 10 times the {} bytes it takes in the archive, although the archive declares 10 bytes",
         40 << 10,
         false},
        {"entries hiding their total",
         {{"a.bin", zeros, false, 10}, {"b.bin", zeros, false, 10}, {"c.bin", zeros, false, 10}},
         small,
         all + "more than the 102400 bytes allowed, although the archive declares 30 bytes",
         100 << 10,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), c.entries));
        const ZipArchive zip(archive.string(), ZipArchive::OpenExisting);
        Filesystem::TemporaryDirectory target;
        ScopedLogCapture log;
        const auto extracted = zip.extractAll(target.path().string(), c.limits);
        ASSERT_FALSE(extracted.hasValue());
        EXPECT_EQ(extracted.error().code, Error::TooLarge);
        const std::uint64_t deflated = SampleData::compressedSizeOf(archive.string(), "a.bin");
        EXPECT_EQ(extracted.error().message, fmt::format(fmt::runtime(c.message), deflated));
        EXPECT_LE(bytesBelow(target.path()), c.mostWritten);
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
        // Read into memory, the first entry is bounded the same way.
        EXPECT_EQ(zip.extractSingle("a.bin", c.limits).hasValue(), c.firstReadAlone);
    }

    // Entries that share their compressed bytes each hold what they declare, but not all of them
    // together: the archive's bytes cannot hold more than the ratio allows either.
    ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), {{"a.bin", std::string(256 << 10, '\0')}}));
    shareTheFirstEntry(archive, 64);
    const std::uint64_t archiveBytes = std::filesystem::file_size(archive.string());
    const std::uint64_t entriesHeld = std::uint64_t(1032 * archiveBytes) / (256 << 10);
    Filesystem::TemporaryDirectory target;
    ScopedLogCapture log;
    const auto shared = ZipArchive(archive.string(), ZipArchive::OpenExisting).extractAll(target.path().string());
    ASSERT_FALSE(shared.hasValue());
    EXPECT_EQ(shared.error().message, fmt::format("{}{} bytes, more than 1032 times the {} bytes of the archive", all,
                                                  (entriesHeld + 1) * (256 << 10), archiveBytes));
    EXPECT_EQ(bytesBelow(target.path()), 0u);

    // Within the limits, whatever the archive declares, everything comes out.
    ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), {{"a.bin", zeros, false, 10}, {"b.bin", zeros}}));
    EXPECT_TRUE(ZipArchive(archive.string(), ZipArchive::OpenExisting).extractAll(target.path().string(), small));
    EXPECT_EQ(bytesBelow(target.path()), 2 * zeros.size());
}

// A 629 MiB scan of 16-bit values deflates to some hundred megabytes: an entry is bounded by
// what its compressed bytes hold and by the total allowed, not by a fixed size below one scan.
// (The entry declares 629 MiB over 640 KiB of bytes that do not compress, which a 629 MiB
// entry of Deflate's best ratio would take, so that the bounds are shown without inflating it.)
TEST_F(ZipArchiveTest, AnEntryAsLargeAsAScanIsExtractedWhenItsBytesAndTheTotalAllowIt)
{
    std::mt19937 random(7);
    std::string noise(640 << 10, '\0');
    for (char& c : noise)
        c = char(random() & 0xff);
    const Path archive = work.path() / "scan.zip";
    ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), {{"L1/ct.nii", noise, false, 629u << 20}}));
    const ZipArchive zip(archive.string(), ZipArchive::OpenExisting);

    Filesystem::TemporaryDirectory target;
    ASSERT_TRUE(zip.extractAll(target.path().string(), {ExtractionLimits::deflateRatio, std::uint64_t(1) << 30}));
    EXPECT_EQ(readFile(target.path() / "L1/ct.nii"), noise);

    Filesystem::TemporaryDirectory refused;
    ScopedLogCapture log;
    const auto tooMuch = zip.extractAll(refused.path().string(), {ExtractionLimits::deflateRatio, 512u << 20});
    ASSERT_FALSE(tooMuch.hasValue());
    EXPECT_EQ(tooMuch.error().message, "Refusing to extract zip archive " + archive.string() +
                                           ": its entries inflate to 629 MiB, more than the 512 MiB allowed");
}

// What the filter leaves out is neither inflated nor counted: an import that does not read an
// entry does not pay for it, whatever it declares.
TEST_F(ZipArchiveTest, EntriesTheFilterLeavesOutAreNotInflatedButTheirFoldersAreMade)
{
    const Path archive = work.path() / "partly.zip";
    ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), {{"Liver/metadata.json", "{}"},
                                                              {"Liver/bomb.stl", std::string(1 << 20, '\0'), false,
                                                               std::uint32_t(1) << 31},
                                                              {"Spleen/bomb.nii", std::string(1 << 20, '\0')}}));
    Filesystem::TemporaryDirectory target;
    const auto extracted = ZipArchive(archive.string(), ZipArchive::OpenExisting)
                               .extractAll(target.path().string(), {ExtractionLimits::deflateRatio, 1 << 10},
                                           [](const std::string& name) { return name.ends_with(".json"); });
    ASSERT_TRUE(extracted.hasValue()) << extracted.error().message;
    EXPECT_EQ(readFile(target.path() / "Liver/metadata.json"), "{}");
    EXPECT_FALSE((target.path() / "Liver/bomb.stl").exists());
    EXPECT_TRUE((target.path() / "Spleen").isDirectory());
    EXPECT_EQ(bytesBelow(target.path()), 2u);
}

// An archive streamed entry by entry is what every reader opens: libzip, unzip and Python's
// zipfile check each entry's CRC and sizes, empty and incompressible entries among them, and
// more entries than the classic format counts take the Zip64 end of the central directory.
TEST_F(ZipArchiveTest, AStreamedArchiveIsReadByEveryReader)
{
    std::mt19937 random(3);
    std::string noise(300 << 10, '\0');
    for (char& c : noise)
        c = char(random() & 0xff);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"metadata.json", "{\"version\": \"1.0\"}\n"}, {"L1/empty.stl", ""}, {"L1/noise.nii", noise},
        {"L1/zeros.bin", std::string(2 << 20, '\0')}, {"Ünïcode/名前.txt", "utf-8"}};
    constexpr int manyEntries = 65600;
    struct Case
    {
        const char* name;
        int extraEntries;
    };
    for (const Case& c : {Case{"few.zip", 0}, Case{"many.zip", manyEntries}})
    {
        SCOPED_TRACE(c.name);
        const Path archive = work.path() / c.name;
        {
            std::ofstream out(archive.string(), std::ios::binary);
            ZipStreamWriter writer(out);
            for (const auto& [name, content] : entries)
            {
                ASSERT_TRUE(writer.beginEntry(name));
                writer.entry() << content;
            }
            for (int i = 0; i < c.extraEntries; ++i)
            {
                ASSERT_TRUE(writer.beginEntry(fmt::format("many/{}", i)));
                writer.entry() << i;
            }
            ASSERT_TRUE(writer.finish());
        }
        const ZipArchive zip(archive.string(), ZipArchive::OpenExisting);
        ASSERT_TRUE(zip.isOpen()) << zip.openError();
        EXPECT_EQ(zip.entryNames().size(), entries.size() + std::size_t(c.extraEntries));
        for (const auto& [name, content] : entries)
        {
            const auto read = zip.extractSingle(name);
            ASSERT_TRUE(read.hasValue()) << name;
            EXPECT_EQ(text(read.value()), content) << name;
        }
        if (c.extraEntries > 0)
        {
            const auto last = zip.extractSingle(fmt::format("many/{}", c.extraEntries - 1));
            EXPECT_TRUE(last.hasValue() && text(last.value()) == std::to_string(c.extraEntries - 1));
        }
        if (Testing::runTool("unzip -v").exitCode == 0)
        {
            const Testing::ToolRun test = Testing::runTool("unzip -tq " + Testing::shellQuoted(archive.string()));
            EXPECT_EQ(test.exitCode, 0) << test.output;
        }
        const Testing::ToolRun python =
            Testing::runTool(std::string(Testing::systemPython) +
                             " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "print(z.testzip(), len(z.namelist()), len(z.read(\"L1/noise.nii\")))' " +
                             Testing::shellQuoted(archive.string()));
        EXPECT_EQ(python.exitCode, 0) << python.output;
        EXPECT_EQ(python.output,
                  fmt::format("None {} {}\n", entries.size() + std::size_t(c.extraEntries), noise.size()));
    }
}

// Entries named to share one hash under std::hash cost what entries of ordinary names cost, to
// index and to find by name.
TEST_F(ZipArchiveTest, EntriesNamedToShareOneHashCostWhatOrdinaryNamesCost)
{
    constexpr std::size_t count = 1000;
    const auto namesCompared = [this](const char* file, const std::vector<std::string>& names) {
        const Path archive = work.path() / file;
        {
            std::ofstream out(archive.string(), std::ios::binary);
            ZipStreamWriter writer(out);
            for (const std::string& name : names)
                if (!writer.beginEntry(name))
                    return std::uint64_t(-1);
            if (!writer.finish())
                return std::uint64_t(-1);
        }
        const std::uint64_t before = KeyedEqual::keysCompared();
        const ZipArchive zip(archive.string(), ZipArchive::OpenExisting);
        EXPECT_TRUE(zip.isOpen()) << zip.openError();
        for (const std::string& name : names)
            EXPECT_TRUE(zip.extractSingle(name).hasValue()) << name;
        return KeyedEqual::keysCompared() - before;
    };
    std::vector<std::string> ordinary;
    for (std::size_t i = 0; i < count; ++i)
        ordinary.push_back(fmt::format("ordinary-{:07}", i));
    const std::uint64_t ordinaryCost = namesCompared("ordinary.zip", ordinary);
    ASSERT_LE(ordinaryCost, 4 * count);
    EXPECT_LE(namesCompared("chosen.zip", Testing::namesSharingOneStdHash(count)), 2 * ordinaryCost);
}

// Archives that tools read differently, or that libzip reports vaguely, are refused saying what
// is wrong: two entries that land on one path (tools take either; extracting, the second
// replaces the first), their names read as unzip and libzip read them, a name that goes on past a
// NUL byte (C tools, and Python's zipfile, end it there), a local header that names an entry
// otherwise (unzip takes one name, zipfile refuses the archive), a size marked as held in a Zip64
// field the entry lacks (libzip says "No such file"). A name or comment flagged as UTF-8 that holds
// a control character (ESC, BEL), which libzip refuses, is read as unzip and zipfile read it.
TEST_F(ZipArchiveTest, AmbiguousOrInconsistentArchivesAreRefusedSayingWhy)
{
    using SampleData::RawEntry;
    using SampleData::unicodePathField;
    const Path ambiguous = work.path() / "ambiguous.zip";
    const std::string whole = "Refusing to extract zip archive " + ambiguous.string() + ": ";
    const auto entry = [&ambiguous](const std::string& name, const std::string& why) {
        return "Refusing to extract entry \"" + name + "\" of zip archive " + ambiguous.string() + ": " + why;
    };
    const std::string onePath = "it holds two entries that land on one path, ";
    const std::string either = ", of which tools read either";
    // An entry holding its name, stored in that form.
    const auto stored = [](const std::string& name, RawEntry form = {}) {
        form.name = name;
        form.content = name;
        return form;
    };
    // As Windows' built-in compression and Info-ZIP's zip on Linux store names beyond ASCII.
    const RawEntry windows{.madeBy = 0, .utf8Flag = false};
    const RawEntry linuxZip{.madeBy = 3, .utf8Flag = false};
    const std::string nulName("metadata.json\0evil", 18);
    struct Case
    {
        std::vector<RawEntry> entries;    // as stored
        Error::Code code;                 // None: each is extracted
        std::string message;              // of the refusal
        std::vector<std::string> landed = {};    // where each lands: its name as text
    };
    const Case cases[] = {
        {{stored("L1/a.stl"), stored("L1/a.stl")},
         Error::RepeatedEntry,
         whole + "it holds two entries named \"L1/a.stl\"" + either},
        {{stored("metadata.json"), stored("./metadata.json")},
         Error::RepeatedEntry,
         whole + onePath + "\"metadata.json\" and \"./metadata.json\"" + either},
        {{stored("L1//a.stl"), stored("L1/a.stl")},
         Error::RepeatedEntry,
         whole + onePath + "\"L1//a.stl\" and \"L1/a.stl\"" + either},
        {{stored("./L1/./a.stl"), stored("L1/a.stl")},
         Error::RepeatedEntry,
         whole + onePath + "\"./L1/./a.stl\" and \"L1/a.stl\"" + either},
        {{stored("L1/a.stl"), stored("L1/a.stl/")},
         Error::RepeatedEntry,
         whole + onePath + "\"L1/a.stl\" and \"L1/a.stl/\"" + either},
        // Linux file systems tell names apart by case, and take "\" as part of a name.
        {{stored("L1/a.stl"), stored("l1/A.stl")}, Error::None, "", {"L1/a.stl", "l1/A.stl"}},
        {{stored("L1/a.stl"), stored("L1\\a.stl")}, Error::None, "", {"L1/a.stl", "L1\\a.stl"}},
        // Not flagged as UTF-8, a name made on MS-DOS or Windows is in code page 437 ("\x82" is
        // "é", and so are bytes below 0x80 ASCII), and so is one that is no UTF-8 (Latin-1's "é",
        // an overlong "."), from any system; one made elsewhere that is UTF-8 is UTF-8.
        {{stored("\x82/a.stl", windows), stored("L1/a\x7f.stl", windows)},
         Error::None,
         "",
         {"é/a.stl", "L1/a\x7f.stl"}},
        {{stored("é/a.stl", {.madeBy = 11, .utf8Flag = false})}, Error::None, "", {"├⌐/a.stl"}},
        {{stored("\xe9/a.stl", linuxZip), stored("\xc0\xae/a.stl", linuxZip)},
         Error::None,
         "",
         {"Θ/a.stl", "└«/a.stl"}},
        {{stored("é/a.stl", linuxZip)}, Error::None, "", {"é/a.stl"}},
        {{stored("é/a.stl"), stored("\x82/a.stl", windows)},
         Error::RepeatedEntry,
         whole + "it holds two entries named \"é/a.stl\"" + either},
        {{stored("é/a.stl"), stored("é/a.stl", linuxZip)},
         Error::RepeatedEntry,
         whole + "it holds two entries named \"é/a.stl\"" + either},
        // Python's zipfile reads every name without the flag in code page 437.
        {{stored("é/a.stl", linuxZip), stored("├⌐/a.stl")},
         Error::RepeatedEntry,
         whole + onePath + "\"é/a.stl\" and \"├⌐/a.stl\"" + either},
        // Info-ZIP's Unicode Path field names an entry while it holds the CRC of the name stored
        // (and is UTF-8), from the central directory alone too; a local header whose own field
        // names it otherwise is refused.
        {{stored("?/a.stl", {.madeBy = 0, .extraFields = unicodePathField("?/a.stl", "ж/a.stl")}),
          stored("?/b.stl",
                 {.madeBy = 0, .extraFields = unicodePathField("?/b.stl", "ж/b.stl"), .localExtraFields = ""})},
         Error::None,
         "",
         {"ж/a.stl", "ж/b.stl"}},
        {{stored("x/a.stl", {.extraFields = unicodePathField("y/a.stl", "ж/a.stl")}),
          stored("x/b.stl", {.extraFields = unicodePathField("x/b.stl", "\xff/b.stl")})},
         Error::None,
         "",
         {"x/a.stl", "x/b.stl"}},
        {{stored("L1/a.stl",
                 {.extraFields = unicodePathField("L1/a.stl", "ж/a.stl"),
                  .localExtraFields = unicodePathField("L1/a.stl", "../../evil.json")})},
         Error::InconsistentEntry,
         entry("ж/a.stl", "its local header gives another name, \"../../evil.json\"")},
        {{stored("S\x1b[31m/a.stl", {.utf8Flag = true}), stored("é\a/b.stl", {.utf8Flag = true}),
          stored("L1/c.stl", {.utf8Flag = true, .comment = "ESC \x1b, BEL \a"})},
         Error::None,
         "",
         {"S\x1b[31m/a.stl", "é\a/b.stl", "L1/c.stl"}},
        {{stored("metadata.json"), stored(nulName, {.utf8Flag = true})},
         Error::UnsafeEntry,
         entry("metadata.json", "its name goes on past a NUL byte, where tools end it")},
        // Tools that pass over the field see a second root metadata.
        {{stored("metadata.json"),
          stored("metadata.json", {.extraFields = unicodePathField("metadata.json", "L1/a.json")})},
         Error::RepeatedEntry,
         whole + onePath + "\"metadata.json\" and \"L1/a.json\"" + either},
        {{stored("metadata.json"), stored(nulName)},
         Error::UnsafeEntry,
         entry("metadata.json", "its name goes on past a NUL byte, where tools end it")},
        // Tools that pass over the Unicode Path field see the stored name.
        {{stored("metadata.json"), stored(nulName, {.extraFields = unicodePathField(nulName, "L1/a.json")})},
         Error::UnsafeEntry,
         entry("metadata.json", "its name goes on past a NUL byte, where tools end it")},
        {{stored("metadata.json"), stored("L1/extra.json", {.localName = "../../../../tmp/evil.json"})},
         Error::InconsistentEntry,
         entry("L1/extra.json", "its local header gives another name, \"../../../../tmp/evil.json\"")},
        // Its name and an extra field of 64 KiB reach past the 64 KiB that one read of local
        // headers takes.
        {{stored("metadata.json"),
          stored("L1/metadata.json",
                 {.localName = "L1/evil.json", .localExtraFields = std::string("\xfe\xca\xfb\xff", 4) + std::string(0xfffb, 'x')})},
         Error::InconsistentEntry,
         entry("L1/metadata.json", "its local header gives another name, \"L1/evil.json\"")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message.empty() ? c.landed.front() : c.message);
        ASSERT_TRUE(SampleData::makeStoredArchive(ambiguous.string(), c.entries));
        const ZipArchive zip(ambiguous.string(), ZipArchive::OpenExisting);
        ASSERT_TRUE(zip.isOpen()) << zip.openError();
        EXPECT_EQ(zip.repeatedEntryReason(), c.code == Error::RepeatedEntry ? c.message.substr(whole.size()) : "");
        Filesystem::TemporaryDirectory target;
        ScopedLogCapture log;
        const auto extracted = zip.extractAll(target.path().string());
        EXPECT_EQ(extracted.hasValue(), c.code == Error::None);
        if (extracted.hasValue())
        {
            EXPECT_EQ(zip.entryNames(), c.landed);
            for (std::size_t i = 0; i < c.landed.size(); ++i)
                EXPECT_EQ(readFile(target.path() / c.landed[i]), c.entries[i].content);
            continue;
        }
        EXPECT_EQ(extracted.error().code, c.code);
        EXPECT_EQ(extracted.error().message, c.message);
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
        EXPECT_TRUE(Filesystem::Directory(target.path()).scan().empty());
    }

    ScopedLogCapture log;
    const Path fourGiB = work.path() / "four.zip";
    ASSERT_TRUE(SampleData::makeRawArchive(fourGiB.string(),
                                           {{"metadata.json", "{}"}, {"L1/a.stl", "abc", false, 0xffffffffu}}));
    const ZipArchive inconsistent(fourGiB.string(), ZipArchive::OpenExisting);
    EXPECT_FALSE(inconsistent.isOpen());
    EXPECT_EQ(inconsistent.openError(),
              "Zip archive inconsistent: an entry's size or offset is marked as held in a Zip64 field, which it lacks");
    EXPECT_EQ(ZipArchive((work.path() / "none.zip").string(), ZipArchive::OpenExisting).openError(), "No such file");
    // The caller says why it cannot be opened, as it sees fit.
    EXPECT_TRUE(log.messages(Log::Error).empty());
}

// A check judges an entry by its first bytes and declared size, before the rest is inflated;
// an entry it passed may not grow past the size it was judged by.
TEST_F(ZipArchiveTest, AnEntryIsJudgedByItsFirstBytesAndHeldToItsDeclaredSize)
{
    const std::string zeros(1 << 20, '\0');
    const Path archive = work.path() / "checked.zip";
    const ZipArchive::EntryCheck check = [](const std::string&, ByteBufferView head, std::uint64_t size) {
        return head.size() > 0 && head.data()[0] == 'x' ? "it starts with x, in " + std::to_string(size) + " bytes"
                                                         : std::string();
    };
    struct Case
    {
        const char* what;
        SampleData::RawEntry entry;
        std::string message;    // empty: it is extracted
    };
    const Case cases[] = {
        {"refused", {"a.bin", "x" + zeros}, "Refusing to extract entry \"a.bin\" of zip archive " + archive.string() +
                                                ": it starts with x, in 1048577 bytes"},
        {"passed, hiding its size", {"a.bin", "y" + zeros, false, 1000},
         "Refusing to extract entry \"a.bin\" of zip archive " + archive.string() +
             ": it inflates to more than the 1000 bytes the archive declares"},
        {"passed", {"a.bin", "y" + zeros}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), {c.entry}));
        Filesystem::TemporaryDirectory target;
        ScopedLogCapture log;
        const auto extracted =
            ZipArchive(archive.string(), ZipArchive::OpenExisting).extractAll(target.path().string(), {}, {}, check);
        EXPECT_EQ(extracted.hasValue(), c.message.empty());
        if (!c.message.empty())
        {
            EXPECT_EQ(extracted.error().message, c.message);
            EXPECT_LE(bytesBelow(target.path()), 1000u);
        }
    }
}
