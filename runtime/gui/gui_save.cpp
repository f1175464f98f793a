// G_U_I's save record.
#include "runtime/game/engine/debug_output.h"
#include "runtime/gui/gui.h"

bool G_U_I::Save(IO&, FIRST_REFERENCE_LIST*)
{
    DebugPrint("Interfaces cannot be saved by this program yet\n");
    return false;
}

NATIVE_OBJECT* G_U_I::Load(IO&, VM_THREAD*)
{
    DebugPrint("Interfaces cannot be loaded by this program yet\n");
    return nullptr;
}
