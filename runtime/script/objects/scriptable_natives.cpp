// The "Scriptable" natives over a scripted object's own fields: the on-end
// and on-frame functions, the on-frame list and its entries, the next
// functions, timers, the schedule mode, the time ratio and the process's
// enabled bit.
//
// What always holds: self is the SCRIPTABLE whose script calls (its
// descriptor is bound to it); every native checks the type of each argument
// it uses and every index or id a script supplies before it changes
// anything, and fails otherwise; results are written into the calling
// thread's result value after clearing it.
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

const char kNoSuchIndex[] = "le fichier n'existe pas ";
// The escape \xE8 is one byte, the letter è in Latin-1; it ends there because the t after it is
// not a hexadecimal digit.
const char kTooManyParameters[] = "trop de param\xE8tres pour la fonction!!!\n";

// Null when self is null or an object of another class, so the natives test the result before they
// touch a field.
SCRIPTABLE* AsScriptable(NATIVE_OBJECT* self) { return dynamic_cast<SCRIPTABLE*>(self); }

// The type tag alone is not enough: SetTimerFunction reads through GetFunction() after this test,
// so a function value with a null pointer must fail here.
bool IsFunction(const SCRIPT_VALUE& value) { return value.type == TYPE_FUNCTION && value.GetFunction(); }

// The same FUNCTION bound to the same object.
bool SameFunction(const SCRIPT_VALUE& x, const SCRIPT_VALUE& y)
{
    // The same function bound to two objects counts as two different functions, so removing or
    // pausing one leaves the other as it is.
    return x.type == TYPE_FUNCTION && y.type == TYPE_FUNCTION && x.GetFunction() == y.GetFunction() &&
           x.GetBoundObject() == y.GetBoundObject();
}

// The timer named by a number argument, or null (wrong type or unknown id).
SCRIPT_TIMER* TimerArgument(SCRIPTABLE& object, const SCRIPT_VALUE& argument)
{
    // Left unset when the argument is no number, and then not read.
    int32_t id;
    return GetNumberArgument(argument, id) ? object.GetTimer(id) : nullptr;
}

// The field is a pointer to member, so SetOnEnd and SetOnFrame share one check and one
// replacement. A refused argument returns before Clear, which leaves the earlier function in
// place.
bool SetFunctionValue(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, SCRIPT_VALUE SCRIPTABLE::*field)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || !IsFunction(arguments[0]))
        return false;
    SCRIPT_VALUE& target = object->*field;
    target.Clear();
    target.Assign(arguments[0]);
    return true;
}

} // namespace

namespace core_natives {

bool SetOnEnd(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFunctionValue(arguments, self, &SCRIPTABLE::m_onEnd);
}

bool SetOnFrame(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFunctionValue(arguments, self, &SCRIPTABLE::m_onFrame);
}

bool GetOnFrame(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object)
        return false;
    thread->result.Clear();
    // A script sees nil for as long as no function is set.
    if (object->m_onFrame.type == TYPE_FUNCTION)
        thread->result.Assign(object->m_onFrame);
    else
        thread->result.Reset(TYPE_NIL);
    return true;
}

bool AddOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || !IsFunction(arguments[0]))
        return false;
    const uint32_t id = object->AddOnFrameFunction(arguments[0]);
    thread->result.Clear();
    // The id goes out signed and the natives that take it cast it back to uint32_t, which restores
    // the same bits even for an id above the int32_t range.
    thread->result.SetInteger(int32_t(id));
    return true;
}

bool RemoveOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || !IsFunction(arguments[0]))
        return false;
    // From the end, so that removals at once leave the indexes still to
    // visit where they were.
    for (uint32_t i = object->m_onFrameFunctions.Count(); i-- > 0;)
        if (SameFunction(object->m_onFrameFunctions.At(i), arguments[0]))
            object->RemoveOrFlagOnFrameAt(i);
    // True even when no entry matched, whereas RemoveOnFrameFunctionByID fails for an id it does
    // not find.
    return true;
}

