// Timers: made through the registry, elapsed and total times across
// updates, time since the last update, cycle counts between calls, and
// conversion of cycles to seconds, measured against the platform counter.
#include <gtest/gtest.h>

#include "engine/foundation/ptr.h"
#include "engine/foundation/registry.h"
#include "engine/foundation/timer.h"
#include "platform/clock.h"
#include "tests/support/capture_log.h"

namespace {

// Checks the timer by reading the platform counter just before and just after each call to it. The
// exact instant the timer samples is unknown, but it lies between the two readings, so the inner
// readings give a lower bound for a span and the outer ones an upper bound. The fixture makes a
// new timer through the registry for each test and drops it before the base fixture is torn down;
// left to the member's destructor, it would outlive that teardown.
class TimerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        timer = static_cast<qzcTimer*>(qzCreate(0x01000001u));
        ASSERT_NE(timer.get(), nullptr);
    }
    void TearDown() override
    {
        timer = nullptr;
        EngineTest::TearDown();
    }

    static double Seconds(int64_t ticks) { return double(ticks) / double(platform::PerformanceFrequency()); }

    qztPtr<qzcTimer> timer;
};

TEST_F(TimerTest, TheRegistryMakesTheTimerAndNotItsBase)
{
    EXPECT_EQ(timer->Class(), qzcTimer::StaticClass());
    EXPECT_EQ(timer->Class()->id, 0x01000001u);
    EXPECT_EQ(qzIsKindOf(timer->Class(), 5), 1);
    EXPECT_EQ(qzcBaseTimer::StaticClass()->id, 5u);
    EXPECT_EQ(qzFindClass(5), qzcBaseTimer::StaticClass());
    EXPECT_EQ(qzCreate(5), nullptr);  // abstract
    EXPECT_EQ(timer->GetElapsedTime(), 0.0f);
    EXPECT_EQ(timer->GetTotalTime(), 0.0f);
}

TEST_F(TimerTest, UpdatesMeasureTheTimeBetweenThem)
{
    timer->Reset();
    const int64_t start = platform::PerformanceCounter();
    platform::Sleep(10);
    const int64_t beforeFirst = platform::PerformanceCounter();
    timer->Update();
    const int64_t afterFirst = platform::PerformanceCounter();
    const float first = timer->GetElapsedTime();
    EXPECT_GE(first, 0.0099f);
    // start is read after Reset and beforeFirst before Update, so this span lies inside the
    // measured one. The factor 0.999 leaves room for rounding to float.
    EXPECT_GE(first, float(Seconds(beforeFirst - start)) * 0.999f);

    platform::Sleep(10);
    const int64_t beforeSecond = platform::PerformanceCounter();
    timer->Update();
    const int64_t afterSecond = platform::PerformanceCounter();
    const float second = timer->GetElapsedTime();
    EXPECT_GE(second, 0.0099f);
    EXPECT_GE(second, float(Seconds(beforeSecond - afterFirst)) * 0.999f);
    // The widest span the second update can cover runs from just before the first update to just
    // after the second.
    EXPECT_LE(second, float(Seconds(afterSecond - beforeFirst)) * 1.001f);
    // Total: from the reset to the last update, the sum of the two.
    EXPECT_NEAR(timer->GetTotalTime(), first + second, 1e-6f);

    // Time since the last update changes nothing.
    const int64_t beforeTime = platform::PerformanceCounter();
    const float since = timer->GetTime();
    const int64_t afterTime = platform::PerformanceCounter();
    // GetTime counts from an instant inside the second Update, so the upper bound starts at
    // beforeSecond and the lower one at afterSecond.
    EXPECT_LE(since, float(Seconds(afterTime - beforeSecond)) * 1.001f);
    EXPECT_GE(since, float(Seconds(beforeTime - afterSecond)) * 0.999f);
    EXPECT_EQ(timer->GetElapsedTime(), second);
    EXPECT_NEAR(timer->GetTotalTime(), first + second, 1e-6f);

    timer->Reset();
    EXPECT_EQ(timer->GetElapsedTime(), 0.0f);
    EXPECT_EQ(timer->GetTotalTime(), 0.0f);
}

TEST_F(TimerTest, CycleCountsMeasureFromThePreviousCall)
{
    // The first call measures from construction.
    qztPtr<qzcTimer> fresh;
    const int64_t beforeMade = platform::PerformanceCounter();
    fresh = static_cast<qzcTimer*>(qzCreate(0x01000001u));
    const int64_t afterMade = platform::PerformanceCounter();
    platform::Sleep(2);
    int64_t before = platform::PerformanceCounter();
    uint32_t cycles = fresh->GetCycleCount();
    int64_t after = platform::PerformanceCounter();
    EXPECT_GE(int64_t(cycles), before - afterMade);
    EXPECT_LE(int64_t(cycles), after - beforeMade);

    for (int n = 0; n < 3; ++n) {
        // The last pair of readings is kept before it is overwritten, because it brackets the call
        // this count starts from. A count still running from construction would exceed the upper
        // bound.
        const int64_t previousBefore = before, previousAfter = after;
        platform::Sleep(1 + n);
        before = platform::PerformanceCounter();
        cycles = fresh->GetCycleCount();
        after = platform::PerformanceCounter();
        EXPECT_GE(int64_t(cycles), before - previousAfter);
        EXPECT_LE(int64_t(cycles), after - previousBefore);
    }
}

TEST_F(TimerTest, ConvertDividesCyclesByTheFrequency)
{
    const double frequency = double(platform::PerformanceFrequency());
    // The largest value must convert as unsigned; read as signed it would come out negative. Exact
    // equality holds only if the division is done in double and rounded once, since a float cannot
    // hold 123456789 exactly.
    for (uint32_t cycles : {0u, 1u, 1000u, 123456789u, 0xFFFFFFFFu})
        EXPECT_EQ(timer->Convert(cycles), float(double(cycles) / frequency)) << cycles;
}

} // namespace
