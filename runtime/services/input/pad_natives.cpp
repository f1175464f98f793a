// The "PadControl" native table, its descriptor and class registration.
// The row order is part of the compiled-program format: rows are only ever
// appended.
#include <new>

#include "runtime/services/input/input_links.h"
#include "runtime/services/input/pad.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/vm_thread.h"

using core_natives::NewResultList;
using core_natives::NewResultText;
using core_natives::SetResultBoolean;
using core_natives::SetResultInteger;

namespace {

// A pad has no fields scripts can reach.
const ITEM_TYPE kPadItemTypes[] = {{TYPE_NONE, ""}};

// Deleted and set back to null by ReleasePadDescriptor; PadDescriptor passes it to ClassDescriptor
// at every call.
NATIVE_FUNCTION* g_padDescriptor = nullptr;

// The cast is unchecked, so the natives that use it may stand only in tables whose objects are
// pads.
PAD* GamePadOf(NATIVE_OBJECT* self) { return static_cast<PAD*>(self); }

bool AnswerButton(VM_THREAD* thread, int32_t button)
{
    SetResultInteger(thread, button);
    return true;
}

// Answers the level sampled by the pad's last update as a fraction, so a stored 51 gives 0.2. It
// takes no click, so asking again within the frame gives the same answer.
bool PushValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t button;
    // A number outside 0..15 names no button: the call fails.
    if (!GetNumberArgument(arguments[0], button) || !IsPadButton(button))
        return false;
    thread->result.Clear();
    thread->result.SetFloat(GamePadOf(self)->GetValue(button));
    return true;
}

// Unlike _PushValue, a number outside 0..15 does not fail the call: no click in the ring carries
// such a button, so the answer is false. A minimum of 0.5 becomes level 127 (127.5 truncated), and
// a click of 127 or more is taken.
bool ClickValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t button;
    if (!GetNumberArgument(arguments[0], button) || arguments[1].type != TYPE_NUMERIC)
        return false;
    SetResultBoolean(thread, GamePadOf(self)->ConsumeClick(button, arguments[1].AsFloat()));
    return true;
}

// Asks the controller itself for its raw buttons rather than the 16 values of the pad's last
// update, so neither the map nor the click ring plays a part here.
bool GetAllStates(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The list is made before the controller is looked up, so a pad without one answers an empty
    // list and the call still succeeds.
    LIST& states = NewResultList(thread);
    CONTROL_PAD_I* controller = GamePadOf(self)->GetController();
    if (!controller)
        return true;
    uint8_t bytes[256];
    // Passes the room in the buffer in and takes the number of values out; the loop below is
    // bounded by the buffer as well.
    uint32_t count = sizeof bytes;
    controller->GetRawButtons(&count, bytes);
    // Each byte is read as signed: a held button's 255 reaches the script as -1, and 0 stays 0.
    for (uint32_t i = 0; i < count && i < sizeof bytes; ++i)
        core_natives::AppendInteger(states, int8_t(bytes[i]));
    return true;
}

// The whole list is read into a local map first, so a wrong count or a bad item fails the call
// with the controller's map untouched. On a pad without a controller the call succeeds and changes
// nothing.
bool SetMap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    int16_t map[kPadMapSize];
    if (!ReadPadMap(*arguments[0].GetList(), map))
        return false;
    GamePadOf(self)->SetMap(map);
    thread->result.Clear();
    return true;
}

bool GetName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NewResultText(thread).AppendUtf8(GamePadOf(self)->GetName());
    return true;
}

// Answers for the direction buttons, the default stick. Right alone at 255 gives x = 1 and y = 0,
// an arc cosine of 90 degrees, and 360 - 90 = 270 because x is positive.
bool GetOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.SetFloat(GamePadOf(self)->GetOrientation());
    return true;
}

// Also for the direction buttons: Up and Right both at 255 give 1.41, which is cut to 1.
bool GetLength(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.SetFloat(GamePadOf(self)->GetLength());
    return true;
}

// Drops clicks not yet visible too. The press levels stay, so a button held through the call makes
// no new click until it has been let go and pressed again.
bool ClearClickBuffer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GamePadOf(self)->ClearClicks();
    thread->result.Clear();
    return true;
}

// Serves both the descriptor and the class registration; it answers null when the arena is full.
NATIVE_OBJECT* CreatePadObject() { return PAD::Create(); }

} // namespace

