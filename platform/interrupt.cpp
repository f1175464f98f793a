// The signal handlers of SIGINT and SIGTERM.
#include "platform/interrupt.h"

#include "platform/box_process.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace platform {

namespace interrupt_detail {

std::atomic<int> g_signal{0};
std::atomic<bool> g_ending{false};

}  // namespace interrupt_detail

namespace {

using interrupt_detail::g_ending;
using interrupt_detail::g_signal;

std::atomic<INTERRUPT_POLL> g_poll{nullptr};

void OnInterrupt(int number)
{
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, number))
        _exit(kSecondInterruptExitStatus);
    // A message box that is showing holds the thread that must take the
    // interrupt: it is closed, unanswered.
    EndBoxProcess();
}

}  // namespace

void InstallInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RequestInterrupt(InterruptSource source)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, int(source));
    EndBoxProcess();
}

void LetEndFunctionsRun() { g_ending.store(true); }

void SetInterruptPoll(INTERRUPT_POLL poll) { g_poll.store(poll); }

void PollInterrupt()
{
    if (INTERRUPT_POLL poll = g_poll.load(std::memory_order_relaxed))
        poll();
}

const char* InterruptName()
{
    switch (g_signal.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case kWindowClose:
        return "window close";
    case kEscape:
        return "Esc";
    default:
        return "";
    }
}

}  // namespace platform
