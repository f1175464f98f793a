// The numbered and named events (schedule mode 0): the event table, the
// receivers, the pending receivers, the posted-event queue of 1024 records
// and the pause flag; delivery to receivers; the dispatch of both event
// systems once per frame; and the collector root that holds all of it.
//
// What always holds:
// - every value and process pointer kept here is reachable from the one
//   EVENT_ROOT, which marks and rebases the values in every collection and
//   drops a process that ends (its receivers, pending receivers and posted
//   records) at once, so no pointer here outlives its process;
// - delivery works on a rooted snapshot of the receivers and a rooted copy
//   of the parameter, so receivers that attach, end processes or post
//   while they run never disturb the walk;
// - the tables are only changed with the script lock held; the lock is let
//   go while receivers run.
#include <algorithm>
#include <memory>

#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

EVENT_RECEIVER::EVENT_RECEIVER(EVENT_RECEIVER&& other) noexcept : process(other.process)
{
    function.MoveFrom(other.function);
}

EVENT_RECEIVER& EVENT_RECEIVER::operator=(EVENT_RECEIVER&& other) noexcept
{
    process = other.process;
    function.MoveFrom(other.function);
    return *this;
}

namespace {

struct PENDING_RECEIVER {
    PROCESS_ID* process = nullptr;
    SCRIPT_VALUE function;
    uint32_t id = 0;

    PENDING_RECEIVER() = default;
    PENDING_RECEIVER(PENDING_RECEIVER&& other) noexcept : process(other.process), id(other.id)
    {
        function.MoveFrom(other.function);
    }
    PENDING_RECEIVER& operator=(PENDING_RECEIVER&& other) noexcept
    {
        process = other.process;
        id = other.id;
        function.MoveFrom(other.function);
        return *this;
    }
};

// Mode-0 state; lives between StartEventSystem and StopEventSystem.
struct EVENT_TABLES {
    std::vector<SCRIPT_EVENT*> events;  // owned, in creation order
    std::unique_ptr<POSTED_EVENT[]> posted{new POSTED_EVENT[kPostedEventCapacity]};
    uint32_t postedCount = 0;
    std::vector<PENDING_RECEIVER> pending;
    uint32_t nextNamed = 0;
    bool paused = false;
};

EVENT_TABLES* g_tables = nullptr;

// Whether the value is a function of the process (the owner the value
// links report, as SCRIPT_VALUE::DropProcess sees it).
bool ReceiverOf(const SCRIPT_VALUE& function, PROCESS_ID* process)
{
    const auto owner = SCRIPT_VALUE::Links().functionOwner;
    return function.type == TYPE_FUNCTION && function.GetFunction() && owner &&
           owner(function.GetFunction()) == process;
}

// The one collector root of the event system: receivers, pending
// receivers, posted parameters, and through event_object.cpp the event
// objects and their emission queues.
class EVENT_ROOT : public FIRST_REFERENCE {
public:
    void Mark() override
    {
        if (g_tables) {
            for (SCRIPT_EVENT* event : g_tables->events)
                for (EVENT_RECEIVER& receiver : event->receivers)
                    receiver.function.Mark();
            for (PENDING_RECEIVER& pending : g_tables->pending)
                pending.function.Mark();
            for (uint32_t i = 0; i < g_tables->postedCount; ++i)
                g_tables->posted[i].parameter.Mark();
        }
        MarkEventObjectHoldings();
    }
    void Relocate(const RELOCATION_TABLE& table) override
    {
        if (g_tables) {
            for (SCRIPT_EVENT* event : g_tables->events)
                for (EVENT_RECEIVER& receiver : event->receivers)
                    receiver.function.Relocate(table);
            for (PENDING_RECEIVER& pending : g_tables->pending)
                pending.function.Relocate(table);
            for (uint32_t i = 0; i < g_tables->postedCount; ++i)
                g_tables->posted[i].parameter.Relocate(table);
        }
        RelocateEventObjectHoldings(table);
    }
    void DropProcess(PROCESS_ID* process) override { DropProcessFromEvents(process); }
};

EVENT_ROOT* g_root = nullptr;

// Receivers copied out of the table for one delivery, with the parameter;
// a root, so that collections during the calls rebase both and a process
// that ends meanwhile loses its functions here too.
class DELIVERY : public FIRST_REFERENCE {
public:
    std::vector<EVENT_RECEIVER> receivers;
    SCRIPT_VALUE parameter;

