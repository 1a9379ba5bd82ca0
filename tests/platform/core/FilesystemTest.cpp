#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/UnfinishedFile.h"
#include "tests/support/AccessControlList.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu::Filesystem;
using Revududu::Testing::accessControlList;

namespace
{
/// While counted, how often a file or folder was read again from its start; else -1.
long readsFromTheStart = -1;
}    // namespace

// Stands in for the C library's function, with which the removal of a tree goes back to the
// start of a folder to read it, to count how often it does.
extern "C" off_t lseek(int file, off_t offset, int whence) noexcept
{
    if (readsFromTheStart >= 0 && offset == 0 && whence == SEEK_SET)
        ++readsFromTheStart;
    return off_t(::syscall(SYS_lseek, file, offset, whence));
}

TEST(PathTest, NamesComeFromTheText)
{
    struct Case
    {
        const char* path;
        const char* filename;
        const char* fullBaseName;
        const char* extension;
        const char* parent;
    };
    const Case cases[] = {
        {"a/b/Revududu.Liver.stl", "Revududu.Liver.stl", "Revududu.Liver", "stl", "a/b"},
        {"archive.ZIP", "archive.ZIP", "archive", "ZIP", ""},
        {"/tmp/folder/", "folder", "folder", "", "/tmp"},
        {"dir/.hidden", ".hidden", ".hidden", "", "dir"},
        {"/top", "top", "top", "", "/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Path p(c.path);
        EXPECT_EQ(p.filename(), c.filename);
        EXPECT_EQ(p.fullBaseName(), c.fullBaseName);
        EXPECT_EQ(p.extension(), c.extension);
        EXPECT_EQ(p.parentPath().string(), c.parent);
    }
    EXPECT_EQ((Path("a") / "b" + ".stl").string(), "a/b.stl");
    EXPECT_EQ((Path("a/") / "b").string(), "a/b");
    EXPECT_EQ(Path("a/b//").asDirectory().string(), "a/b/");
}

TEST(FilesystemTest, TemporaryDirectoryIsFreshAndGoesWithItsContent)
{
    Path kept;
    {
        TemporaryDirectory first;
        TemporaryDirectory second;
        ASSERT_TRUE(first.isValid());
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(first.path().isDirectory());
        kept = first.path();
        ASSERT_TRUE(createDirectories(kept / "x/y/z"));
        std::ofstream(((kept / "x/y/z") / "file.txt").string()) << "content";
        EXPECT_TRUE(((kept / "x/y/z") / "file.txt").isFile());
    }
    EXPECT_FALSE(kept.exists());
}

// An archive's extraction holds a folder per structure: removing it reads each folder from its
// start once, not the top folder again after each folder within it, which costs their number
// squared (the file system walks past the entries already removed each time).
TEST(FilesystemTest, RemovingAFolderOfManyFoldersReadsEachFromItsStartOnce)
{
    constexpr int count = 200;
    Path kept;
    {
        TemporaryDirectory extraction;
        kept = extraction.path();
        for (int i = 0; i < count; ++i)
        {
            const Path structure = kept / ("Structure-" + std::to_string(i));
            ASSERT_TRUE(createDirectories(structure));
            std::ofstream((structure / "metadata.json").string()) << i;
        }
        readsFromTheStart = 0;
    }
    const long reads = std::exchange(readsFromTheStart, -1);
    EXPECT_FALSE(kept.exists());
    EXPECT_LE(reads, count + 1);
}

TEST(FilesystemTest, ScanListsDirectEntriesByName)
{
    TemporaryDirectory root;
    for (const char* name : {"b.stl", "a.stl", "metadata.json"})
        std::ofstream((root.path() / name).string()) << name;
    createDirectories(root.path() / "Liver/deeper");
    std::ofstream((root.path() / "Liver/inside.stl").string()) << "not listed";

    std::vector<std::string> names;
    for (const Path& p : Directory(root.path()).scan())
        names.push_back(p.filename());
    EXPECT_EQ(names, (std::vector<std::string>{"Liver", "a.stl", "b.stl", "metadata.json"}));

    const auto stl = Directory(root.path()).scan([](const Path& p) { return p.isFile() && p.extension() == "stl"; });
    ASSERT_EQ(stl.size(), 2u);
    EXPECT_EQ(stl[0].string(), (root.path() / "a.stl").string());
    EXPECT_TRUE(Directory(root.path() / "none").scan().empty());
    EXPECT_FALSE(Directory(root.path() / "none").exists());
}

TEST(FilesystemTest, PortableFilenamesKeepOnlyPortableCharacters)
{
    EXPECT_EQ(makePortableFilename("Liver & Spleen/v2.brx", '_'), "Liver___Spleen_v2.brx");
    EXPECT_EQ(makePortableFilename("Revududu.Liver-1_a.brx", '_'), "Revududu.Liver-1_a.brx");
    EXPECT_EQ(makePortableFilename("Leber\xc3\xa4", '-'), "Leber--");
    EXPECT_EQ(makePortableFilename("", '_'), "");
}

namespace
{
std::string contentOf(const Path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const Path& folder)
{
    std::vector<std::string> names;
    for (const Path& p : Directory(folder).scan())
        names.push_back(p.filename());
    return names;
}
}    // namespace

// The longest name the file system takes is a target like any other: the file written first
// beside it must not need a longer one. The new content gets the mode any new file gets.
TEST(FilesystemTest, ReplacingTheContentWorksForTheLongestName)
{
    TemporaryDirectory folder;
    const Path target = folder.path() / (std::string(251, 'n') + ".brx");
    ASSERT_TRUE(replaceFileContent(target, {ByteBufferView(reinterpret_cast<const std::uint8_t*>("old"), 3)}));
    ASSERT_TRUE(replaceFileContent(target, [](std::ostream& out) { return bool(out << "new content"); }));
    EXPECT_EQ(contentOf(target), "new content");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{target.filename()});

    const Path plain = folder.path() / "plain";
    std::ofstream(plain.string()) << "made as any file is";
    EXPECT_EQ(std::filesystem::status(target.string()).permissions(),
              std::filesystem::status(plain.string()).permissions());
}

