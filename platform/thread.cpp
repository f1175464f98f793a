// Operating-system threads over POSIX threads. Priority classes map onto
// what an unprivileged process may do: lower classes raise the thread's
// nice value (a Linux thread has its own), the time-critical class asks
// for round-robin real-time scheduling and stays at normal priority when
// that is refused.
#include "platform/thread.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Nice offsets of the lower classes, relative to the process's own.
constexpr int kBelowNormalNice = 5;
constexpr int kLowestNice = 10;

thread_local bool t_hasPriority = true;

std::atomic<THREAD_FAILURE_REPORT> g_failureReport{nullptr};

bool ApplyPriority(ThreadPriority priority)
{
    switch (priority) {
    case ThreadPriority::Normal: return true;
    case ThreadPriority::TimeCritical: {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        return param.sched_priority >= 0 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    }
    case ThreadPriority::Lowest:
    case ThreadPriority::BelowNormal: {
        const pid_t tid = pid_t(syscall(SYS_gettid));
        const int offset = priority == ThreadPriority::Lowest ? kLowestNice : kBelowNormalNice;
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, id_t(tid));
        if (errno != 0)
            return false;
        return setpriority(PRIO_PROCESS, id_t(tid), current + offset) == 0;
    }
    }
    return false;
}

struct START {
    Thread::BODY body;
    void* context;
    ThreadPriority priority;
};

void* Trampoline(void* argument)
{
    const START start = *static_cast<START*>(argument);
    delete static_cast<START*>(argument);
    t_hasPriority = ApplyPriority(start.priority);
    try {
        start.body(start.context);
    } catch (const std::bad_alloc&) {
        ReportThreadFailure("a thread ran out of memory: its work ends there\n");
    }
    return nullptr;
}

} // namespace

ThreadPriority ThreadPriorityFromSetting(uint32_t setting)
{
    switch (setting) {
    case 0: return ThreadPriority::TimeCritical;
    case 1: return ThreadPriority::Normal;
    case 2: return ThreadPriority::Lowest;
    default: return ThreadPriority::BelowNormal;
    }
}

struct Thread::STATE {
    pthread_t handle{};
    bool started = false;
};

Thread::Thread() : m_state(std::make_unique<STATE>()) {}

Thread::~Thread() { Join(); }

bool Thread::Start(BODY body, void* context, ThreadPriority priority)
{
    if (!body || m_state->started)
        return false;
    auto* start = new START{body, context, priority};
    if (pthread_create(&m_state->handle, nullptr, Trampoline, start) != 0) {
        delete start;
        return false;
    }
    m_state->started = true;
    return true;
}

void Thread::Join()
{
    if (!m_state->started)
        return;
    pthread_join(m_state->handle, nullptr);
    m_state->started = false;
}

bool Thread::IsStarted() const { return m_state->started; }

bool CurrentThreadHasItsPriority() { return t_hasPriority; }

void SetThreadFailureReport(THREAD_FAILURE_REPORT report) { g_failureReport.store(report); }

void ReportThreadFailure(const char* text)
{
    if (THREAD_FAILURE_REPORT report = g_failureReport.load())
        report(text);
    else
        std::fputs(text, stderr);
}

} // namespace platform
