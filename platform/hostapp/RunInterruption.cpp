#include "platform/hostapp/RunInterruption.h"

#include "platform/core/UnfinishedFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace Revududu
{
namespace
{
// Shared with the signal handlers, which may only touch lock-free atomics and fixed storage and
// make async-signal-safe calls.
std::atomic<int> firstSignal{0};
std::atomic<bool> endsAtOnce{false};
std::atomic<bool> lineWritten{false};
char lineText[512];
std::size_t lineLength = 0;
timer_t graceTimer;
struct sigaction previousInterruptAction;
struct sigaction previousTerminateAction;
struct sigaction previousAlarmAction;

constexpr long graceNanoseconds = 500'000'000;
constexpr int interruptions[] = {SIGINT, SIGTERM};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void writeLineOnce()
{
    if (lineWritten.exchange(true))
        return;
    const ssize_t written = write(STDERR_FILENO, lineText, lineLength);
    static_cast<void>(written);
}

extern "C" void endProcess(int)
{
    Filesystem::removeUnfinishedFiles();
    writeLineOnce();
    _exit(RunInterruption::exitCode());
}

extern "C" void onInterruption(int signal)
{
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signal) || endsAtOnce)
        endProcess(signal);
    itimerspec grace{};
    grace.it_value.tv_nsec = graceNanoseconds;
    timer_settime(graceTimer, 0, &grace, nullptr);
}

void install(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Whichever interruption comes, the other waits for its handler.
    for (int other : interruptions)
        sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, previous);
}
}    // namespace

RunInterruption::RunInterruption(const std::string& line, Ending ending)
{
    lineLength = std::min(line.size(), sizeof(lineText) - 1);
    std::memcpy(lineText, line.data(), lineLength);
    lineText[lineLength++] = '\n';
    endsAtOnce = ending == Ending::AtOnce;
    if (!endsAtOnce)
    {
        sigevent expiry{};
        expiry.sigev_notify = SIGEV_SIGNAL;
        expiry.sigev_signo = SIGALRM;
        timer_create(CLOCK_MONOTONIC, &expiry, &graceTimer);
        install(SIGALRM, endProcess, &previousAlarmAction);
    }
    install(SIGINT, onInterruption, &previousInterruptAction);
    install(SIGTERM, onInterruption, &previousTerminateAction);
}

RunInterruption::~RunInterruption()
{
    sigaction(SIGINT, &previousInterruptAction, nullptr);
    sigaction(SIGTERM, &previousTerminateAction, nullptr);
    // After an interruption the grace timer stays armed: it also ends a host that stalls on its
    // way out.
    if (endsAtOnce || requested())
        return;
    timer_delete(graceTimer);
    sigaction(SIGALRM, &previousAlarmAction, nullptr);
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
