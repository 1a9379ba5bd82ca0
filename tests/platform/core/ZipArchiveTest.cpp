#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "tests/support/ExternalTool.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

// A small archive that inflates to far more (1 GiB of zeros deflates to about 1 MB) is refused
// from the sizes it declares before anything is written, and while inflating when those lie.
TEST_F(ZipArchiveTest, ArchivesInflatingPastTheLimitsAreRefused)
{
    using SampleData::RawEntry;
    const std::string zeros(40 << 10, '\0');
    const ExtractionLimits small{64 << 10, 100 << 10};
    const std::uint32_t gibibyte = std::uint32_t(1) << 30;
    const Path archive = work.path() / "bomb.zip";
    const std::string entry = "Refusing to extract entry \"a.bin\" of zip archive " + archive.string() + ": it inflates to ";
    const std::string all = "Refusing to extract zip archive " + archive.string() + ": its entries inflate to ";
    struct Case
    {
        const char* what;
        std::vector<RawEntry> entries;
        ExtractionLimits limits;
        std::string message;
        std::uintmax_t mostWritten;
    };
    const Case cases[] = {
        {"1 GiB of zeros, as declared, with the default limits",
         {{"a.bin", zeros, false, gibibyte}},
         {},
         entry + "1024 MiB, more than the 512 MiB an entry may hold",
         0},
        {"an entry declaring more than an entry may hold",
         {{"a.bin", zeros + zeros}},
         {40 << 10, 100 << 10},
         entry + "81920 bytes, more than the 40960 bytes an entry may hold",
         0},
        {"entries declaring more than an extraction may write",
         {{"a.bin", zeros}, {"b.bin", zeros}, {"c.bin", zeros}},
         small,
         all + "122880 bytes, more than the 102400 bytes an extraction may write",
         0},
        {"an entry hiding its size",
         {{"a.bin", zeros + zeros, false, 10}},
         small,
         entry + "more than the 65536 bytes an entry may hold, although the archive declares 10 bytes",
         64 << 10},
        {"entries hiding their total",
         {{"a.bin", zeros, false, 10}, {"b.bin", zeros, false, 10}, {"c.bin", zeros, false, 10}},
         small,
         all + "more than the 102400 bytes an extraction may write, although the archive declares 30 bytes",
         100 << 10},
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
        EXPECT_EQ(extracted.error().message, c.message);
        EXPECT_LE(bytesBelow(target.path()), c.mostWritten);
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);

        // Read into memory, the first entry is bounded the same way.
        const RawEntry& first = c.entries[0];
        const auto single = zip.extractSingle("a.bin", {c.limits.entryBytes, c.limits.entryBytes});
        EXPECT_EQ(single.hasValue(), first.content.size() <= c.limits.entryBytes &&
                                         first.declaredSize.value_or(0) <= c.limits.entryBytes);
    }

    // Within the limits, whatever the archive declares, everything comes out.
    ASSERT_TRUE(SampleData::makeRawArchive(archive.string(), {{"a.bin", zeros, false, 10}, {"b.bin", zeros}}));
    Filesystem::TemporaryDirectory target;
    EXPECT_TRUE(ZipArchive(archive.string(), ZipArchive::OpenExisting).extractAll(target.path().string(), small));
    EXPECT_EQ(bytesBelow(target.path()), 2 * zeros.size());
}
