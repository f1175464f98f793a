// Operating-system threads: start a body on a thread of its own at a
// priority class, and wait for it to end.
//
// What always holds: a Thread object owns at most one started thread at a
// time; Join waits for it and makes the object free to start again; the
// destructor joins, so no started thread outlives its Thread object. The
// priority is applied by the new thread to itself before the body runs;
// classes that the process may not take without privileges (raised
// priorities) leave the thread at normal priority. A body that runs out of
// memory (std::bad_alloc) ends its thread, not the process, with one
// report (ReportThreadFailure).
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

enum class ThreadPriority : uint8_t {
    TimeCritical,
    Normal,
    Lowest,
    BelowNormal,
};

// The system's priority settings: 0 time-critical, 1 normal, 2 lowest, any
// other value below normal.
ThreadPriority ThreadPriorityFromSetting(uint32_t setting);

class Thread {
public:
    using BODY = void (*)(void* context);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread; false when a started thread has not
    // been joined yet or the system refuses a thread.
    bool Start(BODY body, void* context, ThreadPriority priority = ThreadPriority::Normal);
    // Waits for the started thread to end; does nothing without one. Never
    // called by the thread itself.
    void Join();
    bool IsStarted() const;

private:
    struct STATE;
    std::unique_ptr<STATE> m_state;
};

// Whether the calling thread could be given its priority class (false
// when the system refused, e.g. a raised priority without privileges).
// Answers for the priority its Thread was started with; true on threads
// that no Thread started.
bool CurrentThreadHasItsPriority();

// Where the reports of threads that ran out of memory go: the program's
// log once it sets one, standard error until then. Any thread may report.
using THREAD_FAILURE_REPORT = void (*)(const char* text);
void SetThreadFailureReport(THREAD_FAILURE_REPORT report);
void ReportThreadFailure(const char* text);

} // namespace platform