bool RemoveOnFrameFunctionByID(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    int32_t id;
    if (!object || !GetNumberArgument(arguments[0], id))
        return false;
    for (uint32_t i = 0; i < object->m_onFrameEntries.size(); ++i)
        if (object->m_onFrameEntries[i].id == uint32_t(id)) {
            // The entry's index is also that of its function and its parameter. Counting upwards
            // is fine here, unlike in RemoveOnFrameFunction, because the loop is left right after
            // the removal.
            object->RemoveOrFlagOnFrameAt(i);
            return true;
        }
    return false;
}

bool RemoveAllOnFrameFunctions(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object)
        return false;
    object->RemoveAllOnFrameFunctions();
    return true;
}

bool SetOnFrameFunctionParameter(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    int32_t id;
    if (!object || !GetNumberArgument(arguments[0], id))
        return false;
    // An unknown id changes nothing and still succeeds.
    for (uint32_t i = 0; i < object->m_onFrameEntries.size(); ++i)
        if (object->m_onFrameEntries[i].id == uint32_t(id))
            object->m_onFrameParameters.SetItem(i, arguments[1]);
    return true;
}

bool GetOnFrameFunctionsCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object)
        return false;
    thread->result.Clear();
    // An entry flagged kRemovalPending still counts until RunOnFrameList drops it at the start of
    // a pass in mode 1.
    thread->result.SetInteger(int32_t(object->m_onFrameEntries.size()));
    return true;
}

bool GetOnFrameFunctionAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    int32_t index;
    if (!object || !GetNumberArgument(arguments[0], index))
        return false;
    // The argument is a position, not the id that AddOnFrameFunction returns. With three
    // functions, 0 to 2 are accepted, while 3 and -1 are refused.
    if (index < 0 || uint32_t(index) >= object->m_onFrameFunctions.Count()) {
        object->Print(kNoSuchIndex);
        return false;
    }
    thread->result.Clear();
    thread->result.Assign(object->m_onFrameFunctions.At(uint32_t(index)));
    return true;
}

// The pause takes effect in schedule mode 1 only: RunOnFrameList in mode 0 calls the functions
// without looking at the flags. Every entry of the function is changed, not just the first.
bool SetOnFrameFunctionPaused(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || !IsFunction(arguments[0]) || arguments[1].type != TYPE_BOOLEAN)
        return false;
    const bool paused = arguments[1].GetBoolean();
    for (uint32_t i = 0; i < object->m_onFrameEntries.size(); ++i) {
        if (!SameFunction(object->m_onFrameFunctions.At(i), arguments[0]))
            continue;
        uint32_t& flags = object->m_onFrameEntries[i].flags;
        // Only the kPaused bit changes, so a pending removal stays marked.
        flags = paused ? (flags | ON_FRAME_ENTRY::kPaused) : (flags & ~ON_FRAME_ENTRY::kPaused);
    }
    return true;
}

bool IsOnFrameFunctionPaused(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || !IsFunction(arguments[0]))
        return false;
    // The flag of the first entry of that function; false when it has none.
    bool paused = false;
    for (uint32_t i = 0; i < object->m_onFrameEntries.size(); ++i)
        if (SameFunction(object->m_onFrameFunctions.At(i), arguments[0])) {
            paused = (object->m_onFrameEntries[i].flags & ON_FRAME_ENTRY::kPaused) != 0;
            break;
        }
    thread->result.Clear();
    thread->result.SetBoolean(paused ? 1 : 0);
    return true;
}

bool AddNextFunction(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || !IsFunction(arguments[0]))
        return false;
    // In mode 1 this list runs before and after the on-frame list and is then cleared, so a
    // function queued by an on-frame function still runs in the same frame. In mode 0 nothing runs
    // it, and it waits. A function added twice is called twice.
    object->m_nextFunctions.AddLast(arguments[0]);
    return true;
}

bool CreateTimer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || arguments[0].type != TYPE_NUMERIC)
        return false;
    auto* timer = new SCRIPT_TIMER();
    timer->period = arguments[0].AsFloat();
    object->m_timers.push_back(timer);
    thread->result.Clear();
    // The script gets the timer's index in m_timers: 0 for the first, 2 for the third. A float
    // holds whole numbers exactly up to 16777216, so the index survives the conversion.
    thread->result.SetFloat(float(object->m_timers.size() - 1));
    return true;
}

