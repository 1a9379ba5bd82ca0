#include "platform/hostapp/RunInterruption.h"

#include "platform/core/String.h"
#include "platform/core/UnfinishedFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace Revududu
{
namespace
{
// Shared with the signal handlers, which may only touch lock-free atomics and fixed storage and
// make async-signal-safe calls.
std::atomic<int> firstSignal{0};
std::atomic<bool> endsAtOnce{false};
std::atomic<bool> lineWritten{false};
// Room for a whole line of the host's (String::printableLine()) and its end.
using LineStorage = char[String::lineLengthLimit + 1];
LineStorage lineText;
std::size_t lineLength = 0;
LineStorage lineOnceReplacedText;
std::size_t lineOnceReplacedLength = 0;
std::uint64_t replacedBefore = 0;
timer_t graceTimer;
struct sigaction previousInterruptAction;
struct sigaction previousTerminateAction;
/// Per signal, whether it ends the process after the clean-up, and its action before.
bool endsAfterCleanUp[NSIG];
struct sigaction previousEndingActions[NSIG];

constexpr long graceNanoseconds = 500'000'000;
constexpr int interruptions[] = {SIGINT, SIGTERM};
// The signals besides the interruptions whose default action ends the process and that come
// from outside it, the real-time ones aside. SIGALRM is the grace timer's once a run was asked
// to stop.
constexpr int endingSignals[] = {SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                                 SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void writeText(const char* text, std::size_t length)
{
    const ssize_t written = write(STDERR_FILENO, text, length);
    static_cast<void>(written);
}

/// Puts the line and its end into the storage; gives their length.
std::size_t copyLine(const std::string& line, LineStorage& text)
{
    const std::size_t length = std::min(line.size(), sizeof(text) - 1);
    std::memcpy(text, line.data(), length);
    text[length] = '\n';
    return length + 1;
}

void writeLineOnce()
{
    if (lineWritten.exchange(true))
        return;
    // A save interrupted while it writes into its target says where the whole new content is
    // instead.
    const char* kept = Filesystem::keptFileNote();
    if (!kept && lineOnceReplacedLength > 0 && Filesystem::replacedTargets() != replacedBefore)
        return writeText(lineOnceReplacedText, lineOnceReplacedLength);
    if (!kept)
        return writeText(lineText, lineLength);
    constexpr char host[] = "rivized-host: ";
    static_assert(sizeof host - 1 <= Filesystem::keptNotePrefixRoom);
    writeText(host, sizeof host - 1);
    writeText(kept, std::strlen(kept));
    writeText("\n", 1);
}

extern "C" void endProcess(int)
{
    Filesystem::removeUnfinishedFiles();
    writeLineOnce();
    _exit(RunInterruption::exitCode());
}

extern "C" void endAsTheSignalWould(int signal)
{
    Filesystem::removeUnfinishedFiles();
    writeLineOnce();
    struct sigaction defaultAction{};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    // Blocked while its handler runs, the signal comes again once let through, and ends the
    // process as it would have without the handler (with a core dump, for SIGQUIT).
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

void install(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Whichever signal comes, the others wait for its handler.
    for (int other : interruptions)
        sigaddset(&action.sa_mask, other);
    for (int other = 1; other < NSIG; ++other)
        if (endsAfterCleanUp[other])
            sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, previous);
}

extern "C" void onInterruption(int signal)
{
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signal) || endsAtOnce)
        endProcess(signal);
    install(SIGALRM, endProcess, nullptr);
    itimerspec grace{};
    grace.it_value.tv_nsec = graceNanoseconds;
    timer_settime(graceTimer, 0, &grace, nullptr);
}

/// Gives the interruption its handler, unless the host was started ignoring it (`trap '' INT`,
/// or a job that a script sends to the background): whoever started it so meant it to go on.
/// `previous` gets the action either way, for the destructor to put back.
void catchUnlessIgnored(int signal, struct sigaction* previous)
{
    if (sigaction(signal, nullptr, previous) == 0 && !(previous->sa_flags & SA_SIGINFO) &&
        previous->sa_handler == SIG_IGN)
        return;
    install(signal, onInterruption, previous);
}

/// Gives every ending signal whose action is the default one the clean-up before it.
void catchEndingSignals()
{
    const auto catchIfDefault = [](int signal) {
        struct sigaction current{};
        endsAfterCleanUp[signal] = sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
                                   current.sa_handler == SIG_DFL;
    };
    for (int signal : endingSignals)
        catchIfDefault(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        catchIfDefault(signal);
    for (int signal = 1; signal < NSIG; ++signal)
        if (endsAfterCleanUp[signal])
            install(signal, endAsTheSignalWould, &previousEndingActions[signal]);
}
}    // namespace

RunInterruption::RunInterruption(const std::string& line, Ending ending, const std::string& lineOnceReplaced)
{
    lineLength = copyLine(line, lineText);
    lineOnceReplacedLength = lineOnceReplaced.empty() ? 0 : copyLine(lineOnceReplaced, lineOnceReplacedText);
    replacedBefore = Filesystem::replacedTargets();
    endsAtOnce = ending == Ending::AtOnce;
    if (!endsAtOnce)
    {
        sigevent expiry{};
        expiry.sigev_notify = SIGEV_SIGNAL;
        expiry.sigev_signo = SIGALRM;
        timer_create(CLOCK_MONOTONIC, &expiry, &graceTimer);
    }
    catchEndingSignals();
    catchUnlessIgnored(SIGINT, &previousInterruptAction);
    catchUnlessIgnored(SIGTERM, &previousTerminateAction);
}

RunInterruption::~RunInterruption()
{
    sigaction(SIGINT, &previousInterruptAction, nullptr);
    sigaction(SIGTERM, &previousTerminateAction, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        if (std::exchange(endsAfterCleanUp[signal], false) && (signal != SIGALRM || !requested()))
            sigaction(signal, &previousEndingActions[signal], nullptr);
    // After an interruption the grace timer stays armed: it also ends a host that stalls on its
    // way out.
    if (endsAtOnce || requested())
        return;
    timer_delete(graceTimer);
}

bool RunInterruption::requested()
{
    return firstSignal != 0;
}

int RunInterruption::exitCode()
{
    return 128 + firstSignal;
}

void RunInterruption::writeLine()
{
    writeLineOnce();
}
}    // namespace Revududu
