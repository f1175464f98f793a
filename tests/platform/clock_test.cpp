// The performance counter, sleeping and the processor count. Bounds on
// elapsed time are generous: a loaded machine may oversleep, never undersleep.
#include "platform/clock.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Milliseconds between two counter readings.
double Milliseconds(int64_t from, int64_t to)
{
    return double(to - from) * 1000.0 / double(platform::PerformanceFrequency());
}

TEST(Clock, CountsNanoseconds)
{
    EXPECT_EQ(platform::PerformanceFrequency(), 1000000000);
}

TEST(Clock, NeverGoesBackwards)
{
    int64_t previous = platform::PerformanceCounter();
    for (int i = 0; i < 100000; ++i) {
        const int64_t now = platform::PerformanceCounter();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Clock, AgreesWithTheSteadyClock)
{
    const auto steadyStart = std::chrono::steady_clock::now();
    const int64_t start = platform::PerformanceCounter();
    platform::Sleep(50);
    const int64_t end = platform::PerformanceCounter();
    const auto steadyEnd = std::chrono::steady_clock::now();
    const double steady =
        std::chrono::duration<double, std::milli>(steadyEnd - steadyStart).count();
    EXPECT_LE(Milliseconds(start, end), steady + 1.0);
    EXPECT_GE(Milliseconds(start, end), 45.0);
}

// The raw ticks (the time-stamp counter where it is steady) turned into
// time by their own frequency.
TEST(Clock, TicksAgreeWithTheSteadyClock)
{
    ASSERT_GT(platform::TickFrequency(), 0);
    const auto steadyStart = std::chrono::steady_clock::now();
    const int64_t start = platform::Ticks();
    platform::Sleep(50);
    const int64_t end = platform::Ticks();
    const auto steadyEnd = std::chrono::steady_clock::now();
    const double steady =
        std::chrono::duration<double, std::milli>(steadyEnd - steadyStart).count();
    const double ticked = double(end - start) * 1000.0 / double(platform::TickFrequency());
    EXPECT_LE(ticked, steady + 1.0);
    EXPECT_GE(ticked, 45.0);
}

TEST(Sleep, WaitsAtLeastTheGivenTime)
{
    const int64_t start = platform::PerformanceCounter();
    platform::Sleep(20);
    const double slept = Milliseconds(start, platform::PerformanceCounter());
    EXPECT_GE(slept, 15.0);
    EXPECT_LT(slept, 5000.0);
}

// Sleep(0) gives the processor up and comes back: it waits for no timer.
// Each yield may let every other runnable thread take its slice first (on
// a machine loaded four times over, 100 yields took 1.8 s), so the bound is
// the suite's generous one: the calls return.
TEST(Sleep, ZeroOnlyYields)
{
    const int64_t start = platform::PerformanceCounter();
    for (int i = 0; i < 100; ++i)
        platform::Sleep(0);
    EXPECT_LT(Milliseconds(start, platform::PerformanceCounter()),
              double(std::chrono::duration_cast<std::chrono::milliseconds>(kGenerousWait).count()));
}

TEST(ProcessorCount, IsAtLeastOne)
{
    EXPECT_GE(platform::ProcessorCount(), 1);
}

} // namespace
