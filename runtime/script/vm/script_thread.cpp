// THREAD and THREAD_FUNCTION: starting and ending bodies, the run of a
// script function on a thread's own VM_THREAD, and the list of thread
// functions that shut-down stops and joins.
//
// What always holds: the list of thread functions and the released list
// change only with the script lock held; a released thread function is
// destroyed only once its body has ended, so destroying it never waits for
// a body that needs the script lock.
#include "runtime/script/vm/script_thread.h"

#include <new>

#include "platform/thread.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "runtime/script/program/function.h"

namespace {

std::vector<THREAD_FUNCTION*>& ThreadFunctions()
{
    static std::vector<THREAD_FUNCTION*> functions;
    return functions;
}

// Released by their owners while their bodies still ran.
std::vector<THREAD_FUNCTION*>& Released()
{
    static std::vector<THREAD_FUNCTION*> released;
    return released;
}

std::atomic<bool> g_refuseStarts{false};

// A body still running this long after it was asked to stop is asked
// again: a nested run loop restores the running flag of the loop around it.
constexpr uint32_t kStopRepeatMilliseconds = 50;
constexpr uint32_t kWaitStepMilliseconds = 1;

} // namespace

// ---- THREAD

THREAD::THREAD() = default;

THREAD::~THREAD() { EndBody(); }

bool THREAD::Start()
{
    platform::CriticalSection& lock = m_lock;
    lock.Enter();
    // A thread being destroyed starts nothing (waiting here for its
    // destruction, which needs this lock, would never end).
    if (stopPending.load() != 0 || running.load() != 0) {
        lock.Leave();
        return false;
    }
    m_handle.Join();  // the previous body has ended; its thread is leaving
    // Set before the thread exists, so that a second Start right after this
    // one sees the body as running.
    running.store(1);
    const bool started = m_handle.Start(Trampoline, this, platform::ThreadPriorityFromSetting(priority));
    if (started)
        m_startCount.fetch_add(1);
    else
        running.store(0);
    lock.Leave();
    return started;
}

void THREAD::Trampoline(void* self)
{
    auto* thread = static_cast<THREAD*>(self);
    // Runs of scripts fail on their own when memory runs out; what else of
    // the thread's body runs out of it ends the thread as its end does.
    try {
        thread->Run();
    } catch (const std::bad_alloc&) {
        platform::ReportThreadFailure("a script thread ran out of memory: it ends there\n");
    }
    thread->running.store(0);
    thread->stopPending.store(0);
}

void THREAD::JoinEnded()
{
    m_lock.Enter();
    if (running.load() == 0)
        m_handle.Join();
    m_lock.Leave();
}

void THREAD::EndBody()
{
    stopPending.store(1);
    m_lock.Enter();
    m_handle.Join();
    stopPending.store(0);
    m_lock.Leave();
}

// ---- THREAD_FUNCTION

THREAD_FUNCTION::THREAD_FUNCTION()
{
    SCRIPT_LOCKED locked;
    ThreadFunctions().push_back(this);
}

THREAD_FUNCTION::~THREAD_FUNCTION()
{
    EndBody();
    SCRIPT_LOCKED locked;
    auto& functions = ThreadFunctions();
    functions.erase(std::remove(functions.begin(), functions.end(), this), functions.end());
    auto& released = Released();
    released.erase(std::remove(released.begin(), released.end(), this), released.end());
    function.Clear();
    object.Clear();
    m_call.Clear();
}

void THREAD_FUNCTION::Run()
{
    FUNCTION* called = nullptr;
    {
        SCRIPT_LOCKED locked;
        if (!m_stopRequested.load() && function.type == TYPE_FUNCTION && function.GetFunction()) {
            m_call.Clear();
            m_call.Assign(function);
            // Self is stacked here, with the lock held, rather than by the
            // call: the call would read the bound object without the lock
            // while another thread's collection may move it.
            SCRIPT_VALUE self;
            if (m_call.GetBoundObject())
                self.SetObject(m_call.GetBoundObject());
            else
                self.SetInteger(0);
            if (vm.Push(self))
                called = m_call.GetFunction();
        }
    }
    // The result stays in the thread's result register, which collections
    // rebase, and is dropped below.
    if (called)
        FUNCTION::Call(called, &vm, m_call, nullptr, false);
    SCRIPT_LOCKED locked;
    // A call refused before it ran, or stopped, may leave values behind.
    while (vm.depth > 0)
        vm.PopFunction();
    vm.frameCount = 0;
    vm.Pop(uint32_t(vm.sp));
    vm.result.Clear();
    m_call.Clear();
    object.Clear();
}

