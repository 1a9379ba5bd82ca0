// The stand-in host interrupted: a run, an open or a save that a signal ends leaves nothing
// behind, the target of a save as it was, and ends the host with one line, as SIGINT and
// SIGTERM say or as the signal itself would.
#include "platform/core/Filesystem.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/hostapp/HostProcess.h"
#include "tests/support/AccessControlList.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// How the host ended when it was sent a signal: its exit code, or -1 and the signal that
/// ended it.
struct Interruption
{
    int exitCode = -1;
    int endingSignal = 0;
    std::string lastLine;
    double secondsToEnd = 0;
};

/// Runs the host with the arguments, and the environment with `settings` added, as `user` where
/// one is given and ignoring the signals `ignored`, and sends it the signals, one after the
/// other, once `ready` says so, asked with what the host wrote on standard error so far
/// whenever it writes more and every tenth of a second.
Interruption interruptHost(const std::vector<std::string>& arguments, const std::vector<int>& signals,
                           const std::function<bool(const std::string&)>& ready,
                           const std::vector<std::string>& settings = {}, const OtherUser* user = nullptr,
                           const std::vector<int>& ignored = {})
{
    int errors[2];
    if (pipe(errors) != 0)
        return {};
    std::vector<std::string> words = {RIVIZED_HOST};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = settings;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t host = fork();
    if (host == 0)
    {
        dup2(nowhere, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        close(errors[1]);
        // Every signal with its default action and let through, as from a shell in the
        // foreground, whatever this process inherited.
        struct sigaction defaultAction{};
        defaultAction.sa_handler = SIG_DFL;
        for (int each = 1; each < NSIG; ++each)
            sigaction(each, &defaultAction, nullptr);
        struct sigaction ignoring{};
        ignoring.sa_handler = SIG_IGN;
        for (int each : ignored)
            sigaction(each, &ignoring, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!user || becomeUser(*user))
            execve(RIVIZED_HOST, argv.data(), envp.data());
        _exit(127);
    }
    close(nowhere);
    close(errors[1]);
    Interruption result;
    if (host < 0)
    {
        close(errors[0]);
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(5);
    std::optional<Clock::time_point> sent;
    std::string text;
    char chunk[4096];
    for (;;)
    {
        pollfd readable{errors[0], POLLIN, 0};
        if (Clock::now() > deadline)
        {
            kill(host, SIGKILL);
            ADD_FAILURE() << "the host did not end; it wrote:\n" << text;
            break;
        }
        if (poll(&readable, 1, 100) > 0)
        {
            const ssize_t n = read(errors[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, std::size_t(n));
        }
        if (!sent && ready(text))
        {
            for (int signal : signals)
                kill(host, signal);
            sent = Clock::now();
        }
    }
    close(errors[0]);
    int status = 0;
    waitpid(host, &status, 0);
    EXPECT_TRUE(sent) << "the host was not ready to be interrupted; it wrote:\n" << text;
    if (sent)
        result.secondsToEnd = std::chrono::duration<double>(Clock::now() - *sent).count();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    result.lastLine = text.substr(text.rfind('\n') + 1);
    return result;
}

/// Keeps the hosts that a test ends with SIGQUIT from dumping their core.
struct NoCoreDumps
{
    rlimit before{};
    NoCoreDumps()
    {
        getrlimit(RLIMIT_CORE, &before);
        rlimit none = before;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreDumps() { setrlimit(RLIMIT_CORE, &before); }
};

/// What a host ended by a signal other than SIGINT and SIGTERM gives its parent: no exit code.
constexpr int endedBySignal = -1;
}    // namespace

// Ctrl-C or SIGTERM during a long legal run ends it soon with exit code 130 or 143 and one
// line, and saves nothing: the target keeps its old content. The smoothing grid of 0.1 mm is
// computed without asking to stop (the host ends the run itself); the mean-shape update asks
// before every batch.
TEST(HostCommandLineTest, AnInterruptedRunEndsAtOnceAndSavesNothing)
{
    Filesystem::TemporaryDirectory folder;
    const std::string target = (folder.path() / "result.brx").string();
    struct Case
    {
        std::vector<std::string> arguments;
        std::string identifier;
        std::string progress;
        int signal;
        int exitCode;
    };
    const std::vector<std::string> smoothing = {"--run", "RivizedPluginSmoothMeshes", RIVIZED_SAMPLE_SPINE, "--set",
                                                "resolution=0.1"};
    const Case cases[] = {
        {smoothing, "RivizedPluginSmoothMeshes", "Smoothing meshes... (1 steps)", SIGINT, 130},
        {smoothing, "RivizedPluginSmoothMeshes", "Smoothing meshes... (1 steps)", SIGTERM, 143},
        {{"--run", "RivizedPluginGenerateLinearShapeModel", RIVIZED_SHAPE_MEAN, "--set",
          std::string("inputDirectory=") + RIVIZED_SHAPE_TRAINING, "--set", "updateMeanShape=true", "--set",
          "meanUpdateNumBatches=10000"},
         "RivizedPluginGenerateLinearShapeModel",
         "Computing mean shape (10000 steps)",
         SIGINT,
         130},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier + " " + strsignal(c.signal));
        std::ofstream(target) << "old content";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", target});
        const Interruption run = interruptHost(arguments, {c.signal}, [&c](const std::string& text) {
            return text.find(c.progress) != std::string::npos;
        });
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.lastLine, "rivized-host: the run of " + c.identifier + " was interrupted; nothing is saved");
        EXPECT_LT(run.secondsToEnd, 10.0);
        EXPECT_EQ(fileContent(target), "old content");
    }
}

// A save interrupted while it writes ends with exit code 130 or 143 and one line, whether it
// follows a run or not: the target keeps its old content, and the file written beside it and
// anything in the temporary folder are gone. Any other signal that ends a process (a terminal
// that closes, a pipe without a reader, a user's signal) leaves nothing behind either, and ends
// the host as it would have ended it. A host started ignoring SIGINT (`trap '' INT`, or a job
// that a script sends to the background) or SIGTERM goes on when that one comes: the signal
// sent right after it ends the save. The save is held once written, as a large one takes its
// time.
TEST(HostCommandLineTest, AnInterruptedSaveLeavesTheTargetAndNothingElse)
{
    const NoCoreDumps noCoreDumps;
    Filesystem::TemporaryDirectory folder;
    const Filesystem::Path saved = folder.path() / "saved";
    const Filesystem::Path temporary = folder.path() / "tmp";
    ASSERT_TRUE(Filesystem::createDirectories(saved) && Filesystem::createDirectories(temporary));
    const std::string target = (saved / "result.brx").string();
    const std::vector<std::string> conversion = {RIVIZED_SAMPLE_SPINE};
    const std::vector<std::string> run = {"--run", "RivizedPluginEvaluateLinearShapeModel", RIVIZED_PLANTED_SHAPE_MODEL,
                                          "--set", "coefficients=1", "--focus", "0"};
    struct Case
    {
        const std::vector<std::string>& arguments;
        /// Sent in this order; the last one ends the host.
        std::vector<int> signals;
        int exitCode;
        /// The signals the host is started ignoring.
        std::vector<int> ignored = {};
    };
    const Case cases[] = {
        {conversion, {SIGINT}, 130},
        {conversion, {SIGTERM}, 143},
        {run, {SIGINT}, 130},
        {conversion, {SIGHUP}, endedBySignal},
        {conversion, {SIGQUIT}, endedBySignal},
        {conversion, {SIGPIPE}, endedBySignal},
        {run, {SIGUSR1}, endedBySignal},
        {conversion, {SIGRTMIN + 1}, endedBySignal},
        {conversion, {SIGINT, SIGTERM}, 143, {SIGINT}},
        // Of signals that come together the lowest is answered first: the one after an ignored
        // signal is of a higher number, so that the ignored one would end the host were it answered.
        {conversion, {SIGTERM, SIGRTMIN + 1}, endedBySignal, {SIGTERM}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.size() == 1 ? "a conversion" : "after a run");
        SCOPED_TRACE(strsignal(c.signals.back()));
        SCOPED_TRACE(c.ignored.empty() ? "" : std::string("ignoring ") + strsignal(c.ignored.front()));
        std::ofstream(target) << "old content";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", target});
        const auto partialExists = [&saved](const std::string&) {
            const std::vector<std::string> names = namesIn(saved);
            return std::any_of(names.begin(), names.end(),
                               [](const std::string& name) { return name.ends_with(".partial"); });
        };
        const Interruption save =
            interruptHost(arguments, c.signals, partialExists,
                          {"RIVIZED_SAVE_PAUSE_SECONDS=600", "TMPDIR=" + temporary.string()}, nullptr, c.ignored);
        EXPECT_EQ(save.exitCode, c.exitCode);
        EXPECT_EQ(save.endingSignal, c.exitCode == endedBySignal ? c.signals.back() : 0);
        EXPECT_EQ(save.lastLine, "rivized-host: saving " + target + " was interrupted; it is left as it was");
        EXPECT_TRUE(fileContent(target) == "old content") << "the target as it was";
        EXPECT_EQ(namesIn(saved), std::vector<std::string>{"result.brx"});
        EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
    }
}

// A save interrupted right before it replaces its target says that the target is left as it
// was, and one interrupted once it has replaced it says so, and that the target holds the new
// content, whether it put a new file in the target's place or, by another user, wrote into the
// file: a script that trusts the line keeps the right data. The save is held at either moment.
TEST(HostCommandLineTest, ASaveInterruptedOnceItReplacedItsTargetSaysSo)
{
    Filesystem::TemporaryDirectory reference;
    const ByteBuffer newContent = savedSpine(reference);
    const ByteBuffer oldContent = {'o', 'l', 'd'};
    Filesystem::TemporaryDirectory folder;
    ASSERT_EQ(chmod(folder.path().string().c_str(), 0777), 0);
    const std::string target = (folder.path() / "result.brx").string();
    const auto heldBeside = [&folder](const std::string&) { return namesIn(folder.path()).size() == 2; };
    const auto heldReplaced = [&](const std::string&) {
        return namesIn(folder.path()) == std::vector<std::string>{"result.brx"} && readFile(target) == newContent;
    };
    struct Case
    {
        const char* moment;
        std::string pause;
        std::function<bool(const std::string&)> held;
        int signal;
        int exitCode;
        std::string line;
        const ByteBuffer& content;
        std::optional<OtherUser> as = std::nullopt;
    };
    const std::string leftAsItWas = "rivized-host: saving " + target + " was interrupted; it is left as it was";
    const std::string replaced =
        "rivized-host: saving " + target + " was interrupted after it was replaced; it holds the new content";
    std::vector<Case> cases = {
        {"before the target is replaced", "RIVIZED_SAVE_PAUSE_SECONDS=600", heldBeside, SIGINT, 130, leftAsItWas,
         oldContent},
        {"once the target is replaced", "RIVIZED_REPLACED_PAUSE_SECONDS=600", heldReplaced, SIGINT, 130, replaced,
         newContent},
        {"once the target is replaced", "RIVIZED_REPLACED_PAUSE_SECONDS=600", heldReplaced, SIGTERM, 143, replaced,
         newContent},
    };
    if (whyNoOtherUsers().empty())
        cases.push_back({"once another user wrote the whole new content into the target",
                         "RIVIZED_REPLACED_PAUSE_SECONDS=600", heldReplaced, SIGINT, 130, replaced, newContent,
                         OtherUser{4243, 4243, {}}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.moment);
        SCOPED_TRACE(strsignal(c.signal));
        std::filesystem::remove(target);
        writeFile(target, oldContent);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        const Interruption save = interruptHost({RIVIZED_SAMPLE_SPINE, "--save", target}, {c.signal}, c.held, {c.pause},
                                                c.as ? &*c.as : nullptr);
        EXPECT_EQ(save.exitCode, c.exitCode);
        EXPECT_EQ(save.lastLine, c.line);
        EXPECT_TRUE(readFile(target) == c.content);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"result.brx"});
    }
}

