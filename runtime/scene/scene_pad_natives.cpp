// The "Scene" natives of the game engine's pads and mice (see
// scene_natives.h): a pad fetched by its place in the engine's pad list,
// which holds one pad per game controller first and the keyboard's pad
// last; a mouse read by its place in the engine's mouse list.
//
// What always holds: a pad handed to a script is an object of the engine's
// list ("PadControl"); an index names a place from 0 to the count less one,
// and any other index (negative ones included) answers false without a
// message. A mouse index without a mouse reads the system's buttons
// instead. A pad argument is recognised by its class registration; a map
// reaches the pad whole or not at all. Main thread.
#include <cmath>

#include "platform/keys.h"
#include "runtime/services/input/mouse.h"
#include "runtime/services/input/pad.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/game_services.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The pad argument, when it is a "PadControl" object; else null.
PAD* PadArgument(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT)
        return nullptr;
    NATIVE_OBJECT* object = value.GetObject();
    return object && object->GetClassRegistration() == &PadRegistration ? static_cast<PAD*>(object) : nullptr;
}

// Sticks and hat as the four direction buttons, or not, for a pad that has
// a controller (the keyboard's and script-driven pads ignore it).
void TakeAnalogic(PAD& pad, bool on)
{
    if (CONTROL_PAD_I* controller = pad.GetController())
        controller->SetAxesAsDirections(on);
}

// A scale that keeps the motion a finite number.
bool IsUsableScale(float scale) { return std::isfinite(scale) && scale != 0.0f; }

} // namespace

namespace scene_natives {

bool GetPadCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    SCENE_HOST* host = GetSceneHost();
    core_natives::SetResultInteger(thread, host ? int32_t(host->GetPadCount()) : 0);
    return true;
}

bool SetPadMap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    PAD* pad = PadArgument(arguments[0]);
    if (!pad || arguments[1].type != TYPE_LIST || !arguments[1].GetList())
        return false;
    int16_t map[kPadMapSize];
    if (!ReadPadMap(*arguments[1].GetList(), map))
        return false;
    pad->SetMap(map);
    thread->result.Clear();
    return true;
}

bool SetPadAnalogic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    PAD* pad = PadArgument(arguments[0]);
    if (!pad || arguments[1].type != TYPE_BOOLEAN)
        return false;
    TakeAnalogic(*pad, arguments[1].GetBoolean());
    thread->result.Clear();
    return true;
}

bool PadsTakeAnalogic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    const bool on = arguments[0].GetBoolean();
    if (GAME_SERVICES* engine = GetGameServices())
        for (NATIVE_OBJECT* pad = engine->NextPad(nullptr); pad; pad = engine->NextPad(pad))
            TakeAnalogic(*static_cast<PAD*>(pad), on);
    thread->result.Clear();
    return true;
}

// The place of the first pad whose Start reads above 0, or -1.
bool IsPadStartPressed(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t found = -1;
    if (GAME_SERVICES* engine = GetGameServices()) {
        int32_t place = 0;
        for (NATIVE_OBJECT* pad = engine->NextPad(nullptr); pad; pad = engine->NextPad(pad), ++place)
            if (static_cast<PAD*>(pad)->GetValue(PAD_START) > 0.0f) {
                found = place;
                break;
            }
    }
    core_natives::SetResultInteger(thread, found);
    return true;
}

// A scale of 0 or one that is not finite would make the motion infinite or
// not a number: such a call fails and the mouse keeps its scales.
bool SetMouseSensitivity(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index) || !arguments[1].IsNumber() || !arguments[2].IsNumber())
        return false;
    const float scaleX = arguments[1].AsFloat();
    const float scaleY = arguments[2].AsFloat();
    GAME_SERVICES* engine = GetGameServices();
    MOUSE* mouse = engine && index >= 0 ? engine->GetMouse(uint32_t(index)) : nullptr;
    if (!mouse) {
        DebugPrint("!!! Mouse doesn't exist !!!");
        return false;
    }
    if (!IsUsableScale(scaleX) || !IsUsableScale(scaleY)) {
        DebugPrint("!!! Mouse sensitivity must be a finite number other than 0 !!!");
        return false;
    }
    mouse->scaleX = scaleX;
    mouse->scaleY = scaleY;
    thread->result.Clear();
    return true;
}

bool GetPadAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index) || index < 0)
        return false;
    GAME_SERVICES* engine = GetGameServices();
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
    GAME_SERVICES* engine = GetGameServices();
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
