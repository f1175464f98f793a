// Events: scripts attach functions to events and send them with one
// parameter, at once (the receivers run inside the sending call) or posted
// (delivered by DispatchEvents, once per frame). Two systems stand side by
// side and the schedule mode picks the one the event natives use:
// - mode 0: numbered and named events (SCRIPT_EVENT) in one process-wide
//   table, with receivers registered per process and a queue of 1024
//   posted records;
// - any other mode: event objects of class "_Event_" (EVENT_OBJECT) in the
//   arena, found or created by a key value, holding their functions; their
//   posted emissions wait in two growable queues that swap at each dispatch.
//
// What always holds:
// - everything here that holds script values or arena pointers outside the
//   arena (receivers, pending receivers, posted parameters, emissions, the
//   list of event objects) is held by one collector root built by
//   StartEventSystem, so collections keep those objects alive and rebase
//   them, and a process that ends loses its receivers, its pending
//   receivers and its posted records at once;
// - event objects live from their creation until ReleaseEvents;
// - the tables are touched with the script lock held (natives hold it;
//   DispatchEvents takes it around each queue operation and lets it go
//   while receivers run);
// - a mode-0 receiver attached during a frame becomes active at the next
//   ApplyPendingReceivers.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/list.h"

class IO;
class PROCESS_ID;
class SCRIPTABLE;
class VM_THREAD;
struct CLASS_REGISTRATION;

// Records of the posted-event queue: a full queue fails further posts.
constexpr uint32_t kPostedEventCapacity = 1024;
// Ids of named events carry bit 31, numbered events stay at or below
// kMaxNumberedEventId (as signed numbers), so the two never meet.
constexpr uint32_t kNamedEventBit = 0x80000000u;
constexpr int32_t kMaxNumberedEventId = 0x40000000;
// The event that the first CreateEvent on an empty table creates first.
constexpr uint32_t kAllBitsEventId = 0xFFFFFFFFu;

// ---- mode 0

struct EVENT_RECEIVER {
    PROCESS_ID* process = nullptr;
    SCRIPT_VALUE function;  // a TYPE_FUNCTION value

    EVENT_RECEIVER() = default;
    EVENT_RECEIVER(EVENT_RECEIVER&& other) noexcept;
    EVENT_RECEIVER& operator=(EVENT_RECEIVER&& other) noexcept;
};

struct SCRIPT_EVENT {
    uint32_t id = 0;
    STRING name;  // empty for numbered events
    std::vector<EVENT_RECEIVER> receivers;
};

struct POSTED_EVENT {
    uint32_t id = 0;
    PROCESS_ID* target = nullptr;  // null: every receiver
    PROCESS_ID* sender = nullptr;
    SCRIPT_VALUE parameter;
};

SCRIPT_EVENT* FindEvent(uint32_t id);
// Same length and same code units.
SCRIPT_EVENT* FindEventByName(const STRING& name);
// False when an event with that id exists; the first call on an empty
// table creates the event kAllBitsEventId before the requested one.
bool CreateEvent(uint32_t id);
// The id of the event of that name, created with the next named id
// (0x80000000, 0x80000001 ...) when there is none.
uint32_t CreateNamedEvent(const STRING& name);
bool DeleteEvent(uint32_t id);
void DeleteAllEvents();
// The events in creation order.
const std::vector<SCRIPT_EVENT*>& GetEventTable();

// Delivery to the receivers of an event, in attachment order, on the given
// thread (MainVMThread when null). False when the event does not exist or
// a receiver's call failed (which ends that delivery).
bool SendEvent(uint32_t id, const SCRIPT_VALUE& parameter, PROCESS_ID* sender, VM_THREAD* thread = nullptr);
// With a target, only to receivers whose process has the target's number.
bool SendEventTo(uint32_t id, PROCESS_ID* target, const SCRIPT_VALUE& parameter, PROCESS_ID* sender,
                 VM_THREAD* thread = nullptr);

// Appends {id, no target, the sender object's process, copy of the
// parameter}. False when 1024 records are queued; true without queuing
// while events are paused. A null sender object posts without a sender.
bool PostEvent(uint32_t id, const SCRIPT_VALUE& parameter, SCRIPTABLE* sender);
// Appends {id, target, the sender object's process, copy} without checking
// the pause; false (nothing queued) when the queue is full.
bool PostEventTo(uint32_t id, PROCESS_ID* target, const SCRIPT_VALUE& parameter, SCRIPTABLE* sender);
// The same with the sender's process given directly (the natives).
bool PostEventFrom(uint32_t id, PROCESS_ID* target, const SCRIPT_VALUE& parameter, PROCESS_ID* sender);
uint32_t GetPostedEventCount();
const POSTED_EVENT& GetPostedEvent(uint32_t index);

