// EVENT_OBJECT, the script class "_Event_" of the event system used in
// every schedule mode but 0: arena objects found or created by a key value,
// each holding the functions attached to it; the list of every event
// object; the two emission queues that swap at each dispatch; and the
// saving and loading of event objects beside a saved value.
//
// What always holds:
// - every event object is in EventObjectList from its creation until
//   ReleaseEvents, and the event system's root marks and rebases that list
//   and both queues, so event objects survive every collection until then;
// - an event object's function list holds only TYPE_FUNCTION values once a
//   process has been dropped from it;
// - an emission walks a rooted copy of the functions attached when it
//   starts, on a rooted pointer to the object, so the calls it makes may
//   attach, collect or end processes freely.
#include <memory>

#include "runtime/base/files/io.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

struct EVENT_EMISSION {
    EVENT_OBJECT* event = nullptr;  // null: dropped
    PROCESS_ID* filter = nullptr;
    PROCESS_ID* sender = nullptr;
    SCRIPT_VALUE parameter;

    EVENT_EMISSION() = default;
    EVENT_EMISSION(EVENT_EMISSION&& other) noexcept
        : event(other.event), filter(other.filter), sender(other.sender)
    {
        parameter.MoveFrom(other.parameter);
    }
    EVENT_EMISSION& operator=(EVENT_EMISSION&& other) noexcept
    {
        event = other.event;
        filter = other.filter;
        sender = other.sender;
        parameter.MoveFrom(other.parameter);
        return *this;
    }
};

struct EVENT_OBJECT_STATE {
    std::vector<EVENT_OBJECT*> objects;  // EventObjectList
    std::vector<EVENT_EMISSION> queues[2];
    uint32_t current = 0;
};

EVENT_OBJECT_STATE* g_state = nullptr;
NATIVE_FUNCTION* g_eventObjectDescriptor = nullptr;

const NATIVE_ROW kEventNatives[] = {NATIVE_ROW_END};

NATIVE_OBJECT* CreateNothing() { return nullptr; }

// Two function values are the same receiver when they hold the same
// FUNCTION, whatever their bound objects.
bool SameFunction(const SCRIPT_VALUE& x, const SCRIPT_VALUE& y) { return x.GetFunction() == y.GetFunction(); }

bool SameValue(const SCRIPT_VALUE& x, const SCRIPT_VALUE& y)
{
    return x.GetFunction() == y.GetFunction() && x.GetBoundObject() == y.GetBoundObject();
}

PROCESS_ID* OwnerOfFunction(const SCRIPT_VALUE& value)
{
    const auto owner = SCRIPT_VALUE::Links().functionOwner;
    return value.type == TYPE_FUNCTION && value.GetFunction() && owner ? owner(value.GetFunction()) : nullptr;
}

} // namespace

CLASS_REGISTRATION EventObjectRegistration = {
    [](void* memory) {
        if (memory)
            new (memory) EVENT_OBJECT();
    },
    "EVENT_OBJECT", CreateNothing};

NATIVE_FUNCTION& EventDescriptor()
{
    SCRIPT_LOCKED locked;
    return ClassDescriptor(g_eventObjectDescriptor, kEventNatives, nullptr, "_Event_", CreateNothing);
}

void ReleaseEventDescriptor()
{
    SCRIPT_LOCKED locked;
    delete g_eventObjectDescriptor;
    g_eventObjectDescriptor = nullptr;
}

// ---- the object

EVENT_OBJECT::EVENT_OBJECT() { m_functions.Reset(TYPE_LIST); }

EVENT_OBJECT::~EVENT_OBJECT()
{
    m_functions.Clear();
    m_key.Clear();
}

void EVENT_OBJECT::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&EventDescriptor()); }

CLASS_REGISTRATION* EVENT_OBJECT::GetClassRegistration() const { return &EventObjectRegistration; }

void EVENT_OBJECT::Mark()
{
    if (!MarkSelf())
        return;
    m_key.Mark();
    m_functions.Mark();
}

void EVENT_OBJECT::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    m_key.Relocate(table);
    m_functions.Relocate(table);
}

void EVENT_OBJECT::DropProcess(PROCESS_ID* process)
{
    NATIVE_OBJECT::DropProcess(process);
    m_key.DropProcess(process);
    m_functions.DropProcess(process);
    LIST& functions = *m_functions.GetList();
    for (uint32_t i = functions.Count(); i-- > 0;)
        if (functions.At(i).type != TYPE_FUNCTION)
            functions.RemoveAt(i);
}

bool EVENT_OBJECT::AddReceiver(const SCRIPT_VALUE& function)
{
    if (function.type != TYPE_FUNCTION)
        return false;
    LIST& functions = *m_functions.GetList();
    for (uint32_t i = 0; i < functions.Count(); ++i)
        if (functions.At(i).type == TYPE_FUNCTION && SameFunction(functions.At(i), function))
            return true;
    functions.AddLast(function);
    return true;
}

