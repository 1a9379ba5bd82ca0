#include "platform/hostapp/RunInterruption.h"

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
std::atomic<bool> interrupted{false};
std::atomic<bool> lineWritten{false};
char lineText[512];
std::size_t lineLength = 0;
timer_t graceTimer;
struct sigaction previousInterruptAction;
struct sigaction previousAlarmAction;

constexpr long graceNanoseconds = 500'000'000;
static_assert(std::atomic<bool>::is_always_lock_free);

void writeLineOnce()
{
    if (lineWritten.exchange(true))
        return;
    const ssize_t written = write(STDERR_FILENO, lineText, lineLength);
    static_cast<void>(written);
}

extern "C" void endRun(int)
{
    writeLineOnce();
    _exit(RunInterruption::exitCode);
}

extern "C" void askRunToStop(int signal)
{
    if (interrupted.exchange(true))
        endRun(signal);
    itimerspec grace{};
    grace.it_value.tv_nsec = graceNanoseconds;
    timer_settime(graceTimer, 0, &grace, nullptr);
}

void install(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}
}    // namespace

RunInterruption::RunInterruption(const std::string& line)
{
    lineLength = std::min(line.size(), sizeof(lineText) - 1);
    std::memcpy(lineText, line.data(), lineLength);
    lineText[lineLength++] = '\n';
    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    timer_create(CLOCK_MONOTONIC, &expiry, &graceTimer);
    install(SIGALRM, endRun, &previousAlarmAction);
    install(SIGINT, askRunToStop, &previousInterruptAction);
}

RunInterruption::~RunInterruption()
{
    sigaction(SIGINT, &previousInterruptAction, nullptr);
    // After an interruption the grace timer stays armed: it also ends a host that stalls on its
    // way out.
    if (interrupted)
        return;
    timer_delete(graceTimer);
    sigaction(SIGALRM, &previousAlarmAction, nullptr);
}

bool RunInterruption::requested()
{
    return interrupted;
}

void RunInterruption::writeLine()
{
    writeLineOnce();
}
}    // namespace Revududu