    void Mark() override
    {
        for (EVENT_RECEIVER& receiver : receivers)
            receiver.function.Mark();
        parameter.Mark();
    }
    void Relocate(const RELOCATION_TABLE& table) override
    {
        for (EVENT_RECEIVER& receiver : receivers)
            receiver.function.Relocate(table);
        parameter.Relocate(table);
    }
    void DropProcess(PROCESS_ID* process) override
    {
        for (EVENT_RECEIVER& receiver : receivers) {
            if (receiver.process == process)
                receiver.process = nullptr;
            receiver.function.DropProcess(process);
        }
        parameter.DropProcess(process);
    }
};

bool IsLive(const PROCESS_ID* process)
{
    return process && process->program && (process->flags & PROCESS_ID::kAlive) &&
           !(process->flags & PROCESS_ID::kEnded);
}

// Calls one receiver; false when its call failed.
bool CallReceiver(const EVENT_RECEIVER& receiver, const SCRIPT_VALUE& parameter, PROCESS_ID* sender,
                  VM_THREAD* thread)
{
    FUNCTION* function = receiver.function.GetFunction();
    // Receivers take exactly one parameter (`self` counts too); anything
    // else would leave the stack unbalanced.
    if (!function->script || function->parameterCount != 2)
        return true;
    SCRIPT* script = receiver.process->program;
    PROCESS_ID* previous = script->eventEmitter;
    script->SetEventEmitter(sender);
    const int32_t sp = thread->sp;
    // The function runs in its own program, whichever process it was
    // attached for.
    const bool good = thread->Push(parameter) && function->script->CallFunction(thread, receiver.function, true);
    if (!good && thread->sp > sp)
        thread->Pop(uint32_t(thread->sp - sp));
    // Restored after a failure too: a sender left behind could outlive its
    // process.
    script->eventEmitter = previous;
    return good;
}

} // namespace

// ---- the table

SCRIPT_EVENT* FindEvent(uint32_t id)
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return nullptr;
    for (SCRIPT_EVENT* event : g_tables->events)
        if (event->id == id)
            return event;
    return nullptr;
}

SCRIPT_EVENT* FindEventByName(const STRING& name)
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return nullptr;
    for (SCRIPT_EVENT* event : g_tables->events)
        if (event->name.GetLength() == name.GetLength() &&
            std::equal(name.GetUnits(), name.GetUnits() + name.GetLength(), event->name.GetUnits()))
            return event;
    return nullptr;
}

bool CreateEvent(uint32_t id)
{
    SCRIPT_LOCKED locked;
    if (!g_tables || FindEvent(id))
        return false;
    if (g_tables->events.empty()) {
        g_tables->events.push_back(new SCRIPT_EVENT());
        g_tables->events.back()->id = kAllBitsEventId;
        if (id == kAllBitsEventId)
            return true;  // never two events of one id
    }
    g_tables->events.push_back(new SCRIPT_EVENT());
    g_tables->events.back()->id = id;
    return true;
}

uint32_t CreateNamedEvent(const STRING& name)
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return 0;
    if (SCRIPT_EVENT* found = FindEventByName(name))
        return found->id;
    SCRIPT_EVENT* event = new SCRIPT_EVENT();
    event->id = kNamedEventBit | (g_tables->nextNamed++ & ~kNamedEventBit);
    event->name = name;
    g_tables->events.push_back(event);
    return event->id;
}

bool DeleteEvent(uint32_t id)
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return false;
    for (size_t i = 0; i < g_tables->events.size(); ++i) {
        if (g_tables->events[i]->id == id) {
            delete g_tables->events[i];
            g_tables->events.erase(g_tables->events.begin() + i);
            return true;
        }
    }
    return false;
}

