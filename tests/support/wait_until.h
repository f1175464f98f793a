// Waiting in tests for something another thread or the clock brings about.
// A test never assumes how fast the machine is: it waits for the condition
// itself, polling, with a limit far beyond what an idle machine needs, so
// the suite passes on a machine loaded several times over. Only the limit
// is reported as a failure.
#pragma once

#include <chrono>
#include <thread>

// The longest a test waits for a condition before it fails.
constexpr std::chrono::seconds kGenerousWait{60};

// Polls `condition` every millisecond until it holds (true) or `limit` has
// passed (false).
template <class F>
bool WaitUntil(F&& condition, std::chrono::steady_clock::duration limit = kGenerousWait)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
