// The stand-in host saving over a file that is there: only a regular file is replaced, by one
// that keeps what the old one carried (mode, owner, group, extended attributes, links), or a
// warning names what it cannot keep.
#include "platform/core/Filesystem.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/hostapp/HostProcess.h"
#include "tests/support/AccessControlList.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// What a save may not give the new file of what the old one had is named in one warning, and
// the save goes on: a process that is no member of the old file's group, and may not choose
// one, leaves the group without access, whatever the file's ACL gave it, and without the
// set-group-ID bit; the attributes and the ACL's other entries stay.
TEST(HostCommandLineTest, ASaveNamesWhatItCannotKeepOfTheTarget)
{
    if (geteuid() != 0 || !toolAvailable("setpriv --bounding-set=-all -- true"))
        GTEST_SKIP() << "needs root, to make a file of a group that a process without privileges is no member "
                        "of, and setpriv, to run the host so";
    Filesystem::TemporaryDirectory folder;
    const std::string target = (folder.path() / "shared.brx").string();
    std::ofstream(target) << "old content";
    ASSERT_EQ(chown(target.c_str(), 0, 4242), 0);
    ASSERT_EQ(chmod(target.c_str(), 02664), 0);
    const std::string origin = "scanner 7";
    const std::string acl = accessControlList(06, 04, 06, 06, 04);
    if (setxattr(target.c_str(), "user.origin", origin.data(), origin.size(), 0) != 0 ||
        setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << target << " keeps no user attributes or no ACLs";

    const ToolRun save = hostRun(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(target),
                                 "setpriv --bounding-set=-all -- ");
    EXPECT_EQ(save.exitCode, 0);
    EXPECT_EQ(save.output, "[warning] Filesystem: " + target +
                               ": saved without the old file's group 4242 (the new one's group has no access) and "
                               "set-group-ID bit, which the process may not set\n");
    struct stat status{};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(status.st_gid, 0u);
    char kept[64];
    const ssize_t length = getxattr(target.c_str(), "user.origin", kept, sizeof kept);
    EXPECT_EQ(std::string(kept, std::size_t(std::max<ssize_t>(length, 0))), origin);
    EXPECT_NE(fileContent(target), "old content");
}
