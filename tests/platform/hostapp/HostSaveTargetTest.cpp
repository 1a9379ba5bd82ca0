// The stand-in host saving over a file that is there: only a regular file is replaced, by one
// that keeps what the old one carried (mode, owner, group, extended attributes, links), or,
// saved by another user, written into; a warning names what it cannot keep.
#include "platform/core/Filesystem.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/hostapp/HostProcess.h"
#include "tests/support/AccessControlList.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

// Only a regular file, or a name where nothing is, is saved to: a FIFO, a device or a folder,
// named or at the end of a link, is refused in one line and stays what it was (a save through
// a link to /dev/null would replace the system's).
TEST(HostCommandLineTest, ASaveReplacesOnlyARegularFile)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    ASSERT_EQ(mkfifo(path("fifo.brx").c_str(), 0600), 0);
    ASSERT_TRUE(Filesystem::createDirectories(folder.path() / "folder.brx"));
    ASSERT_EQ(symlink("fifo.brx", path("to-fifo.brx").c_str()), 0);
    ASSERT_EQ(symlink(path("folder.brx").c_str(), path("to-folder.zip").c_str()), 0);
    // A null device of its own, where the process may make one.
    const bool device = mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (device)
    {
        ASSERT_EQ(symlink("null", path("to-device.brx").c_str()), 0);
    }
    struct Case
    {
        std::string name;
        std::string refusal;
    };
    const std::string refused = ", which a save does not replace; save to a regular file or a new name";
    const Case cases[] = {
        {"fifo.brx", "it is a FIFO" + refused},
        {"to-fifo.brx", "it leads to " + path("fifo.brx") + ", a FIFO" + refused},
        {"to-folder.zip", "it leads to " + path("folder.brx") + ", a folder" + refused},
        {"to-device.brx", "it leads to " + path("null") + ", a character device" + refused},
    };
    for (const Case& c : cases)
    {
        if (c.name == "to-device.brx" && !device)
            continue;
        SCOPED_TRACE(c.name);
        const auto [exitCode, lastLine] =
            runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(path(c.name)));
        EXPECT_EQ(exitCode, 2);
        EXPECT_EQ(lastLine, "rivized-host: cannot save " + path(c.name) + ": " + c.refusal);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.brx")));
    EXPECT_TRUE(std::filesystem::is_directory(path("folder.brx")));
    EXPECT_TRUE(!device || std::filesystem::is_character_file(path("null")));
    EXPECT_EQ(namesIn(folder.path() / "folder.brx"), std::vector<std::string>{});
}

// A save replaces its target with a file as private as the old one, whatever the format; a new
// target is made as any new file is. A symbolic link stays, and the file it leads to gets the
// content; a file with another hard link is refused, both names keeping their content.
TEST(HostCommandLineTest, ASaveKeepsWhatTheTargetWas)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::string sample = shellQuoted(RIVIZED_SAMPLE_SPINE);
    const auto modeOf = [](const std::string& file) {
        struct stat status{};
        stat(file.c_str(), &status);
        return status.st_mode & 07777;
    };
    const std::pair<const char*, mode_t> modes[] = {
        {"private.brx", 0600}, {"group.brx", 0640},   {"private.zip", 0600},
        {"group.zip", 0640},   {"setgid.brx", 02644}, {"setuid-sticky.zip", 05600},
    };
    for (const auto& [name, mode] : modes)
    {
        SCOPED_TRACE(name);
        std::ofstream(path(name)) << "old content";
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
        EXPECT_EQ(runHost(sample + " --save " + shellQuoted(path(name))).first, 0);
        EXPECT_EQ(modeOf(path(name)), mode);
        EXPECT_NE(fileContent(path(name)), "old content");
    }
    std::ofstream(path("plain")) << "made as any file is";
    EXPECT_EQ(runHost(sample + " --save " + shellQuoted(path("new.brx"))).first, 0);
    EXPECT_EQ(modeOf(path("new.brx")), modeOf(path("plain")));

    // A chain of two relative links into another folder.
    ASSERT_TRUE(Filesystem::createDirectories(folder.path() / "data"));
    std::ofstream(path("data/spine.brx")) << "old content";
    ASSERT_EQ(chmod(path("data/spine.brx").c_str(), 0600), 0);
    ASSERT_EQ(symlink("spine.brx", path("data/latest.brx").c_str()), 0);
    ASSERT_EQ(symlink("data/latest.brx", path("link.brx").c_str()), 0);
    EXPECT_EQ(runHost(sample + " --save " + shellQuoted(path("link.brx"))).first, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.brx")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("data/latest.brx")));
    EXPECT_TRUE(fileContent(path("data/spine.brx")) == fileContent(path("new.brx"))) << "what a save writes";
    EXPECT_EQ(modeOf(path("data/spine.brx")), 0600u);
    EXPECT_EQ(namesIn(folder.path() / "data"), (std::vector<std::string>{"latest.brx", "spine.brx"}));

    std::ofstream(path("one.brx")) << "old content";
    ASSERT_EQ(link(path("one.brx").c_str(), path("other.brx").c_str()), 0);
    const auto [exitCode, lastLine] = runHost(sample + " --save " + shellQuoted(path("one.brx")));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(lastLine, "rivized-host: cannot save " + path("one.brx") +
                            ": it is one of 2 hard links to the same file, which a new file in its place would "
                            "split from the others; save to another name, or remove the other links first");
    EXPECT_EQ(fileContent(path("one.brx")), "old content");
    EXPECT_EQ(fileContent(path("other.brx")), "old content");
}