void DeleteAllEvents()
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return;
    for (SCRIPT_EVENT* event : g_tables->events)
        delete event;
    g_tables->events.clear();
}

const std::vector<SCRIPT_EVENT*>& GetEventTable()
{
    static const std::vector<SCRIPT_EVENT*> none;
    return g_tables ? g_tables->events : none;
}

// ---- delivery

bool SendEventTo(uint32_t id, PROCESS_ID* target, const SCRIPT_VALUE& parameter, PROCESS_ID* sender,
                 VM_THREAD* thread)
{
    if (!thread)
        thread = MainVMThread;
    DELIVERY delivery;
    {
        SCRIPT_LOCKED locked;
        SCRIPT_EVENT* event = FindEvent(id);
        if (!event || !thread)
            return false;
        for (const EVENT_RECEIVER& receiver : event->receivers) {
            if (target && (!receiver.process || receiver.process->number != target->number))
                continue;
            EVENT_RECEIVER copy;
            copy.process = receiver.process;
            copy.function.AssignCopy(receiver.function);
            delivery.receivers.push_back(std::move(copy));
        }
        delivery.parameter.AssignCopy(parameter);
    }
    for (const EVENT_RECEIVER& receiver : delivery.receivers) {
        {
            SCRIPT_LOCKED locked;
            if (!IsLive(receiver.process) || receiver.function.type != TYPE_FUNCTION ||
                !receiver.function.GetFunction())
                continue;
        }
        if (!CallReceiver(receiver, delivery.parameter, sender, thread))
            return false;
    }
    return true;
}

bool SendEvent(uint32_t id, const SCRIPT_VALUE& parameter, PROCESS_ID* sender, VM_THREAD* thread)
{
    return SendEventTo(id, nullptr, parameter, sender, thread);
}

// ---- the posted queue

bool PostEventFrom(uint32_t id, PROCESS_ID* target, const SCRIPT_VALUE& parameter, PROCESS_ID* sender)
{
    SCRIPT_LOCKED locked;
    if (!g_tables || g_tables->postedCount >= kPostedEventCapacity)
        return false;
    POSTED_EVENT& record = g_tables->posted[g_tables->postedCount];
    record.id = id;
    record.target = target;
    record.sender = sender;
    record.parameter.Clear();
    record.parameter.AssignCopy(parameter);
    ++g_tables->postedCount;
    return true;
}

bool PostEvent(uint32_t id, const SCRIPT_VALUE& parameter, SCRIPTABLE* sender)
{
    SCRIPT_LOCKED locked;
    if (!g_tables || g_tables->postedCount >= kPostedEventCapacity)
        return false;
    if (g_tables->paused)
        return true;
    return PostEventFrom(id, nullptr, parameter, sender ? sender->GetProcess() : nullptr);
}

bool PostEventTo(uint32_t id, PROCESS_ID* target, const SCRIPT_VALUE& parameter, SCRIPTABLE* sender)
{
    return PostEventFrom(id, target, parameter, sender ? sender->GetProcess() : nullptr);
}

uint32_t GetPostedEventCount()
{
    SCRIPT_LOCKED locked;
    return g_tables ? g_tables->postedCount : 0;
}

const POSTED_EVENT& GetPostedEvent(uint32_t index)
{
    static const POSTED_EVENT none;
    SCRIPT_LOCKED locked;
    if (!g_tables || index >= g_tables->postedCount)
        return none;
    return g_tables->posted[index];
}

// ---- receivers

void QueueAttachToEvent(uint32_t id, PROCESS_ID* process, const SCRIPT_VALUE& function)
{
    SCRIPT_LOCKED locked;
    if (!g_tables || !FindEvent(id))
        return;
    PENDING_RECEIVER pending;
    pending.process = process;
    pending.id = id;
    pending.function.AssignCopy(function);
    g_tables->pending.push_back(std::move(pending));
}