// A write that refuses, or throws (memory running out, say), leaves the file there as it was
// and nothing half-written beside it.
TEST(FilesystemTest, AFailedReplacementLeavesTheFileAsItWasAndNothingElse)
{
    TemporaryDirectory folder;
    const Path target = folder.path() / "kept.stl";
    std::ofstream(target.string()) << "old";
    EXPECT_FALSE(replaceFileContent(target, [](std::ostream& out) {
        out << "half";
        return false;
    }));
    EXPECT_THROW(replaceFileContent(target,
                                    [](std::ostream& out) -> bool {
                                        out << "half";
                                        throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"kept.stl"});
    EXPECT_FALSE(replaceFileContent(folder.path() / "none/x.stl", [](std::ostream&) { return true; }));
    EXPECT_EQ(errno, ENOENT);
}

// The replacement is no more readable than the file it replaces (a read-only one is replaced
// all the same), and a symbolic link stays: the file at the end of its chain gets the content,
// replaced by a file written beside it. A file with another hard link is not split from it.
TEST(FilesystemTest, AReplacementKeepsTheModeAndTheLinksOfTheFile)
{
    TemporaryDirectory folder;
    const auto replace = [](const Path& target) {
        return replaceFileContent(target, [](std::ostream& out) { return bool(out << "new"); });
    };
    const auto modeOf = [](const Path& file) {
        return std::filesystem::status(file.string()).permissions() & std::filesystem::perms::mask;
    };
    using std::filesystem::perms;
    for (const perms mode : {perms::owner_read, perms::owner_read | perms::owner_write,
                             perms::owner_read | perms::owner_write | perms::group_read,
                             perms::owner_read | perms::owner_write | perms::others_read})
    {
        const Path target = folder.path() / "kept.brx";
        std::ofstream(target.string()) << "old";
        std::filesystem::permissions(target.string(), mode);
        EXPECT_TRUE(replace(target));
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(contentOf(target), "new");
    }

    ASSERT_TRUE(createDirectories(folder.path() / "data"));
    const Path file = folder.path() / "data/file.brx";
    std::ofstream(file.string()) << "old";
    std::filesystem::create_symlink("file.brx", (folder.path() / "data/latest").string());
    std::filesystem::create_symlink("data/latest", (folder.path() / "link").string());
    std::filesystem::create_symlink("data/missing.brx", (folder.path() / "dangling").string());
    EXPECT_TRUE(replace(folder.path() / "link"));
    EXPECT_TRUE(replace(folder.path() / "dangling"));
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(contentOf(folder.path() / "data/missing.brx"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink((folder.path() / "link").string()));
    EXPECT_TRUE(std::filesystem::is_symlink((folder.path() / "dangling").string()));
    EXPECT_EQ(namesIn(folder.path() / "data"), (std::vector<std::string>{"file.brx", "latest", "missing.brx"}));

    std::filesystem::create_symlink("loop", (folder.path() / "loop").string());
    EXPECT_FALSE(replace(folder.path() / "loop"));
    EXPECT_EQ(errno, ELOOP);

    std::ofstream(file.string()) << "old";
    std::filesystem::create_hard_link(file.string(), (folder.path() / "second.brx").string());
    EXPECT_TRUE(replacementRefusal(folder.path() / "link").has_value());
    EXPECT_FALSE(replace(file));
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(contentOf(folder.path() / "second.brx"), "old");
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_FALSE(replacementRefusal(folder.path() / "kept.brx").has_value());
}

// Only a regular file is replaced: a FIFO or a folder, named or at the end of a link, stays what
// it is, and nothing is written beside it.
TEST(FilesystemTest, WhatIsNoRegularFileIsNotReplaced)
{
    TemporaryDirectory folder;
    const Path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
    ASSERT_TRUE(createDirectories(folder.path() / "folder"));
    std::filesystem::create_symlink("fifo", (folder.path() / "to-fifo").string());
    std::filesystem::create_symlink("folder", (folder.path() / "to-folder").string());
    const std::pair<const char*, int> cases[] = {
        {"fifo", EPERM}, {"to-fifo", EPERM}, {"folder", EISDIR}, {"to-folder", EISDIR}};
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(replacementRefusal(folder.path() / name).has_value());
        EXPECT_FALSE(replaceFileContent(folder.path() / name, [](std::ostream& out) { return bool(out << "new"); }));
        EXPECT_EQ(errno, reason);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.string()));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"fifo", "folder", "to-fifo", "to-folder"}));
}

