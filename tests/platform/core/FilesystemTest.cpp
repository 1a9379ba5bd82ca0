#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/UnfinishedFile.h"
#include "tests/support/AccessControlList.h"
#include "tests/support/OtherUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu::Filesystem;
using Revududu::Testing::accessControlList;
using Revududu::Testing::OtherUser;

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

// An interruption while the new file takes its target's place says the target replaced exactly
// when the rename came first: the file system decides which of the two came first, the file
// gone from its own name or removed under it.
TEST(FilesystemTest, AnInterruptionAsTheNewFileTakesItsPlaceCountsTheTargetReplacedWhenItWas)
{
    const TemporaryDirectory folder(Path(), TemporaryDirectory::KeepOnDestruction);
    const Utils::ScopeGuard removeFolder([&folder] { std::filesystem::remove_all(folder.path().string()); });
    const std::string target = (folder.path() / "scan.nii").string();
    const std::string beside = (folder.path() / ".rivized-0.partial").string();
    for (const bool renamedFirst : {false, true})
    {
        SCOPED_TRACE(renamedFirst ? "the rename first" : "the interruption first");
        std::ofstream(target) << "old";
        std::ofstream(beside) << "new";
        UnfinishedFile unfinished;
        ASSERT_TRUE(unfinished.track(beside));
        unfinished.beginReplacing();
        const std::uint64_t before = replacedTargets();
        if (renamedFirst)
        {
            ASSERT_EQ(::rename(beside.c_str(), target.c_str()), 0);
        }
        removeUnfinishedFiles();
        EXPECT_EQ(replacedTargets() != before, renamedFirst);
        EXPECT_EQ(contentOf(Path(target)), renamedFirst ? "new" : "old");
        EXPECT_FALSE(Path(beside).exists());
    }
}

// A file saved where none was is readable and writable by the process's user alone until it is
// whole, then gets the mode any new file gets there: what the umask leaves, or what the
// folder's default ACL gives, its entries included.
TEST(FilesystemTest, ANewFileIsItsUsersAloneUntilItIsWhole)
{
    const mode_t umaskBefore = ::umask(022);
    const Utils::ScopeGuard restoreUmask([umaskBefore] { ::umask(umaskBefore); });
    TemporaryDirectory folder;
    ASSERT_TRUE(createDirectories(folder.path() / "plain") && createDirectories(folder.path() / "inheriting"));
    const std::string acl = accessControlList(06, 06, 04, 06, 04);
    const bool inherits = ::setxattr((folder.path() / "inheriting").string().c_str(), "system.posix_acl_default",
                                     acl.data(), acl.size(), 0) == 0;
    for (const char* within : {"plain", "inheriting"})
    {
        if (within == std::string("inheriting") && !inherits)
            continue;
        SCOPED_TRACE(within);
        const Path inside = folder.path() / within;
        std::vector<mode_t> whileWritten;
        ASSERT_TRUE(replaceFileContent(inside / "new.stl", [&](std::ostream& out) {
            for (const std::string& name : namesIn(inside))
                whileWritten.push_back(mode_t(std::filesystem::status((inside / name).string()).permissions()));
            return bool(out << "new");
        }));
        EXPECT_EQ(whileWritten, std::vector<mode_t>{0600});
        std::ofstream((inside / "made.stl").string()) << "made as any file is";
        EXPECT_EQ(std::filesystem::status((inside / "new.stl").string()).permissions(),
                  std::filesystem::status((inside / "made.stl").string()).permissions());
        EXPECT_EQ(attributesOf(inside / "new.stl"), attributesOf(inside / "made.stl"));
    }
}

namespace
{
/// What a save must keep of a file: whose it is, its mode, its extended attributes and the file
/// itself (its links).
struct KeptStatus
{
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    ino_t file = 0;
    std::optional<std::map<std::string, std::string>> attributes;