// On failure at an item, the entries before it are already written to `map`, so the caller must
// discard the whole array.
bool ReadPadMap(const LIST& items, int16_t map[kPadMapSize])
{
    if (items.Count() != uint32_t(kPadMapSize)) {
        InputDebugPrint("map size != 20!!!\n");
        return false;
    }
    for (uint32_t i = 0; i < uint32_t(kPadMapSize); ++i) {
        int32_t entry;
        if (!GetNumberArgument(items.At(i), entry)) {
            InputDebugPrint("Map list must only have numeric!!!\n");
            return false;
        }
        // Only the low 16 bits are kept: 70000 becomes 4464, and 65535 becomes -1.
        map[i] = int16_t(entry);
    }
    return true;
}

namespace pad_natives {
// None of these natives looks at its arguments or its object, which is what lets tables of other
// classes list them.
bool Left(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_LEFT); }
bool Right(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_RIGHT); }
bool Up(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_UP); }
bool Down(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_DOWN); }
bool Attack1(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_ATTACK1); }
bool Attack2(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_ATTACK2); }
bool Jump(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_JUMP); }
bool Block(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_BLOCK); }
bool LeftStrafe(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_LEFT_STRAFE); }
bool RightStrafe(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_RIGHT_STRAFE); }
bool CameraLeft(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_CAMERA_LEFT); }
bool CameraRight(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_CAMERA_RIGHT); }
bool CameraUp(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_CAMERA_UP); }
bool CameraDown(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_CAMERA_DOWN); }
bool Start(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return AnswerButton(thread, PAD_START); }
} // namespace pad_natives

// Fills in the two strings every pad row shares and gathers the four argument types into the row's
// array.
#define PAD_ROW(name, required, t0, t1, t2, t3, result, function) \
    {name, required, {t0, t1, t2, t3}, result, function, "Pad.", ""}

// The rows of _GetName, _GetOrientation, _GetLength and _ClearClickBuffer list argument types but
// require none, and their functions read none.
const NATIVE_ROW PadNatives[] = {
    PAD_ROW("_PushValue", 1, TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, PushValue),
    PAD_ROW("_ClickValue", 2, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_BOOLEAN, ClickValue),
    PAD_ROW("_Left", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Left),
    PAD_ROW("_Right", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Right),
    PAD_ROW("_Up", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Up),
    PAD_ROW("_Down", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Down),
    PAD_ROW("_Attack1", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Attack1),
    PAD_ROW("_Attack2", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Attack2),
    PAD_ROW("_Jump", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Jump),
    PAD_ROW("_Block", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::Block),
    PAD_ROW("_LeftStrafe", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::LeftStrafe),
    PAD_ROW("_RightStrafe", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::RightStrafe),
    PAD_ROW("_CameraLeft", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::CameraLeft),
    PAD_ROW("_CameraRight", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::CameraRight),
    PAD_ROW("_CameraUp", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::CameraUp),
    PAD_ROW("_CameraDown", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NUMERIC, pad_natives::CameraDown),
    PAD_ROW("_GetAllStates", 0, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_LIST, GetAllStates),
    PAD_ROW("_SetMap", 1, TYPE_LIST, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE, SetMap),
    PAD_ROW("_GetName", 0, TYPE_LIST, TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_STRING, GetName),
    PAD_ROW("_GetOrientation", 0, TYPE_STRING, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NUMERIC, GetOrientation),
    PAD_ROW("_GetLength", 0, TYPE_STRING, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NUMERIC, GetLength),
    PAD_ROW("_ClearClickBuffer", 0, TYPE_STRING, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE, ClearClickBuffer),
    NATIVE_ROW_END,
};

#undef PAD_ROW

CLASS_REGISTRATION PadRegistration = {
    [](void* memory) {
        // Builds the pad in memory the caller supplies; placement new must not run on null, so a
        // null block is left alone.
        if (memory)
            new (memory) PAD();
    },
    "PAD", CreatePadObject};

CLASS_REGISTRATION* PAD::GetClassRegistration() const { return &PadRegistration; }

void PAD::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PadDescriptor()); }

NATIVE_FUNCTION& PadDescriptor()
{
    return ClassDescriptor(g_padDescriptor, PadNatives, kPadItemTypes, "PadControl", CreatePadObject);
}

void ReleasePadDescriptor()
{
    // Every reference PadDescriptor has handed out ends here. Setting the pointer to null makes a
    // second call harmless, as deleting null does nothing.
    delete g_padDescriptor;
    g_padDescriptor = nullptr;
}