namespace
{
/// The file's extended attributes by name; none when its file system keeps none.
std::optional<std::map<std::string, std::string>> attributesOf(const Path& file)
{
    char names[4096];
    const ssize_t length = ::listxattr(file.string().c_str(), names, sizeof names);
    if (length < 0)
        return std::nullopt;
    std::map<std::string, std::string> attributes;
    for (const char* name = names; name < names + length; name += std::strlen(name) + 1)
    {
        char value[4096];
        const ssize_t size = ::getxattr(file.string().c_str(), name, value, sizeof value);
        attributes[name] = size < 0 ? "(unreadable)" : std::string(value, std::size_t(size));
    }
    return attributes;
}
}    // namespace

// The replacement carries the file's extended attributes, its access ACL among them, and its
// whole mode; not what the folder gives every new file (its default ACL), which the file lacked.
TEST(FilesystemTest, AReplacementKeepsTheExtendedAttributesOfTheFile)
{
    TemporaryDirectory folder;
    const Path annotated = folder.path() / "annotated.nii";
    const Path plain = folder.path() / "plain.nii";
    std::ofstream(annotated.string()) << "old";
    std::ofstream(plain.string()) << "old";
    ASSERT_EQ(::chmod(annotated.string().c_str(), 02640), 0);
    const std::string origin = "scanner 7";
    const std::string acl = accessControlList(06, 04, 04, 04, 0);
    if (::setxattr(annotated.string().c_str(), "user.origin", origin.data(), origin.size(), 0) != 0 ||
        ::setxattr(annotated.string().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(folder.path().string().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.path().string()
                     << " keeps no user attributes or no ACLs: " << std::strerror(errno);
    const auto before = attributesOf(annotated);
    ASSERT_TRUE(before && before->size() == 2);

    for (const Path& target : {annotated, plain})
        ASSERT_TRUE(replaceFileContent(target, [](std::ostream& out) { return bool(out << "new"); }));
    EXPECT_EQ(attributesOf(annotated), before);
    EXPECT_EQ(attributesOf(plain), (std::map<std::string, std::string>{})) << "nothing the folder gives new files";
    struct stat status{};
    ASSERT_EQ(::stat(annotated.string().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 02640u);
    EXPECT_EQ(contentOf(annotated), "new");
}

// A process that ends on an interruption removes what it is writing: the file written beside
// the target, and a temporary folder with everything in it however deep, a link in it going
// and never what it leads to; the target stays as it was.
TEST(FilesystemTest, AnInterruptionRemovesWhatIsBeingWritten)
{
    // Untracked, for the interruption to leave it.
    const TemporaryDirectory folder(Path(), TemporaryDirectory::KeepOnDestruction);
    const Utils::ScopeGuard removeFolder([&folder] { std::filesystem::remove_all(folder.path().string()); });
    const Path target = folder.path() / "kept.brx";
    std::ofstream(target.string()) << "old";
    const TemporaryDirectory extraction(folder.path());
    Path deep = extraction.path();
    for (int level = 0; level < 200; ++level)
        deep = deep / "d";
    ASSERT_TRUE(createDirectories(deep));
    std::ofstream((deep / "deepest.stl").string()) << "content";
    // More names than one read of a folder gives, and folders with content side by side.
    for (int i = 0; i < 300; ++i)
        std::ofstream((extraction.path() / ("entry-" + std::to_string(i) + ".stl")).string()) << i;
    for (const char* structure : {"L1", "L2", "L3"})
    {
        ASSERT_TRUE(createDirectories(extraction.path() / structure / "meshes"));
        std::ofstream((extraction.path() / structure / "meshes/mesh.stl").string()) << structure;
    }
    std::filesystem::create_symlink(target.string(), (extraction.path() / "L1/to-target").string());
    std::filesystem::create_directory_symlink(folder.path().string(), (extraction.path() / "to-folder").string());

    std::vector<std::string> namesWhileWriting;
    EXPECT_FALSE(replaceFileContent(target, [&](std::ostream& out) {
        out << "half";
        removeUnfinishedFiles();
        namesWhileWriting = namesIn(folder.path());
        return false;
    }));
    EXPECT_EQ(namesWhileWriting, std::vector<std::string>{"kept.brx"});
    EXPECT_EQ(contentOf(target), "old");
}