    bool operator==(const KeptStatus&) const = default;
};

void PrintTo(const KeptStatus& status, std::ostream* out)
{
    *out << "owner " << status.owner << ", group " << status.group << ", mode " << std::oct << status.mode
         << std::dec << ", file " << status.file << ", " << (status.attributes ? status.attributes->size() : 0)
         << " attribute(s)";
}

KeptStatus keptStatusOf(const Path& file)
{
    struct stat status{};
    ::stat(file.string().c_str(), &status);
    return {status.st_uid, status.st_gid, status.st_mode & 07777, status.st_ino, attributesOf(file)};
}

/// Saves the content in a child process, as `saver` where one is given: "saved", or why not.
std::string saveInChild(const OtherUser* saver, const Path& target, const std::function<bool()>& meanwhile = {})
{
    const auto run = Revududu::Testing::runInChild(saver, [&] {
        const bool saved = replaceFileContent(target, [&](std::ostream& out) {
            out << "new content";
            return !meanwhile || meanwhile();
        });
        std::printf("%s", saved ? "saved" : replacementFailure().c_str());
        return 0;
    });
    return run.exitCode == 0 ? run.output : "the child failed: " + run.output;
}

constexpr uid_t owner = 4242;
const OtherUser collaborator{4243, 4243, {}};
}    // namespace