bool StartTimer(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    SCRIPT_TIMER* timer = object ? TimerArgument(*object, arguments[0]) : nullptr;
    if (!timer)
        return false;
    timer->active = 1;
    // Starting a running timer begins its full period again. With a period of 1.0 and frames of
    // 0.4, UpdateTimers leaves 0.6, then 0.2, and fires on the third frame. It clears active
    // before the call, so a timer fires once per start, and its function may start it again.
    timer->remaining = timer->period;
    return true;
}

bool StopTimer(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    SCRIPT_TIMER* timer = object ? TimerArgument(*object, arguments[0]) : nullptr;
    if (!timer)
        return false;
    // The remaining time is kept for GetTimerTime, but StartTimer does not resume from it.
    timer->active = 0;
    return true;
}

bool IsTimerLaunched(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    SCRIPT_TIMER* timer = object ? TimerArgument(*object, arguments[0]) : nullptr;
    if (!timer)
        return false;
    thread->result.Clear();
    // Also false once the timer has fired, not only after StopTimer.
    thread->result.SetBoolean(timer->active ? 1 : 0);
    return true;
}

bool GetTimerTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    SCRIPT_TIMER* timer = object ? TimerArgument(*object, arguments[0]) : nullptr;
    if (!timer)
        return false;
    thread->result.Clear();
    // The time left, not the time elapsed; UpdateTimers sets it to 0 when the timer fires.
    thread->result.SetFloat(timer->remaining);
    return true;
}

bool SetTimerFunction(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    SCRIPT_TIMER* timer = object ? TimerArgument(*object, arguments[0]) : nullptr;
    if (!timer || !IsFunction(arguments[1]))
        return false;
    // Timers pass at most their one parameter.
    if (arguments[1].GetFunction()->parameterCount > 2) {
        // The count includes self, so 2 means one declared parameter and 3 is already too many.
        object->Print(kTooManyParameters);
        return false;
    }
    timer->function.Clear();
    timer->function.Assign(arguments[1]);
    return true;
}

bool SetTimerFunctionParameter(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    SCRIPT_TIMER* timer = object ? TimerArgument(*object, arguments[0]) : nullptr;
    if (!timer)
        return false;
    timer->parameter.Clear();
    // UpdateTimers reads the parameter when the timer fires, so a change made while it runs still
    // reaches the coming call.
    timer->parameter.AssignCopy(arguments[1]);
    return true;
}

bool SetScheduleMode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    int32_t mode;
    // UpdateFrame runs the on-frame list for these two modes only. The mode is shared by all
    // objects, and UpdateFrame reads it after the on-frame function, so a change made there
    // already holds for that frame's list.
    if (!GetNumberArgument(arguments[0], mode) || (mode != 0 && mode != 1))
        return false;
    ::SetScheduleMode(uint32_t(mode));
    return true;
}

bool Timer(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object)
        return false;
    // The frame time scaled by this object's ratio: 0.04 at a ratio of 0.5 gives 0.02.
    // UpdateTimers subtracts the same value, so the ratio also slows or speeds up the timers.
    const float frameTime = object->GetFrameTime();
    thread->result.Clear();
    thread->result.SetFloat(frameTime);
    return true;
}

bool SetTimeRatio(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    if (!object || arguments[0].type != TYPE_NUMERIC)
        return false;
    object->SetTimeRatio(arguments[0].AsFloat());
    return true;
}

bool SetEnable(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCRIPTABLE* object = AsScriptable(self);
    // The process must still be listed before its flags are reached through the pointer;
    // UpdateFrame makes the same test.
    if (!object || arguments[0].type != TYPE_BOOLEAN || !IsListedProcess(object->m_process))
        return false;
    uint32_t& flags = object->m_process->flags;
    // Without kAlive, UpdateFrame returns early, so on-frame functions stop and timers keep their
    // remaining time. The flag is tested at the start of a frame, so an object that disables its
    // own process still finishes the current one.
    flags = arguments[0].GetBoolean() ? (flags | PROCESS_ID::kAlive) : (flags & ~PROCESS_ID::kAlive);
    return true;
}

} // namespace core_natives
