// The "Scene" natives of the game engine's pads (see scene_natives.h): a
// pad fetched by its place in the engine's pad list, which holds one pad
// per game controller first and the keyboard's pad last.
//
// What always holds: a pad handed to a script is an object of the engine's
// list ("PadControl"); an index names a place from 0 to the count less one,
// and any other index (negative ones included) answers false without a
// message. Main thread.
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

bool GetPadAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index) || index < 0)
        return false;
    GAME_ENGINE* engine = GetExistingGameEngine();
    if (!engine)
        return false;
    // The list walked from the first pad, as the pads themselves walk it.
    NATIVE_OBJECT* pad = engine->NextPad(nullptr);
    for (int32_t place = 0; pad && place < index; ++place)
        pad = engine->NextPad(pad);
    if (!pad)
        return false;
    thread->result.Clear();
    thread->result.SetObject(pad);
    return true;
}

} // namespace scene_natives
