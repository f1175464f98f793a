// The pad rows of the "Character" table: the character's pad handed to
// scripts, its button values and clicks, its sticks as headings and
// lengths, its vibration, a script-driven pad in its place, and the two
// flags of how the pad is shared and saved.
//
// What always holds: a character without a pad answers 0.0, false or nil
// and ignores the rows that would change the pad; the pad is replaced
// under the script lock (the character marks and rebases it); a failed
// `_SetVirtualPad` leaves the old pad. Main thread.
#include "runtime/services/input/pad.h"
#include "runtime/services/input/script_control.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

PAD* PadOf(NATIVE_OBJECT* self) { return CharacterOf(self)->pad; }

bool AnswerHeading(VM_THREAD* thread, NATIVE_OBJECT* self, PAD::STICK stick)
{
    PAD* pad = PadOf(self);
    core_natives::SetResultFloat(thread, pad ? pad->GetOrientation(stick) : 0.0f);
    return true;
}

bool SetFlag(const SCRIPT_VALUE& argument, uint8_t& flag)
{
    if (argument.type != TYPE_BOOLEAN)
        return false;
    flag = argument.GetBoolean() ? 1 : 0;
    return true;
}

} // namespace

bool GetPadControl(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    if (PAD* pad = PadOf(self))
        thread->result.SetObject(pad);
    return true;
}

bool PadValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t button;
    if (!GetNumberArgument(arguments[0], button))
        return false;
    PAD* pad = PadOf(self);
    core_natives::SetResultFloat(thread, pad ? pad->GetValue(button) : 0.0f);
    return true;
}

bool ClickValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t button;
    float minimum;
    if (!GetNumberArgument(arguments[0], button) || !FloatArgument(arguments[1], minimum))
        return false;
    PAD* pad = PadOf(self);
    core_natives::SetResultBoolean(thread, pad && pad->ConsumeClick(button, minimum));
    return true;
}

bool ClearControlBuffer(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (PAD* pad = PadOf(self))
        pad->ClearClicks();
    return true;
}

bool SetRumble(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t magnitude;
    if (!GetNumberArgument(arguments[0], magnitude))
        return false;
    // The pad hands it to its controller's motors at its next update.
    if (PAD* pad = PadOf(self))
        pad->SetVibration(uint16_t(magnitude));
    return true;
}

bool GetPadOrientation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerHeading(thread, self, PAD::kMoveStick);
}

bool GetPadCameraOrientation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerHeading(thread, self, PAD::kCameraStick);
}

bool GetPadLength(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PAD* pad = PadOf(self);
    core_natives::SetResultFloat(thread, pad ? pad->GetLength() : 0.0f);
    return true;
}

bool LockClicked(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    const LIST& buttons = *arguments[0].GetList();
    PAD* pad = PadOf(self);
    if (!pad)
        return true;
    for (uint32_t i = 0; i < buttons.Count(); ++i)
        pad->LimitClicksTo(buttons.GetIntegerAt(i));
    return true;
}

bool SetVirtualPad(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    PAD* pad = NewScriptDrivenPad(*arguments[0].GetList());
    if (!pad)
        return false;
    SCRIPT_LOCKED locked;
    CharacterOf(self)->pad = pad;
    return true;
}

bool ControlIsPrivate(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag(arguments[0], CharacterOf(self)->isControlPrivate);
}

bool SavePad(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag(arguments[0], CharacterOf(self)->savePad);
}

} // namespace character_natives
