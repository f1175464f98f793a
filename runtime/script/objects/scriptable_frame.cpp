// SCRIPTABLE::UpdateFrame: once per frame, the on-frame function, the
// on-frame list in the process-wide schedule mode, the next functions and
// the timers; also the schedule mode, the global frame time and the call of
// a function value with its parameter.
//
// What always holds: every function a frame calls runs to its end on
// MainVMThread; a called function may add, remove or clear on-frame
// entries, so each pass reads the entry at an index only while the index is
// below the list's current length, and calls a copy of the value (the list
// may grow and move meanwhile). Lists are read and changed with the script
// lock held, calls run without holding it beyond the run loop's own use.
#include <algorithm>

#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

uint32_t g_scheduleMode = 1;
float g_globalFrameTime = 0.0f;

// A copy of list item `index` while the index is in range; false past the end.
bool CopyItem(LIST& list, uint32_t index, SCRIPT_VALUE& out)
{
    SCRIPT_LOCKED locked;
    out.Clear();
    if (index >= list.Count())
        return false;
    out.Assign(list.At(index));
    return true;
}

} // namespace

uint32_t GetScheduleMode() { return g_scheduleMode; }
void SetScheduleMode(uint32_t mode) { g_scheduleMode = mode; }

float GetGlobalFrameTime() { return g_globalFrameTime; }
void SetGlobalFrameTime(float seconds) { g_globalFrameTime = seconds; }

float SCRIPTABLE::GetFrameTime() { return m_timeRatio * g_globalFrameTime; }

int32_t DeclaredParameterCount(const SCRIPT_VALUE& function)
{
    if (function.type != TYPE_FUNCTION || !function.GetFunction())
        return -1;
    const FUNCTION* f = function.GetFunction();
    if (f->parameterCount == 0xFF || f->parameterCount == 0)
        return -1;
    return int32_t(f->parameterCount) - 1;  // the last parameter is self
}

bool CallScriptFunction(const SCRIPT_VALUE& function, const SCRIPT_VALUE* parameter, SCRIPT_VALUE* result)
{
    const bool given = parameter && parameter->type != TYPE_NONE;
    return CallScriptFunctionWith(function, given ? parameter : nullptr, given ? 1 : 0, result);
}

bool CallScriptFunctionWith(const SCRIPT_VALUE& function, const SCRIPT_VALUE* parameters, uint32_t count,
                            SCRIPT_VALUE* result)
{
    VM_THREAD* thread = MainVMThread;
    const int32_t declared = DeclaredParameterCount(function);
    if (!thread || declared < 0 || !function.GetFunction()->GetScript())
        return false;
    SCRIPT* program = function.GetFunction()->GetScript();
    // The function is called through a copy: the caller's value may live in
    // a list that the call changes.
    SCRIPT_VALUE called;
    called.Assign(function);
    const int32_t stackBefore = thread->sp;
    SCRIPT_VALUE nil;
    nil.Reset(TYPE_NIL);
    bool pushed = true;
    for (int32_t i = 0; i < declared && pushed; ++i) {
        const bool useParameter = uint32_t(i) < count && parameters[i].type != TYPE_NONE;
        pushed = thread->Push(useParameter ? parameters[i] : nil);
    }
    bool good = false;
    if (pushed)
        good = result ? program->CallFunctionResult(thread, called, result, true)
                      : program->CallFunction(thread, called, true);
    // A call refused before its frame opened leaves the arguments.
    if (thread->sp > stackBefore)
        thread->Pop(uint32_t(thread->sp - stackBefore));
    return good;
}

void SCRIPTABLE::RunNextFunctions()
{
    SCRIPT_VALUE function;
    // Functions appended by a called one run in the same pass.
    for (uint32_t i = 0; CopyItem(m_nextFunctions, i, function); ++i)
        if (function.type == TYPE_FUNCTION)
            CallScriptFunction(function, nullptr, nullptr);
    SCRIPT_LOCKED locked;
    m_nextFunctions.Clear();
}

void SCRIPTABLE::RunOnFrameList(uint32_t mode)
{
    SCRIPT_VALUE function;
    SCRIPT_VALUE parameter;
    SCRIPT_VALUE result;
    if (mode == 0) {
        for (uint32_t i = 0; CopyItem(m_onFrameFunctions, i, function); ++i) {
            if (function.type != TYPE_FUNCTION)
                continue;
            CopyItem(m_onFrameParameters, i, parameter);
            CallScriptFunction(function, &parameter, &result);
            result.Clear();
        }
        return;
    }
    RunNextFunctions();
    uint32_t count;
    {
        SCRIPT_LOCKED locked;
        for (uint32_t i = uint32_t(m_onFrameEntries.size()); i-- > 0;)
            if (m_onFrameEntries[i].flags & ON_FRAME_ENTRY::kRemovalPending)
                RemoveOnFrameAt(i);
        count = uint32_t(m_onFrameEntries.size());
    }
    // Functions added during the pass wait for the next frame; a function
    // that clears the list ends the pass.
    for (uint32_t i = 0; i < count; ++i) {
        bool paused;
        {
            SCRIPT_LOCKED locked;
            if (i >= m_onFrameEntries.size())
                break;
            paused = (m_onFrameEntries[i].flags & ON_FRAME_ENTRY::kPaused) != 0;
        }
        if (paused || !CopyItem(m_onFrameFunctions, i, function) || function.type != TYPE_FUNCTION)
            continue;
        CopyItem(m_onFrameParameters, i, parameter);
        CallScriptFunction(function, &parameter, &result);
        result.Clear();
    }
    RunNextFunctions();
}

void SCRIPTABLE::UpdateTimers()
{
    const bool hasScript = GetScript() != nullptr;
    SCRIPT_VALUE function;
    SCRIPT_VALUE parameter;
    // A timer function may create timers: the table is read again each time.
    for (size_t i = 0;; ++i) {
        {
            SCRIPT_LOCKED locked;
            if (i >= m_timers.size())
                break;
            SCRIPT_TIMER& timer = *m_timers[i];
            if (!timer.active)
                continue;
            timer.remaining -= GetFrameTime();
            if (timer.remaining > 0.0f)
                continue;
            timer.remaining = 0.0f;
            timer.active = 0;
            if (timer.function.type != TYPE_FUNCTION || !hasScript)
                continue;
            ++timer.fireCount;
            function.Clear();
            function.Assign(timer.function);
            parameter.Clear();
            parameter.Assign(timer.parameter);
        }
        CallScriptFunction(function, &parameter, nullptr);
    }
}

void SCRIPTABLE::UpdateFrame()
{
    if (m_inUpdate)
        return;
    m_inUpdate = 1;
    if (m_ended || !IsListedProcess(m_process) || !(m_process->flags & PROCESS_ID::kAlive) ||
        (m_process->flags & PROCESS_ID::kEnded)) {
        m_inUpdate = 0;
        return;
    }
    m_inInitialisation = 0;
    if (GetScript()) {
        SCRIPT_VALUE result;
        if (m_onFrame.type == TYPE_FUNCTION) {
            SCRIPT_VALUE function;
            function.Assign(m_onFrame);
            CallScriptFunction(function, nullptr, &result);
        }
        result.Clear();
        const uint32_t mode = g_scheduleMode;
        if (mode == 0 || mode == 1)
            RunOnFrameList(mode);
    }
    UpdateTimers();
    m_inUpdate = 0;
}
