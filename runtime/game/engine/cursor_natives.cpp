// `_SetCursor` and `_SetCursorDelta`: scripts write the host cursor state
// that the user window also feeds. Each argument is stored as it is read,
// so a call that fails at one argument keeps the ones before it.
#include "runtime/services/editor/user_window.h"
#include "runtime/game/engine/game_engine_natives.h"

namespace {

// The number of a NUMERIC value as the cursor state keeps it.
bool CursorNumber(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsFloat();
    return true;
}

} // namespace

namespace game_natives {

bool SetCursor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    SetUserCursorActive(arguments[0].GetBoolean() != 0);
    float x = 0.0f, y = 0.0f;
    if (!CursorNumber(arguments[1], x))
        return false;
    SetUserCursorX(x);
    if (!CursorNumber(arguments[2], y))
        return false;
    SetUserCursorY(y);
    int32_t buttons = 0;
    if (!GetNumberArgument(arguments[3], buttons))
        return false;
    ApplyUserCursorButtons(uint32_t(buttons));
    return true;
}

bool SetCursorDelta(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    for (int i = 0; i < 3; ++i) {
        float value = 0.0f;
        if (!CursorNumber(arguments[i], value))
            return false;
        SetUserCursorDeltaComponent(i, value);
    }
    return true;
}

} // namespace game_natives