// A new file in the place of another user's would be the saver's, or the owner's outside the
// file's group the wrong group's: the new content is written into the file instead, which
// keeps its owner, group, mode, ACL (with the saver's entry), attributes and links. One who may
// not write into it is refused before anything is written.
TEST(FilesystemTest, ASaveByAnotherUserWritesIntoTheFile)
{
    if (const std::string why = Revududu::Testing::whyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    TemporaryDirectory folder;
    ASSERT_EQ(::chmod(folder.path().string().c_str(), 0777), 0);
    const Path target = folder.path() / "scan.nii";
    struct Case
    {
        const char* saver;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool aclForSaver;
        OtherUser as;
        const char* failure;
    };
    const Case cases[] = {
        {"named in the file's ACL", owner, owner, 0640, true, collaborator, nullptr},
        {"a member of the file's group", owner, 4244, 0660, false, {4243, 4243, {4244}}, nullptr},
        {"its owner, outside its group", 4243, 4244, 0640, false, collaborator, nullptr},
        {"let read it only", owner, owner, 0644, false, collaborator,
         "it may not be written into (Permission denied), and a new file in its place would not keep its owner 4242 "
         "and group 4242"},
        {"let read it only, outside its group", 4243, 4244, 0444, false, collaborator,
         "it may not be written into (Permission denied), and a new file in its place would not keep its group 4244"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saver);
        std::ofstream(target.string()) << "old content";
        ASSERT_EQ(::chown(target.string().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(target.string().c_str(), c.mode), 0);
        const std::string origin = "scanner 7";
        const std::string acl = accessControlList(06, 06, 04, 06, 04);
        if (::setxattr(target.string().c_str(), "user.origin", origin.data(), origin.size(), 0) != 0 ||
            (c.aclForSaver &&
             ::setxattr(target.string().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0))
            GTEST_SKIP() << "the file system of " << target.string() << " keeps no user attributes or no ACLs";
        const KeptStatus before = keptStatusOf(target);

        EXPECT_EQ(saveInChild(&c.as, target), c.failure ? c.failure : "saved");
        EXPECT_EQ(contentOf(target), c.failure ? "old content" : "new content");
        EXPECT_EQ(keptStatusOf(target), before);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"scan.nii"});
        std::filesystem::remove(target.string());
    }
}

// What the save checked at its start is checked again right before the new content takes the
// file's place, whether it replaces the file or, saved by another user, is written into it: the
// folder is held from the start (a folder moved meanwhile gets the file, and an interruption
// then leaves nothing in it), and what took the file's place (a FIFO, a second hard link,
// another program's file) is kept, and the save refused; nothing is left beside it either way.
TEST(FilesystemTest, ASaveChecksTheFileAgainRightBeforeItTakesItsPlace)
{
    // Untracked, for the interruption to leave it.
    const TemporaryDirectory base(Path(), TemporaryDirectory::KeepOnDestruction);
    const Utils::ScopeGuard removeBase([&base] { std::filesystem::remove_all(base.path().string()); });
    ASSERT_EQ(::chmod(base.path().string().c_str(), 0777), 0);
    const Path folder = base.path() / "data";
    const Path moved = base.path() / "moved";
    const auto write = [](const Path& file, const char* content) {
        std::ofstream(file.string()) << content;
        return true;
    };
    struct Case
    {
        const char* what;
        bool existing;
        std::function<bool()> meanwhile;
        /// What the save says; empty for any refusal.
        std::string failure;
        std::vector<std::string> namesAfter;
        const char* contentAfter;
        Path at;
    };
    const std::string refused = ", which a save does not replace; save to a regular file or a new name";
    const std::string anotherFile = "another program replaced, moved or removed it while it was saved, and what is "
                                    "there now is kept; save again";
    const std::string links = "it is one of 2 hard links to the same file, which a new file in its place would split "
                              "from the others; save to another name, or remove the other links first";
    const Case cases[] = {
        {"the folder moved", true, [&] { return ::rename(folder.string().c_str(), moved.string().c_str()) == 0; },
         "saved", {"scan.nii"}, "new content", moved},
        {"the folder moved, then the process interrupted", true,
         [&] {
             ::rename(folder.string().c_str(), moved.string().c_str());
             removeUnfinishedFiles();
             return false;
         },
         "", {"scan.nii"}, "old content", moved},
        {"a FIFO in its place", true,
         [&] { return ::unlink((folder / "scan.nii").string().c_str()) == 0 &&
                      ::mkfifo((folder / "scan.nii").string().c_str(), 0666) == 0; },
         "it is a FIFO" + refused, {"scan.nii"}, nullptr, folder},
        {"a second hard link to it", true,
         [&] { return ::link((folder / "scan.nii").string().c_str(), (folder / "other.nii").string().c_str()) == 0; },
         links, {"other.nii", "scan.nii"}, "old content", folder},
        {"another program's file in its place", true,
         [&] { return write(folder / "theirs", "their content") &&
                      ::rename((folder / "theirs").string().c_str(), (folder / "scan.nii").string().c_str()) == 0; },
         anotherFile, {"scan.nii"}, "their content", folder},
        {"another program's file where none was", false, [&] { return write(folder / "scan.nii", "their content"); },
         anotherFile, {"scan.nii"}, "their content", folder},
    };
    const bool otherUsers = Revududu::Testing::whyNoOtherUsers().empty();
    for (const Case& c : cases)
        for (const OtherUser* saver : {static_cast<const OtherUser*>(nullptr), &collaborator})
        {
            if (saver && !otherUsers)
                continue;
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(saver ? "written into by another user" : "replaced");
            std::filesystem::remove_all(moved.string());
            ASSERT_TRUE(createDirectories(folder));
            ASSERT_EQ(::chmod(folder.string().c_str(), 0777), 0);
            if (c.existing)
            {
                std::ofstream((folder / "scan.nii").string()) << "old content";
                ASSERT_TRUE(!otherUsers || ::chown((folder / "scan.nii").string().c_str(), owner, owner) == 0);
                ASSERT_EQ(::chmod((folder / "scan.nii").string().c_str(), 0666), 0);
            }
            const std::string saved = saveInChild(saver, folder / "scan.nii", c.meanwhile);
            if (c.failure.empty())
                EXPECT_NE(saved, "saved");
            else
                EXPECT_EQ(saved, c.failure);
            EXPECT_EQ(namesIn(c.at), c.namesAfter);
            if (c.contentAfter)
                EXPECT_EQ(contentOf(c.at / "scan.nii"), c.contentAfter);
            else
                EXPECT_TRUE(std::filesystem::is_fifo((c.at / "scan.nii").string()));
            std::filesystem::remove_all(c.at.string());
        }
}