// Queues a receiver, applied at the next ApplyPendingReceivers, when an
// event with that id exists.
void QueueAttachToEvent(uint32_t id, PROCESS_ID* process, const SCRIPT_VALUE& function);
void ApplyPendingReceivers();
uint32_t GetPendingReceiverCount();

void SetEventsPaused(bool paused);
bool AreEventsPaused();

// A process ends: its receivers and pending receivers go, function values
// of it inside queued parameters are cleared, it stops being the sender of
// anything queued, and records aimed at it alone are dropped. The
// collector root calls this from MEMORY_MANAGER::DropProcess.
void DropProcessFromEvents(PROCESS_ID* process);

// ---- other modes

class EVENT_OBJECT : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 64;

    EVENT_OBJECT();
    ~EVENT_OBJECT() override;

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "_Event_"; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override {}
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // The object-graph writer stores the key in place of the data.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override { return true; }
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override { return this; }

    const SCRIPT_VALUE& GetKey() const { return m_key; }
    // The attached functions, in attachment order.
    const LIST& GetFunctions() const { return *m_functions.GetList(); }
    uint32_t GetFunctionCount() const { return GetFunctions().Count(); }

    // Appends the function unless one with the same FUNCTION is attached
    // (whatever its bound object). False for a value that is not a function.
    bool AddReceiver(const SCRIPT_VALUE& function);
    // Appends the function unless exactly the same value is attached.
    bool AddReceiverExact(const SCRIPT_VALUE& function);
    // Calls the functions attached at the start, the last attached first,
    // those of the filter's process only when there is a filter, each with
    // the parameter, on the thread (MainVMThread when null), into result
    // (the thread's result when null). Failed calls do not stop the walk;
    // the emission always succeeds.
    bool Emit(PROCESS_ID* filter, PROCESS_ID* sender, const SCRIPT_VALUE& parameter, SCRIPT_VALUE* result,
              VM_THREAD* thread = nullptr);

    // 'DAT_', the key, the functions whose process is already in the save,
    // 'END_'.
    bool SaveData(IO& io, FIRST_REFERENCE_LIST* saved);

    // Used by FindOrCreateEventObject only.
    void TakeKey(SCRIPT_VALUE& key) { m_key.MoveFrom(key); }

private:
    SCRIPT_VALUE m_key;
    SCRIPT_VALUE m_functions;  // an owned LIST of TYPE_FUNCTION values
};

extern CLASS_REGISTRATION EventObjectRegistration;
// The "_Event_" descriptor: an empty table, not creatable by name.
NATIVE_FUNCTION& EventDescriptor();
void ReleaseEventDescriptor();

// The event object whose key equals the value, or null.
EVENT_OBJECT* FindEventObject(const SCRIPT_VALUE& key);
// FindEventObject, else a new event object keyed by a copy of the value.
// Null only when the arena is full (or the key cannot be copied). Safe for
// any key value, including values that live in arena objects.
NATIVE_OBJECT* FindOrCreateEventObject(const SCRIPT_VALUE& key, VM_THREAD* thread);
// Every event object, in creation order.
const std::vector<EVENT_OBJECT*>& GetEventObjectList();

// Appends a record to the current emission queue.
void QueueEventObjectEmit(EVENT_OBJECT* event, PROCESS_ID* filter, PROCESS_ID* sender,
                          const SCRIPT_VALUE& parameter);
// Makes the other queue current, then emits every record of the previous
// one in order; emissions posted meanwhile wait for the next dispatch.
void SwapAndEmitEventObjects();
uint32_t GetQueuedEmissionCount();

// 'DAT_', the number of event objects, each one's data, 'END_'.
bool SaveEventObjects(IO& io, FIRST_REFERENCE_LIST* saved);
bool LoadEventObjects(IO& io, VM_THREAD* thread);

// ---- both modes

// Once per frame, after the scene update: deleted objects are flushed,
// queued emissions delivered, pending receivers applied, then every posted
// record (including records posted meanwhile) is delivered, and the queue
// empties.
void DispatchEvents();
// Empties the event objects and both emission queues, deletes every event
// and releases every posted record.
void ReleaseEvents();

// Build and free the queues, the tables and their collector root; called
// by the script system's start and stop (after the memory manager exists).
void StartEventSystem();
void StopEventSystem();

// ---- the collector side of the event objects (event_object.cpp), called
// by the event system's root

void MarkEventObjectHoldings();
void RelocateEventObjectHoldings(const RELOCATION_TABLE& table);
void DropProcessFromEventObjects(PROCESS_ID* process);
void StartEventObjects();
void StopEventObjects();
