// Operating-system threads: a body runs on its own thread and Join waits
// for it; one started thread at a time; the priority settings and what
// the lower classes do to the thread's nice value.
#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Carries what Body saw on its own thread back to the test that started it. Only runs is atomic:
// Body writes the plain fields unguarded, so a test may read them only after the thread was
// joined, and the probe must outlive the thread.
struct PROBE {
    std::atomic<int> runs{0};
    std::thread::id where;
    int nice = 0;
    bool hasPriority = false;
    // Neither SCHED_OTHER nor SCHED_RR equals -1, so a body that never ran, or a failed query,
    // cannot pass for a real policy.
    int policy = -1;
};

int ThreadNice()
{
    // On Linux the nice value belongs to the thread, and PRIO_PROCESS accepts a thread id, so this
    // reads the calling thread's value and not the main thread's.
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

void Body(void* context)
{
    auto* probe = static_cast<PROBE*>(context);
    probe->where = std::this_thread::get_id();
    probe->nice = ThreadNice();
    probe->hasPriority = platform::CurrentThreadHasItsPriority();
    probe->policy = sched_getscheduler(0);
    // Long enough that a Join returning early would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Counted last, after the sleep: a count seen after Join shows that the whole body ran, not
    // just that it began.
    probe->runs.fetch_add(1);
}

} // namespace

TEST(ThreadTest, BodyRunsOnItsOwnThreadAndJoinWaitsForIt)
{
    PROBE probe;
    platform::Thread thread;
    ASSERT_TRUE(thread.Start(Body, &probe));
    EXPECT_TRUE(thread.IsStarted());
    thread.Join();
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_NE(probe.where, std::this_thread::get_id());
    EXPECT_FALSE(thread.IsStarted());
}

TEST(ThreadTest, OneStartedThreadAtATime)
{
    PROBE probe;
    platform::Thread thread;
    ASSERT_TRUE(thread.Start(Body, &probe));
    // Nothing has joined the first thread yet, so this start is refused; the count of 1 below
    // shows that no second body ran.
    EXPECT_FALSE(thread.Start(Body, &probe));
    thread.Join();
    EXPECT_EQ(probe.runs.load(), 1);
    // Joined, it starts again.
    ASSERT_TRUE(thread.Start(Body, &probe));
    thread.Join();
    EXPECT_EQ(probe.runs.load(), 2);
}

TEST(ThreadTest, JoinWithoutAThreadAndStartWithoutABodyDoNothing)
{
    platform::Thread thread;
    thread.Join();
    EXPECT_FALSE(thread.Start(nullptr, nullptr));
    EXPECT_FALSE(thread.IsStarted());
}

TEST(ThreadTest, DestructionJoins)
{
    // Declared outside the block so that it is still there when the thread's destructor waits for
    // Body.
    PROBE probe;
    {
        platform::Thread thread;
        ASSERT_TRUE(thread.Start(Body, &probe));
    }
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(ThreadTest, PrioritySettings)
{
    struct CASE {
        uint32_t setting;
        platform::ThreadPriority priority;
    };
    const CASE cases[] = {
        {0, platform::ThreadPriority::TimeCritical}, {1, platform::ThreadPriority::Normal},
        {2, platform::ThreadPriority::Lowest},       {3, platform::ThreadPriority::BelowNormal},
        {7, platform::ThreadPriority::BelowNormal},  {0xFFFFFFFFu, platform::ThreadPriority::BelowNormal},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(platform::ThreadPriorityFromSetting(c.setting), c.priority) << c.setting;
}

TEST(ThreadTest, LowerClassesRunAtHigherNiceValues)
{
    // The test process may itself run at a raised nice value, so the expectations are relative:
    // from 0 the lower classes give 5 and 10, from 12 they give 17 and 19.
    const int own = ThreadNice();
    PROBE normal, below, lowest;
    platform::Thread a, b, c;
    ASSERT_TRUE(a.Start(Body, &normal, platform::ThreadPriority::Normal));
    ASSERT_TRUE(b.Start(Body, &below, platform::ThreadPriority::BelowNormal));
    ASSERT_TRUE(c.Start(Body, &lowest, platform::ThreadPriority::Lowest));
    a.Join();
    b.Join();
    c.Join();
    EXPECT_EQ(normal.nice, own);
    EXPECT_TRUE(normal.hasPriority);
    EXPECT_TRUE(below.hasPriority);
    EXPECT_TRUE(lowest.hasPriority);
    // Nice values stop at 19.
    EXPECT_EQ(below.nice, std::min(own + 5, 19));
    EXPECT_EQ(lowest.nice, std::min(own + 10, 19));
}

TEST(ThreadTest, TimeCriticalRunsWithOrWithoutPrivileges)
{
    PROBE probe;
    platform::Thread thread;
    // Start must succeed even where the system refuses real-time scheduling, as Linux commonly
    // does for unprivileged processes.
    ASSERT_TRUE(thread.Start(Body, &probe, platform::ThreadPriority::TimeCritical));
    thread.Join();
    EXPECT_EQ(probe.runs.load(), 1);
    // Granted: real-time round robin; refused: the normal policy.
    EXPECT_EQ(probe.policy, probe.hasPriority ? SCHED_RR : SCHED_OTHER);
}
