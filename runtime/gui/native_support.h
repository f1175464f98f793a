// Small helpers of the "Panel" and "G_U_I" natives: reading a number
// argument, writing the usual results, and the native's own panel.
#pragma once

#include "runtime/gui/panel.h"
#include "runtime/script/vm/vm_thread.h"

namespace gui_natives {

// Rotation rows take degrees; frames turn by radians.
constexpr float kDegreesToRadians = 3.14159012f / 180.0f;

// A number argument (integer or float) as a float; false for another type.
inline bool Number(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsFloat();
    return true;
}

inline bool Cleared(VM_THREAD* thread)
{
    thread->result.Clear();
    return true;
}

inline bool FloatResult(VM_THREAD* thread, float value)
{
    thread->result.Clear();
    thread->result.SetFloat(value);
    return true;
}

// The panel a "Panel" row runs on.
inline PANEL* Self(NATIVE_OBJECT* self) { return static_cast<PANEL*>(self); }

} // namespace gui_natives
