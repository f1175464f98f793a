// The saved-data file form (see saved_data.h).
#include "runtime/script/saves/saved_data.h"

#include <vector>

#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"

namespace {

// Deleting one owner may delete others at once (a scene takes its members
// and the game engine's list with it), and their process records with
// them: the list is looked at afresh after each deletion, never through a
// copy that may hold freed records.
void DeleteLoadedOwners()
{
    for (;;) {
        SCRIPTABLE* owner = nullptr;
        for (PROCESS_ID* process : ProcessList()) {
            if (!(process->flags & PROCESS_ID::kLoaded))
                continue;
            process->flags &= ~PROCESS_ID::kLoaded;
            owner = ScriptableOwner(process->GetOwner());
            if (owner)
                break;
        }
        if (!owner)
            return;
        owner->DeleteLater();
    }
}

} // namespace

bool WriteSavedData(IO& io, const SCRIPT_VALUE& value)
{
    SetWritingSaveFile(true);
    struct WRITING_ENDS {
        ~WRITING_ENDS() { SetWritingSaveFile(false); }
    } ends;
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
    if (loaded) {
        for (PROCESS_ID* process : ProcessList())
            process->flags &= ~PROCESS_ID::kLoaded;
        return true;
    }
    out.Clear();
    DeleteLoadedOwners();
    return false;
}