// A save by another user than the file's owner, or by its owner outside its group, cannot give
// a new file in its place the file's owner and group: it writes into the file instead, which
// stays its owner's, of its group, mode, ACL and attributes. What the kernel takes from a file
// that is written into (its set-group-ID bit, from a member of its group too where the group
// may run it; its capabilities) is named in one warning. One who may not write into the file,
// or may not make a file beside it, is refused in one line naming the cause, before anything is
// written.
TEST(HostCommandLineTest, ASaveByAnotherUserLeavesTheFileItsOwners)
{
    if (const std::string why = whyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    Filesystem::TemporaryDirectory folder;
    ASSERT_EQ(chmod(folder.path().string().c_str(), 0777), 0);
    const std::string target = (folder.path() / "shared.brx").string();
    const std::string reference = (folder.path() / "reference.brx").string();
    const std::string sample = shellQuoted(RIVIZED_SAMPLE_SPINE);
    ASSERT_EQ(runHost(sample + " --save " + shellQuoted(reference)).first, 0);
    const OtherUser collaborator{4243, 4243, {}};
    struct Case
    {
        const char* saver;
        uid_t owner;
        gid_t group;
        mode_t mode;
        /// The file's access ACL; none where empty.
        std::string acl;
        OtherUser as;
        int exitCode;
        std::string output;
        mode_t modeAfter;
        mode_t folderMode = 0777;
        /// Whether the file has capabilities.
        bool capable = false;
    };
    const std::string cannotSave = "rivized-host: cannot save " + target + ": Cannot write RevududuFile " + target +
                                   ": it may not be written into (Permission denied), and a new file in its place "
                                   "would not keep its owner 4242 and group 4242\n";
    const Case cases[] = {
        // The user 4243 reads and writes it, the group reads it.
        {"named in the file's ACL", 4242, 4242, 0640, accessControlList(06, 06, 04, 06, 0), collaborator, 0, "", 0660},
        {"a member of the file's group", 4242, 4244, 0660, "", {4243, 4243, {4244}}, 0, "", 0660},
        {"its owner, outside its group", 4243, 4244, 02660, "", collaborator, 0,
         "[warning] Filesystem: " + target + ": saved without the old file's set-group-ID bit, which the process may "
                                             "not set\n",
         0660},
        {"let read it only", 4242, 4242, 0644, "", collaborator, 2, cannotSave, 0644},
        {"a member of the file's group, which may run it", 4242, 4244, 02770, "", {4243, 4243, {4244}}, 0,
         "[warning] Filesystem: " + target + ": saved without the old file's set-group-ID bit, which the process may "
                                             "not set\n",
         0770},
        {"named in the ACL of a file with capabilities", 4242, 4242, 0640, accessControlList(06, 06, 04, 06, 0),
         collaborator, 0,
         "[warning] Filesystem: " + target + ": saved without the old file's capabilities (extended attribute "
                                             "\"security.capability\"), which the process may not set\n",
         0660, 0777, true},
        {"let write it, not its folder", 4242, 4242, 0666, "", collaborator, 2,
         "rivized-host: cannot save " + target + ": Cannot write RevududuFile " + target +
             ": a new file may not be made in its folder " + folder.path().string() +
             " (Permission denied), and a save writes the whole new content beside the file first\n",
         0666, 0755},
    };
    // As `setcap cap_net_bind_service+ep` sets them: the kernel's record of revision 2, effective,
    // with that one capability permitted.
    const std::uint32_t capabilityWords[] = {0x02000001, 1u << 10, 0, 0, 0};
    const std::string capabilities(reinterpret_cast<const char*>(capabilityWords), sizeof capabilityWords);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saver);
        ASSERT_EQ(chmod(folder.path().string().c_str(), c.folderMode), 0);
        std::ofstream(target) << "old content";
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        const std::string origin = "scanner 7";
        if (setxattr(target.c_str(), "user.origin", origin.data(), origin.size(), 0) != 0 ||
            (!c.acl.empty() &&
             setxattr(target.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0))
            GTEST_SKIP() << "the file system of " << target << " keeps no user attributes or no ACLs";
        if (c.capable &&
            setxattr(target.c_str(), "security.capability", capabilities.data(), capabilities.size(), 0) != 0)
            GTEST_SKIP() << "the file system of " << target << " keeps no file capabilities";
        struct stat before{};
        ASSERT_EQ(stat(target.c_str(), &before), 0);

        const ToolRun save = hostRunAs(c.as, sample + " --save " + shellQuoted(target));
        EXPECT_EQ(save.exitCode, c.exitCode);
        EXPECT_EQ(save.output, c.output);
        struct stat after{};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.modeAfter);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, its links kept";
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"user.origin", origin},
                                          {"system.posix_acl_access", c.acl}})
        {
            char kept[64];
            const ssize_t length = getxattr(target.c_str(), name, kept, sizeof kept);
            EXPECT_EQ(std::string(kept, std::size_t(std::max<ssize_t>(length, 0))), value) << name;
        }
        EXPECT_TRUE(fileContent(target) == (c.exitCode == 0 ? fileContent(reference) : "old content"))
            << "what a save writes";
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"reference.brx", "shared.brx"}));
        std::filesystem::remove(target);
    }
}