bool THREAD_FUNCTION::SetFunctionOnce(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_FUNCTION)
        return false;
    SCRIPT_LOCKED locked;
    if (function.type != TYPE_FUNCTION) {
        function.Clear();
        function.Assign(value);
    }
    return true;
}

bool THREAD_FUNCTION::ReplaceFunction(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_FUNCTION)
        return false;
    SCRIPT_LOCKED locked;
    function.Clear();
    function.Assign(value);
    return true;
}

bool THREAD_FUNCTION::StartWith(NATIVE_OBJECT* owner)
{
    SCRIPT_LOCKED locked;
    if (g_refuseStarts.load() || IsRunning())
        return false;
    object.Clear();
    object.SetObject(owner);
    m_stopRequested.store(false);
    vm.running = 1;
    if (Start())
        return true;
    object.Clear();
    return false;
}

void THREAD_FUNCTION::RequestStop()
{
    m_stopRequested.store(true);
    vm.running = 0;
}

void THREAD_FUNCTION::Relocate(const RELOCATION_TABLE& table)
{
    function.Relocate(table);
    object.Relocate(table);
    m_call.Relocate(table);
}

void THREAD_FUNCTION::Mark()
{
    function.Mark();
    object.Mark();
    m_call.Mark();
}

void THREAD_FUNCTION::DropProcess(PROCESS_ID* process)
{
    const bool hadFunction = function.type == TYPE_FUNCTION;
    function.DropProcess(process);
    object.DropProcess(process);
    bool stop = hadFunction && function.type != TYPE_FUNCTION;
    // The function being run may differ from the stored one (stored again
    // while it ran); it is the one whose program is going away.
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    if (IsRunning() && m_call.type == TYPE_FUNCTION && m_call.GetFunction() && links.functionOwner &&
        links.functionOwner(m_call.GetFunction()) == process)
        stop = true;
    if (stop) {
        object.Clear();
        RequestStop();
    }
}

// ---- the thread functions as a whole

void ReleaseThreadFunction(THREAD_FUNCTION* function)
{
    if (!function)
        return;
    SCRIPT_LOCKED locked;
    if (!function->IsRunning()) {
        delete function;
        return;
    }
    // Its owner is gone: nothing may start it again, and what it refers to
    // need not stay alive for it.
    function->function.Clear();
    function->object.Clear();
    Released().push_back(function);
}

void ReapScriptThreads()
{
    SCRIPT_LOCKED locked;
    const std::vector<THREAD_FUNCTION*> released = Released();
    for (THREAD_FUNCTION* function : released)
        if (!function->IsRunning())
            delete function;
}

void WaitForStoppedScriptThreads()
{
    for (uint32_t waited = 0;; waited += kWaitStepMilliseconds) {
        bool waiting = false;
        {
            SCRIPT_LOCKED locked;
            ReapScriptThreads();
            for (THREAD_FUNCTION* function : ThreadFunctions()) {
                if (!function->IsStopRequested() || !function->IsRunning())
                    continue;
                waiting = true;
                if (waited > 0 && waited % kStopRepeatMilliseconds == 0)
                    function->RequestStop();
            }
        }
        if (!waiting)
            return;
        SCRIPT_UNLOCKED unlocked;
        platform::Sleep(kWaitStepMilliseconds);
    }
}

void StopScriptThreads()
{
    g_refuseStarts.store(true);
    {
        SCRIPT_LOCKED locked;
        for (THREAD_FUNCTION* function : ThreadFunctions())
            if (function->IsRunning())
                function->RequestStop();
    }
    WaitForStoppedScriptThreads();
    // Every body has ended: the joins below wait only for threads leaving.
    SCRIPT_LOCKED locked;
    const std::vector<THREAD_FUNCTION*> functions = ThreadFunctions();
    for (THREAD_FUNCTION* function : functions)
        function->JoinEnded();
    ReapScriptThreads();
}

void AllowScriptThreads() { g_refuseStarts.store(false); }

uint32_t GetRunningScriptThreadCount()
{
    SCRIPT_LOCKED locked;
    uint32_t count = 0;
    for (THREAD_FUNCTION* function : ThreadFunctions())
        if (function->IsRunning())
            ++count;
    return count;
}

uint32_t GetScriptThreadCount()
{
    SCRIPT_LOCKED locked;
    return uint32_t(ThreadFunctions().size());
}
