// THREAD: a body that runs on an operating-system thread of its own (script
// "Thread" objects, sound decoding); THREAD_FUNCTION: the THREAD that runs
// one script function on a VM_THREAD of its own.
//
// What always holds:
// - a THREAD runs at most one body at a time: Start of a running thread
//   does nothing; `running` is 1 from Start until the body has returned;
// - a subclass destructor calls EndBody first, so no body runs on a
//   half-destroyed object; the THREAD destructor then joins;
// - a THREAD_FUNCTION is a collector root: it marks and rebases its function
//   value, its object value (the owning "Thread" object, held while the body
//   runs so that the object stays alive) and the function being run; its
//   values are touched only with the script lock held;
// - a THREAD_FUNCTION is never destroyed while its body runs: the owner
//   hands it to ReleaseThreadFunction, which defers a running one until its
//   body has ended, because the body may need the script lock that the
//   destroying collector holds;
// - shut-down stops every body at its next instruction and joins it
//   (StopScriptThreads) before the arena is released.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/lock.h"
#include "platform/thread.h"
#include "runtime/script/vm/vm_thread.h"

class THREAD {
public:
    THREAD();
    virtual ~THREAD();
    THREAD(const THREAD&) = delete;
    THREAD& operator=(const THREAD&) = delete;

    // The thread's body, supplied by subclasses.
    virtual void Run() = 0;

    // Starts the body unless it runs already; false when nothing started.
    bool Start();
    bool IsRunning() const { return running.load() != 0; }
    // Joins the thread of a body that has ended; nothing while it runs.
    void JoinEnded();
    // Operating-system threads this object has started.
    uint32_t GetStartCount() const { return m_startCount.load(); }

    // Set to ask the body to end; cleared when the body ends.
    std::atomic<uint8_t> stopPending{0};
    // 0 time-critical, 1 normal, 2 lowest, any other below normal.
    uint32_t priority = 1;

protected:
    // Asks the body to end, waits until it has and joins the thread.
    void EndBody();

private:
    static void Trampoline(void* self);

    platform::Thread m_handle;
    platform::CriticalSection m_lock;  // guards start and destruction
    std::atomic<uint8_t> running{0};
    std::atomic<uint32_t> m_startCount{0};
};

class THREAD_FUNCTION : public THREAD, public FIRST_REFERENCE {
public:
    THREAD_FUNCTION();
    ~THREAD_FUNCTION() override;

    void Run() override;

    // Stores the function unless one is stored; false for a value that is
    // not a function.
    bool SetFunctionOnce(const SCRIPT_VALUE& value);
    // Stores the function, replacing one stored; false for a value that is
    // not a function.
    bool ReplaceFunction(const SCRIPT_VALUE& value);
    // Holds the owning object for the run and starts the body (nothing when
    // it runs already or the script system is shutting down).
    bool StartWith(NATIVE_OBJECT* owner);
    // Set when the function's process ended or shut-down began: the body
    // is to end at its next instruction.
    bool IsStopRequested() const { return m_stopRequested.load(); }
    // With the script lock held: asks the body to end at its next
    // instruction.
    void RequestStop();

    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    VM_THREAD vm;
    SCRIPT_VALUE function;
    SCRIPT_VALUE object;

private:
    // The function of the current run: kept apart from `function`, which a
    // script or a dying process may change while the run reads it.
    SCRIPT_VALUE m_call;
    std::atomic<bool> m_stopRequested{false};
};

// Destroys a thread function now when its body has ended, otherwise as soon
// as it has (see ReapScriptThreads). Safe inside a collection.
void ReleaseThreadFunction(THREAD_FUNCTION* function);
// Destroys the released thread functions whose bodies have ended.
void ReapScriptThreads();
// Waits until every body asked to stop (its process ended) has ended,
// asking again meanwhile; lets go of the script lock while it waits. Call
// before the program of an ended process is destroyed: a stopping body is
// still inside that program until it ends.
void WaitForStoppedScriptThreads();
// Shut-down: refuses further starts, stops every body at its next
// instruction, waits for them, joins and destroys the released ones.
// Must not be called with the script lock held by a body's caller.
void StopScriptThreads();
// Lets script threads start again (start-up of the script system).
void AllowScriptThreads();
// Bodies of thread functions running now.
uint32_t GetRunningScriptThreadCount();
// Live thread functions, released ones included.
uint32_t GetScriptThreadCount();