bool EVENT_OBJECT::AddReceiverExact(const SCRIPT_VALUE& function)
{
    if (function.type != TYPE_FUNCTION)
        return false;
    LIST& functions = *m_functions.GetList();
    for (uint32_t i = 0; i < functions.Count(); ++i)
        if (functions.At(i).type == TYPE_FUNCTION && SameValue(functions.At(i), function))
            return true;
    functions.AddLast(function);
    return true;
}

bool EVENT_OBJECT::Emit(PROCESS_ID* filter, PROCESS_ID* sender, const SCRIPT_VALUE& parameter, SCRIPT_VALUE* result,
                        VM_THREAD* thread)
{
    if (!thread)
        thread = MainVMThread;
    if (!thread)
        return true;
    if (!result)
        result = &thread->result;
    EVENT_OBJECT* self = this;  // a collection during a call moves the object
    LOCAL_ROOT root(thread, &self);
    FIRST_REFERENCE_DATA functions;
    FIRST_REFERENCE_DATA argument;
    {
        SCRIPT_LOCKED locked;
        functions.value.AssignCopy(self->m_functions);
        argument.value.AssignCopy(parameter);
    }
    for (uint32_t i = functions.value.GetList()->Count(); i-- > 0;) {
        SCRIPT_VALUE& function = functions.value.GetList()->At(i);
        if (function.type != TYPE_FUNCTION || !function.GetFunction())
            continue;  // dropped with its process meanwhile
        FUNCTION* called = function.GetFunction();
        if (filter && called->owner != filter)
            continue;
        // One declared parameter, `self` included in the count: anything
        // else (a function read from a save) would unbalance the stack.
        if (called->parameterCount != 2)
            continue;
        SCRIPT* script = called->script;
        PROCESS_ID* previous = script ? script->eventEmitter : nullptr;
        if (script)
            script->SetEventEmitter(sender);
        const int32_t sp = thread->sp;
        if (thread->Push(argument.value)) {
            SCRIPT_VALUE* into = result;
            if (!function.CallOrPop(thread, into, 1) && thread->sp > sp)
                thread->Pop(uint32_t(thread->sp - sp));
        }
        if (script)
            script->eventEmitter = previous;
    }
    return true;
}

bool EVENT_OBJECT::SaveData(IO& io, FIRST_REFERENCE_LIST* saved)
{
    const LIST& functions = *m_functions.GetList();
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < functions.Count(); ++i) {
        PROCESS_ID* owner = OwnerOfFunction(functions.At(i));
        if (!owner || !saved)
            continue;
        if (saved->HoldsProcess(owner))
            kept.push_back(i);
    }
    bool good = io.WriteULong(kTagData);
    good = m_key.Save(io, saved) && good;
    good = io.WriteLong(int32_t(kept.size())) && good;
    for (uint32_t index : kept)
        good = functions.At(index).Save(io, saved) && good;
    good = io.WriteULong(kTagEnd) && good;
    return good;
}

// ---- the list and the queues

EVENT_OBJECT* FindEventObject(const SCRIPT_VALUE& key)
{
    SCRIPT_LOCKED locked;
    if (!g_state)
        return nullptr;
    for (EVENT_OBJECT* event : g_state->objects)
        if (event->GetKey().Equals(key))
            return event;
    return nullptr;
}

NATIVE_OBJECT* FindOrCreateEventObject(const SCRIPT_VALUE& key, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    if (!g_state)
        return nullptr;
    if (EVENT_OBJECT* found = FindEventObject(key))
        return found;
    // The key may live in an arena object that the allocation moves: copy
    // it into a root first.
    FIRST_REFERENCE_DATA held;
    if (key.type != TYPE_NONE && !held.value.AssignCopy(key))
        return nullptr;
    EVENT_OBJECT* made = NewInArena<EVENT_OBJECT>();
    if (!made)
        return nullptr;
    made->TakeKey(held.value);
    g_state->objects.push_back(made);
    return made;
}

const std::vector<EVENT_OBJECT*>& GetEventObjectList()
{
    static const std::vector<EVENT_OBJECT*> none;
    return g_state ? g_state->objects : none;
}

void QueueEventObjectEmit(EVENT_OBJECT* event, PROCESS_ID* filter, PROCESS_ID* sender, const SCRIPT_VALUE& parameter)
{
    SCRIPT_LOCKED locked;
    if (!g_state || !event)
        return;
    EVENT_EMISSION emission;
    emission.event = event;
    emission.filter = filter;
    emission.sender = sender;
    emission.parameter.AssignCopy(parameter);
    g_state->queues[g_state->current].push_back(std::move(emission));
}

uint32_t GetQueuedEmissionCount()
{
    SCRIPT_LOCKED locked;
    return g_state ? uint32_t(g_state->queues[g_state->current].size()) : 0;
}