// A save that SIGKILL ends, which no process can answer, leaves the file it was writing beside
// its target readable and writable by its user alone, whatever the umask lets new files be and
// whatever the format: it holds the patient's data.
TEST(HostCommandLineTest, AFileLeftBySigkillIsItsUsersAlone)
{
    const mode_t umaskBefore = umask(022);
    const Utils::ScopeGuard restoreUmask([umaskBefore] { umask(umaskBefore); });
    Filesystem::TemporaryDirectory folder;
    for (const char* name : {"new.brx", "new.zip"})
    {
        SCOPED_TRACE(name);
        const auto partials = [&folder] {
            std::vector<std::string> names = namesIn(folder.path());
            std::erase_if(names, [](const std::string& each) { return !each.ends_with(".partial"); });
            return names;
        };
        const Interruption save =
            interruptHost({RIVIZED_SAMPLE_SPINE, "--save", (folder.path() / name).string()}, {SIGKILL},
                          [&](const std::string&) { return !partials().empty(); }, {"RIVIZED_SAVE_PAUSE_SECONDS=600"});
        EXPECT_EQ(save.endingSignal, SIGKILL);
        const std::vector<std::string> left = partials();
        ASSERT_EQ(left.size(), 1u);
        struct stat status{};
        ASSERT_EQ(stat((folder.path() / left[0]).string().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{left[0]}) << "no target yet";
        unlink((folder.path() / left[0]).string().c_str());
    }
}

// A save by another user writes into the file, which stays its owner's: interrupted once the
// first part of the new content is in, it has left the old content in part only, and its line
// says where the whole new content is, beside the file, and who may read it there: the file's
// group where the saver is a member, and no one the file does not let read it (its mode's group
// bits are an ACL's mask, which may let the group less).
TEST(HostCommandLineTest, ASaveInterruptedWhileItWritesIntoTheFileSaysWhereTheNewContentIs)
{
    if (const std::string why = whyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    Filesystem::TemporaryDirectory reference;
    const std::string written = (reference.path() / "spine.brx").string();
    ASSERT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(written)).first, 0);
    Filesystem::TemporaryDirectory folder;
    ASSERT_EQ(chmod(folder.path().string().c_str(), 0777), 0);
    const std::string target = (folder.path() / "shared.brx").string();
    struct Case
    {
        const char* saver;
        gid_t group;
        mode_t mode;
        /// The file's access ACL; none where empty.
        std::string acl;
        OtherUser as;
        gid_t groupLeft;
        mode_t modeLeft;
        std::string readers;
    };
    const Case cases[] = {
        {"a member of the file's group", 4244, 0660, "", {4243, 4243, {4244}}, 4244, 0660,
         "readable by user 4243 and group 4244"},
        {"named in the file's ACL, of a group it lets read nothing", 4244, 0660, accessControlList(06, 06, 0, 06, 0),
         {4243, 4243, {4244}}, 4244, 0600, "readable by user 4243 alone"},
        {"outside the file's group, which lets anyone write it", 4242, 0666, "", {4243, 4243, {}}, 4243, 0666, "readable by anyone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saver);
        std::ofstream(target) << "old content";
        ASSERT_EQ(chown(target.c_str(), 4242, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        if (!c.acl.empty() && setxattr(target.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0)
            GTEST_SKIP() << "the file system of " << target << " keeps no ACLs";

        const Interruption save = interruptHost(
            {RIVIZED_SAMPLE_SPINE, "--save", target}, {SIGINT},
            [&target](const std::string&) { return fileContent(target) != "old content"; },
            {"RIVIZED_SAVE_PAUSE_SECONDS=600"}, &c.as);
        EXPECT_EQ(save.exitCode, 130);
        const std::vector<std::string> names = namesIn(folder.path());
        ASSERT_EQ(names.size(), 2u);
        const std::string partial = (folder.path() / names[0]).string();
        EXPECT_TRUE(names[0].starts_with(".rivized-") && names[0].ends_with(".partial")) << names[0];
        EXPECT_EQ(save.lastLine, "rivized-host: saving " + target +
                                     " was interrupted while its new content was written into it; the whole new "
                                     "content is in " + partial + ", " + c.readers);
        EXPECT_TRUE(fileContent(partial) == fileContent(written)) << "what a save writes";
        struct stat left{};
        ASSERT_EQ(stat(partial.c_str(), &left), 0);
        EXPECT_EQ(left.st_uid, c.as.user);
        EXPECT_EQ(left.st_gid, c.groupLeft);
        EXPECT_EQ(left.st_mode & 07777, c.modeLeft);
        struct stat status{};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4242u);
        std::filesystem::remove(partial);
        std::filesystem::remove(target);
    }
}

// Ctrl-C, SIGTERM or a closed terminal while an archive opens ends the host at once with one
// line, and nothing of the archive's extraction is left in the temporary folder: it may hold a
// patient's data. The open is held once the archive is extracted.
TEST(HostCommandLineTest, AnInterruptedOpenLeavesNothingOfTheArchive)
{
    Filesystem::TemporaryDirectory folder;
    const Filesystem::Path temporary = folder.path() / "tmp";
    ASSERT_TRUE(Filesystem::createDirectories(temporary));
    const std::string archive = (folder.path() / "spine.zip").string();
    ASSERT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(archive)).first, 0);
    const auto extracted = [&temporary](const std::string&) {
        const std::vector<std::string> names = namesIn(temporary);
        return names.size() == 1 && !namesIn(temporary / names[0]).empty();
    };
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, endedBySignal}};
    for (const auto& [signal, exitCode] : cases)
    {
        SCOPED_TRACE(strsignal(signal));
        const Interruption open = interruptHost({archive, "--save", (folder.path() / "spine.brx").string()}, {signal},
                                                extracted,
                                                {"RIVIZED_OPEN_PAUSE_SECONDS=600", "TMPDIR=" + temporary.string()});
        EXPECT_EQ(open.exitCode, exitCode);
        EXPECT_EQ(open.endingSignal, exitCode == endedBySignal ? signal : 0);
        EXPECT_EQ(open.lastLine, "rivized-host: opening " + archive + " was interrupted");
        EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"spine.zip", "tmp"}));
    }
}