void ApplyPendingReceivers()
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return;
    // Receivers of processes that ended left the tables when they ended
    // (DropProcessFromEvents), pending ones included.
    for (PENDING_RECEIVER& pending : g_tables->pending) {
        if (SCRIPT_EVENT* event = FindEvent(pending.id)) {
            EVENT_RECEIVER receiver;
            receiver.process = pending.process;
            receiver.function.MoveFrom(pending.function);
            event->receivers.push_back(std::move(receiver));
        }
    }
    g_tables->pending.clear();
}

uint32_t GetPendingReceiverCount()
{
    SCRIPT_LOCKED locked;
    return g_tables ? uint32_t(g_tables->pending.size()) : 0;
}

void SetEventsPaused(bool paused)
{
    SCRIPT_LOCKED locked;
    if (g_tables)
        g_tables->paused = paused;
}

bool AreEventsPaused()
{
    SCRIPT_LOCKED locked;
    return g_tables && g_tables->paused;
}

void DropProcessFromEvents(PROCESS_ID* process)
{
    SCRIPT_LOCKED locked;
    if (!process)
        return;
    DropProcessFromEventObjects(process);
    if (!g_tables)
        return;
    for (SCRIPT_EVENT* event : g_tables->events) {
        auto& receivers = event->receivers;
        for (size_t i = receivers.size(); i-- > 0;)
            if (receivers[i].process == process || ReceiverOf(receivers[i].function, process))
                receivers.erase(receivers.begin() + i);
    }
    auto& pending = g_tables->pending;
    for (size_t i = pending.size(); i-- > 0;)
        if (pending[i].process == process || ReceiverOf(pending[i].function, process))
            pending.erase(pending.begin() + i);
    for (uint32_t i = 0; i < g_tables->postedCount; ++i) {
        POSTED_EVENT& record = g_tables->posted[i];
        record.parameter.DropProcess(process);
        if (record.sender == process)
            record.sender = nullptr;
        if (record.target == process) {
            // Aimed at this process alone: nobody is left to receive it.
            record.id = 0;
            record.target = nullptr;
            record.parameter.Clear();
        }
    }
}

// ---- both systems

void DispatchEvents()
{
    static bool dispatching = false;
    if (dispatching)
        return;
    dispatching = true;
    FlushDeletedObjects();
    SwapAndEmitEventObjects();
    ApplyPendingReceivers();
    for (uint32_t i = 0;; ++i) {
        DELIVERY record;  // holds the parameter while it is delivered
        uint32_t id;
        PROCESS_ID* target;
        PROCESS_ID* sender;
        {
            SCRIPT_LOCKED locked;
            if (!g_tables)
                break;
            if (i >= g_tables->postedCount) {
                g_tables->postedCount = 0;
                break;
            }
            POSTED_EVENT& posted = g_tables->posted[i];
            id = posted.id;
            target = posted.target;
            sender = posted.sender;
            record.parameter.MoveFrom(posted.parameter);
        }
        if (id == 0)
            continue;
        SendEventTo(id, target, record.parameter, sender, MainVMThread);
        record.parameter.Clear();
        FlushDeletedObjects();
        ApplyPendingReceivers();
    }
    dispatching = false;
}

void ReleaseEvents()
{
    SCRIPT_LOCKED locked;
    StopEventObjects();
    StartEventObjects();
    if (!g_tables)
        return;
    DeleteAllEvents();
    for (uint32_t i = 0; i < g_tables->postedCount; ++i)
        g_tables->posted[i].parameter.Clear();
    g_tables->postedCount = 0;
    g_tables->pending.clear();
}

void StartEventSystem()
{
    SCRIPT_LOCKED locked;
    if (g_tables)
        return;
    g_tables = new EVENT_TABLES();
    StartEventObjects();
    g_root = new EVENT_ROOT();
}

void StopEventSystem()
{
    SCRIPT_LOCKED locked;
    if (!g_tables)
        return;
    ReleaseEvents();
    StopEventObjects();
    delete g_root;
    g_root = nullptr;
    delete g_tables;
    g_tables = nullptr;
    ReleaseEventDescriptor();
}