void SwapAndEmitEventObjects()
{
    uint32_t previous;
    {
        SCRIPT_LOCKED locked;
        if (!g_state)
            return;
        previous = g_state->current;
        g_state->current ^= 1;
        g_state->queues[g_state->current].clear();
    }
    for (size_t i = 0;; ++i) {
        FIRST_REFERENCE_DATA parameter;
        FIRST_REFERENCE_DATA result;
        EVENT_OBJECT* event;
        PROCESS_ID* filter;
        PROCESS_ID* sender;
        {
            SCRIPT_LOCKED locked;
            if (!g_state)
                return;
            std::vector<EVENT_EMISSION>& queue = g_state->queues[previous];
            if (i >= queue.size()) {
                // Emitted: nothing of it is kept until the next swap.
                queue.clear();
                return;
            }
            EVENT_EMISSION& emission = queue[i];
            event = emission.event;
            filter = emission.filter;
            sender = emission.sender;
            parameter.value.MoveFrom(emission.parameter);
            emission.event = nullptr;
        }
        if (event)
            event->Emit(filter, sender, parameter.value, &result.value, MainVMThread);
    }
}

// ---- the collector side

void MarkEventObjectHoldings()
{
    if (!g_state)
        return;
    for (EVENT_OBJECT* event : g_state->objects)
        if (!event->IsMarked())
            event->Mark();
    for (std::vector<EVENT_EMISSION>& queue : g_state->queues) {
        for (EVENT_EMISSION& emission : queue) {
            if (emission.event && !emission.event->IsMarked())
                emission.event->Mark();
            emission.parameter.Mark();
        }
    }
}

void RelocateEventObjectHoldings(const RELOCATION_TABLE& table)
{
    if (!g_state)
        return;
    for (EVENT_OBJECT*& event : g_state->objects)
        event = table.Rebase(event);
    for (std::vector<EVENT_EMISSION>& queue : g_state->queues) {
        for (EVENT_EMISSION& emission : queue) {
            if (emission.event)
                emission.event = table.Rebase(emission.event);
            emission.parameter.Relocate(table);
        }
    }
}

void DropProcessFromEventObjects(PROCESS_ID* process)
{
    SCRIPT_LOCKED locked;
    if (!g_state)
        return;
    for (EVENT_OBJECT* event : g_state->objects)
        event->DropProcess(process);
    for (std::vector<EVENT_EMISSION>& queue : g_state->queues) {
        for (EVENT_EMISSION& emission : queue) {
            emission.parameter.DropProcess(process);
            if (emission.sender == process)
                emission.sender = nullptr;
            if (emission.filter == process) {
                // Only this process's functions would have run.
                emission.event = nullptr;
                emission.filter = nullptr;
                emission.parameter.Clear();
            }
        }
    }
}

void StartEventObjects()
{
    SCRIPT_LOCKED locked;
    if (!g_state)
        g_state = new EVENT_OBJECT_STATE();
}

void StopEventObjects()
{
    SCRIPT_LOCKED locked;
    delete g_state;
    g_state = nullptr;
}

// ---- saving beside a value

bool SaveEventObjects(IO& io, FIRST_REFERENCE_LIST* saved)
{
    SCRIPT_LOCKED locked;
    const std::vector<EVENT_OBJECT*> objects = GetEventObjectList();
    if (!io.WriteULong(kTagData) || !io.WriteLong(int32_t(objects.size())))
        return false;
    for (EVENT_OBJECT* event : objects)
        if (!event->SaveData(io, saved))
            return false;
    return io.WriteULong(kTagEnd);
}

bool LoadEventObjects(IO& io, VM_THREAD* thread)
{
    uint32_t tag;
    for (;;) {
        if (!io.ReadULong(tag))
            return false;
        if (tag == kTagEnd)
            return true;
        if (tag != kTagData)
            return false;
        uint32_t count;
        if (!io.ReadULong(count))
            return false;
        // No storage is sized by the count: a count larger than the data
        // ends at the first read past the end.
        for (uint32_t object = 0; object < count; ++object) {
            if (!io.ReadULong(tag))
                return false;
            while (tag != kTagEnd) {
                if (tag != kTagData)
                    return false;
                FIRST_REFERENCE_DATA key;
                if (!key.value.Load(io, thread))
                    return false;
                EVENT_OBJECT* event = static_cast<EVENT_OBJECT*>(FindOrCreateEventObject(key.value, thread));
                if (!event)
                    return false;
                LOCAL_ROOT root(thread, &event);
                uint32_t functions;
                if (!io.ReadULong(functions))
                    return false;
                for (uint32_t i = 0; i < functions; ++i) {
                    FIRST_REFERENCE_DATA function;
                    if (!function.value.Load(io, thread))
                        return false;
                    SCRIPT_LOCKED locked;
                    event->AddReceiverExact(function.value);
                }
                if (!io.ReadULong(tag))
                    return false;
            }
        }
    }
}
