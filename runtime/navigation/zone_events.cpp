// Zone events: which characters a zone found inside this frame, and the
// exit, entry and per-frame script calls that the level's next update
// makes of them (see level_items.h).
//
// What always holds:
// - the found list holds what MarkInside recorded since the last
//   delivery (one process possibly more than once); the inside list holds
//   each process once, in the order it entered;
// - a delivery always ends with the found list empty; a zone switched off
//   empties both lists without calls;
// - every function is called on MainVMThread with the process as its one
//   argument and runs to its end; it may edit, move or delete the zone, so
//   the zone is read through a root and every count again after each call;
//   a process dropped during a call (its end) is neither called again nor
//   listed;
// - a call whose argument cannot be pushed (the thread's value stack full)
//   is skipped: no function ever takes an argument that was not pushed.
// Main thread only, inside the scene's update.
#include "runtime/navigation/level_items.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Calls the function (nothing for any other value) with the process.
void CallWithProcess(const SCRIPT_VALUE& function, PROCESS_ID* process)
{
    VM_THREAD* thread = MainVMThread;
    if (!thread || function.type != TYPE_FUNCTION)
        return;
    // Held by a root of its own: the zone holding it may move or let it go.
    FIRST_REFERENCE_DATA call;
    call.value.Assign(function);
    const int32_t sp = thread->sp;
    SCRIPT_VALUE argument;
    argument.SetProcessID(process);
    const bool pushed = thread->Push(argument);
    argument.Clear();
    if (!pushed)
        return;
    SCRIPT_VALUE result;
    call.value.CallOrPop(thread, &result, 1);
    result.Clear();
    // The stack as it was, whatever the call left.
    SCRIPT_LOCKED locked;
    while (thread->sp > sp)
        thread->values[--thread->sp].Clear();
}

// Whether the process is still at that place of the list after a call.
bool StillAt(const qztArray<PROCESS_ID*>& list, int32_t index, PROCESS_ID* process)
{
    return index < list.size() && list[index] == process;
}

} // namespace

void ZONE::MarkInside(SCRIPTABLE* owner)
{
    PROCESS_ID* process = owner ? owner->GetProcess() : nullptr;
    if (process)
        foundList.add(process);  // a failed growth drops it
}

void ZONE::UpdateEvents()
{
    ZONE* self = this;
    LOCAL_ROOT root(MainVMThread, &self);
    if (!self->active) {
        self->foundList.clear();
        self->insideList.clear();
        return;
    }
    // Exits: whatever was inside and was not found this frame. Once the
    // zone is switched off every entry counts as still inside.
    for (int32_t i = 0; i < self->insideList.size();) {
        PROCESS_ID* process = self->insideList[i];
        if (!self->active || self->foundList.find(process) >= 0) {
            ++i;
            continue;
        }
        CallWithProcess(self->onExit, process);
        if (StillAt(self->insideList, i, process))
            self->insideList.removeAt(i);
        // Either way the same index holds the next entry.
    }
    // Entries: whatever was found and is not inside yet.
    for (int32_t j = 0; j < self->foundList.size() && self->active;) {
        PROCESS_ID* process = self->foundList[j];
        if (self->insideList.find(process) >= 0) {
            ++j;
            continue;
        }
        for (uint32_t k = 0; k < self->onEnteredList.Count(); ++k)
            CallWithProcess(self->onEnteredList.At(k), process);
        if (!StillAt(self->foundList, j, process))
            continue;  // dropped by a call: the same index holds the next entry
        self->insideList.add(process);  // a failed growth loses the entrant
        ++j;
    }
    // Every entity inside, survivors first, then this frame's entrants.
    for (int32_t i = 0; i < self->insideList.size() && self->active;) {
        PROCESS_ID* process = self->insideList[i];
        CallWithProcess(self->onFrame, process);
        if (StillAt(self->insideList, i, process))
            ++i;
    }
    self->foundList.clear();
}
