// Recursive critical sections and auto-/manual-reset events. Releases are
// awaited with generous deadlines; "nothing more happened" is checked after a
// short pause, which a correct event passes however slow the machine.
#include "platform/lock.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits up to ten seconds for the counter to reach the value.
bool Reaches(const std::atomic<int>& counter, int value)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (counter.load() < value) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Threads that each wait once for the event and count their release.
class Waiters {
public:
    Waiters(platform::Event& event, int count) : m_event(event), m_count(count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, &event] {
                if (event.Wait())
                    ++released;
            });
    }
    // Lets out any waiter a failed test left behind, so the test ends.
    ~Waiters()
    {
        while (released.load() < m_count) {
            m_event.Set();
            std::this_thread::sleep_for(1ms);
        }
        for (std::thread& thread : m_threads)
            thread.join();
    }
    std::atomic<int> released{0};

private:
    platform::Event& m_event;
    int m_count;
    std::vector<std::thread> m_threads;
};

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    platform::Event event;
    Waiters waiters(event, 3);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(waiters.released.load(), 0);
    for (int round = 1; round <= 3; ++round) {
        event.Set();
        ASSERT_TRUE(Reaches(waiters.released, round));
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(waiters.released.load(), round);
    }
    // The last waiter cleared the event again.
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, AutoResetIsClearedByTheWaitItSatisfies)
{
    platform::Event event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    platform::Event initiallySet(false, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    platform::Event event(true);
    {
        Waiters waiters(event, 3);
        event.Set();
        EXPECT_TRUE(Reaches(waiters.released, 3));
    }
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(10));
    EXPECT_TRUE(event.Wait());
    event.Reset();
    EXPECT_FALSE(event.Wait(0));

    platform::Event initiallySet(true, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_TRUE(initiallySet.Wait(0));
}

TEST(Event, WaitTimesOutWhenNotSet)
{
    platform::Event event;
    const int64_t start = platform::PerformanceCounter();
    EXPECT_FALSE(event.Wait(40));
    const double waited = double(platform::PerformanceCounter() - start) * 1000.0
        / double(platform::PerformanceFrequency());
    EXPECT_GE(waited, 35.0);
    EXPECT_LT(waited, 5000.0);

    platform::Event manual(true);
    EXPECT_FALSE(manual.Wait(5));
}

TEST(Event, SetFromAnotherThreadEndsATimedWait)
{
    platform::Event event;
    std::thread setter([&event] {
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_TRUE(event.Wait(10000));
    setter.join();
}

TEST(CriticalSection, IsRecursiveForItsOwnerAndExclusiveForOthers)
{
    platform::CriticalSection section;
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    auto otherTries = [&section] {
        bool entered = false;
        std::thread other([&] {
            entered = section.TryEnter();
            if (entered)
                section.Leave();
        });
        other.join();
        return entered;
    };
    EXPECT_FALSE(otherTries());
    section.Leave();
    section.Leave();
    EXPECT_FALSE(otherTries());
    section.Leave();
    EXPECT_TRUE(otherTries());
}

} // namespace
