// The event natives of the "Scriptable" table: "_CreateEvent",
// "_CreateEventNamed", "_AttachToEvent", "_Event", "_EventRecept",
// "_PostEvent", "_PostEventRecept", "_PauseEvents" and "_GetEventEmit".
// Self is the SCRIPTABLE that owns the calling script and the sender of
// what it sends is self's process. In schedule mode 0 events are numbers
// (numbered and named events); in any other mode they are "_Event_"
// objects.
//
// What always holds: every argument is checked before anything changes;
// events sent at once run their receivers on the calling thread, so a
// script thread never runs code on another thread's stack.
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

bool IsNumberedMode() { return GetScheduleMode() == 0; }

PROCESS_ID* SenderOf(NATIVE_OBJECT* self)
{
    return self ? static_cast<SCRIPTABLE*>(self)->GetProcess() : nullptr;
}

// The event id of a mode-0 argument: a number, floats truncated.
bool EventId(const SCRIPT_VALUE& value, uint32_t& id)
{
    int32_t number;
    if (!GetNumberArgument(value, number))
        return false;
    id = uint32_t(number);
    return true;
}

// The event object of an argument in the other modes, known by its class
// registration.
EVENT_OBJECT* EventObject(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT || !value.GetObject() ||
        value.GetObject()->GetClassRegistration() != &EventObjectRegistration)
        return nullptr;
    return static_cast<EVENT_OBJECT*>(value.GetObject());
}

bool ProcessArgument(const SCRIPT_VALUE& value, PROCESS_ID*& process)
{
    if (value.type != TYPE_PROCESSID || !value.GetProcessID())
        return false;
    process = value.GetProcessID();
    return true;
}

// A function that takes exactly one parameter: one declared, plus `self`.
bool IsOneParameterFunction(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_FUNCTION && value.GetFunction() && value.GetFunction()->parameterCount == 2;
}

bool Posted(SCRIPT_VALUE* arguments, PROCESS_ID* target, const SCRIPT_VALUE& parameter, NATIVE_OBJECT* self)
{
    if (IsNumberedMode()) {
        uint32_t id;
        if (!EventId(arguments[0], id))
            return false;
        return PostEventFrom(id, target, parameter, SenderOf(self));
    }
    EVENT_OBJECT* event = EventObject(arguments[0]);
    if (!event)
        return false;
    QueueEventObjectEmit(event, target, SenderOf(self), parameter);
    return true;
}

// Sends the event of the first argument at once, to every receiver or only
// the target's. While events are paused nothing is sent, except that an
// event object's emission to every receiver goes ahead.
bool Sent(SCRIPT_VALUE* arguments, PROCESS_ID* target, const SCRIPT_VALUE& parameter, VM_THREAD* thread,
          NATIVE_OBJECT* self)
{
    if (IsNumberedMode()) {
        uint32_t id;
        if (!EventId(arguments[0], id))
            return false;
        return AreEventsPaused() || SendEventTo(id, target, parameter, SenderOf(self), thread);
    }
    EVENT_OBJECT* event = EventObject(arguments[0]);
    if (!event)
        return false;
    if (target && AreEventsPaused())
        return true;
    return event->Emit(target, SenderOf(self), parameter, &thread->result, thread);
}

// The "_Event_" object of a key, found or made, as the call's result.
bool EventObjectResult(const SCRIPT_VALUE& key, VM_THREAD* thread)
{
    NATIVE_OBJECT* event = FindOrCreateEventObject(key, thread);
    if (!event)
        return false;
    thread->result.Clear();
    thread->result.SetObject(event);
    return true;
}

} // namespace

namespace core_natives {

bool CreateEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t id;
    if (!GetNumberArgument(arguments[0], id) || id > kMaxNumberedEventId)
        return false;
    if (IsNumberedMode()) {
        const bool created = ::CreateEvent(uint32_t(id));
        thread->result.Clear();
        thread->result.SetBoolean(created ? 1 : 0);
        return true;
    }
    return EventObjectResult(arguments[0], thread);
}

bool CreateEventNamed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString())
        return false;
    if (IsNumberedMode()) {
        const uint32_t id = CreateNamedEvent(*arguments[0].GetString());
        thread->result.Clear();
        thread->result.SetInteger(int32_t(id));
        return true;
    }
    return EventObjectResult(arguments[0], thread);
}

bool AttachToEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PROCESS_ID* process;
    if (!ProcessArgument(arguments[1], process) || !IsOneParameterFunction(arguments[2]))
        return false;
    if (IsNumberedMode()) {
        uint32_t id;
        if (!EventId(arguments[0], id))
            return false;
        QueueAttachToEvent(id, process, arguments[2]);
    } else {
        EVENT_OBJECT* event = EventObject(arguments[0]);
        if (!event)
            return false;
        event->AddReceiver(arguments[2]);
    }
    thread->result.Clear();
    thread->result.SetBoolean(1);
    return true;
}

bool Event(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Sent(arguments, nullptr, arguments[1], thread, self);
}

bool EventRecept(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PROCESS_ID* target;
    if (!ProcessArgument(arguments[1], target))
        return false;
    return Sent(arguments, target, arguments[2], thread, self);
}

bool PostEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (GetPostedEventCount() >= kPostedEventCapacity)
        return false;
    if (AreEventsPaused())
        return true;
    return Posted(arguments, nullptr, arguments[1], self);
}

bool PostEventRecept(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (GetPostedEventCount() >= kPostedEventCapacity)
        return false;
    PROCESS_ID* target;
    if (!ProcessArgument(arguments[1], target))
        return false;
    if (AreEventsPaused())
        return true;
    return Posted(arguments, target, arguments[2], self);
}

bool PauseEvents(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The row lists a number, the behaviour a boolean: both are taken.
    if (arguments[0].type == TYPE_BOOLEAN)
        SetEventsPaused(arguments[0].GetBoolean());
    else if (arguments[0].type == TYPE_NUMERIC)
        SetEventsPaused(arguments[0].AsFloat() != 0.0f);
    else
        return false;
    return true;
}

bool GetEventEmit(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PROCESS_ID* process = SenderOf(self);
    if (!process || !process->program || !process->program->eventEmitter)
        return false;
    thread->result.Clear();
    thread->result.SetProcessID(process->program->eventEmitter);
    return true;
}

} // namespace core_natives
