// Time and processor services over CLOCK_MONOTONIC and the C++ thread library.
//
// The performance counter counts nanoseconds, so its frequency is fixed at
// 1e9 ticks per second and never goes backwards.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;
}

int64_t PerformanceCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + int64_t(now.tv_nsec);
}

int64_t PerformanceFrequency() { return kNanosecondsPerSecond; }

void Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

} // namespace platform
