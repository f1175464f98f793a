// The "Scene" natives of the game engine's pads and mice (see
// scene_natives.h): a pad fetched by its place in the engine's pad list,
// which holds one pad per game controller first and the keyboard's pad
// last; a mouse read by its place in the engine's mouse list.
//
// What always holds: a pad handed to a script is an object of the engine's
// list ("PadControl"); an index names a place from 0 to the count less one,
// and any other index (negative ones included) answers false without a
// message. A mouse index without a mouse reads the system's buttons
// instead. Main thread.
#include "platform/keys.h"
#include "runtime/app/input/mouse.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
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

// [motion x, motion y, left, middle, right] of the mouse at the index, as
// of its last poll; without one, [0, 0, left, right, middle] from the
// system's button state (mind the order).
bool GetMouse(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    GAME_ENGINE* engine = GetExistingGameEngine();
    MOUSE* mouse = engine && index >= 0 ? engine->GetMouse(uint32_t(index)) : nullptr;
    LIST& list = core_natives::NewResultList(thread);
    if (mouse) {
        list.At(list.AddSlot()).SetFloat(mouse->motionX);
        list.At(list.AddSlot()).SetFloat(mouse->motionY);
        for (bool button : {mouse->left, mouse->middle, mouse->right})
            core_natives::AppendBoolean(list, button);
        return true;
    }
    core_natives::AppendInteger(list, 0);
    core_natives::AppendInteger(list, 0);
    for (int key : {platform::kVkLeftButton, platform::kVkRightButton, platform::kVkMiddleButton})
        core_natives::AppendBoolean(list, platform::AsyncKeyState(key) != 0);
    return true;
}

} // namespace scene_natives
