// The saved-data file form (see saved_data.h).
#include "runtime/script/saves/saved_data.h"

#include <vector>

#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"

bool WriteSavedData(IO& io, const SCRIPT_VALUE& value)
{
    FIRST_REFERENCE_LIST saved;
    const bool valueSaved = value.Save(io, &saved);
    SaveEventObjects(io, &saved);
    return valueSaved;
}

bool ReadSavedData(IO* io, VM_THREAD* thread, SCRIPT_VALUE& out)
{
    out.Clear();
    // The event objects follow the value: a damaged trailer fails the read
    // as a damaged value does.
    const bool loaded = io && out.Load(*io, thread) && LoadEventObjects(*io, thread);
    // A copy: deletion requests may touch the process list.
    const std::vector<PROCESS_ID*> processes = ProcessList();
    if (loaded) {
        for (PROCESS_ID* process : processes)
            process->flags &= ~PROCESS_ID::kLoaded;
        return true;
    }
    out.Clear();
    for (PROCESS_ID* process : processes)
        if (process->flags & PROCESS_ID::kLoaded)
            if (SCRIPTABLE* owner = ScriptableOwner(process->GetOwner()))
                owner->DeleteLater();
    return false;
}
