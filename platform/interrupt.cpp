// The signal handlers of SIGINT and SIGTERM.
#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace platform {

namespace {

// 0: none; else the number of the first interrupt's signal.
std::atomic<int> g_signal{0};
std::atomic<bool> g_taken{false};

void OnInterrupt(int number)
{
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, number))
        _exit(kSecondInterruptExitStatus);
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

bool InterruptArrived() { return g_signal.load(std::memory_order_relaxed) != 0; }

bool TakeInterrupt() { return InterruptArrived() && !g_taken.exchange(true); }

const char* InterruptName()
{
    switch (g_signal.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "";
    }
}

}  // namespace platform
