// PANEL's save record.
#include "runtime/game/engine/debug_output.h"
#include "runtime/gui/panel.h"

bool PANEL::Save(IO&, FIRST_REFERENCE_LIST*)
{
    DebugPrint("Panels cannot be saved by this program yet\n");
    return false;
}

NATIVE_OBJECT* PANEL::Load(IO&, VM_THREAD*)
{
    DebugPrint("Panels cannot be loaded by this program yet\n");
    return nullptr;
}