// Ctrl-C while the host renders, given no runtime folder (cron, su, a container), ends it at
// once with one line, and the runtime folder it made for Qt in the temporary folder is gone.
// The rendering is held once its pictures, one per X-ray, are written.
TEST(HostCommandLineTest, AnInterruptedRenderingLeavesNoRuntimeFolder)
{
    Filesystem::TemporaryDirectory folder;
    const Filesystem::Path temporary = folder.path() / "tmp";
    ASSERT_TRUE(Filesystem::createDirectories(temporary));
    const std::string picture = (folder.path() / "projected.png").string();
    const std::string lastPicture = (folder.path() / "projected-1.png").string();
    const Interruption rendering = interruptHost(
        {"--run", "RivizedPluginASCProjectionAlgorithm", RIVIZED_SAMPLE_SPINE,
         RIVIZED_SAMPLE_DATA_DIR "/sample-xrays.brx", "--render", picture},
        {SIGINT}, [&lastPicture](const std::string&) { return std::filesystem::exists(lastPicture); },
        {"RIVIZED_RENDER_PAUSE_SECONDS=600", "TMPDIR=" + temporary.string(), "XDG_RUNTIME_DIR="});
    EXPECT_EQ(rendering.exitCode, 130);
    EXPECT_EQ(rendering.lastLine, "rivized-host: rendering " + picture + " was interrupted");
    EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
}
