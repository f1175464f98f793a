// _SetGlobalVolume and _GetGlobalVolume: the global output volume as a
// script number 0 to 255 (255 is 1.0; values above 255 amplify before the
// output's clamp).
#include "runtime/sound/output/sound_output_natives.h"

#include "runtime/sound/output/sound_output.h"
#include "runtime/script/vm/vm_thread.h"

namespace sound_natives {

bool SetGlobalVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    int32_t volume;
    if (!GetNumberArgument(arguments[0], volume))
        return false;
    SetGlobalOutputVolume(float(volume) / 255.0f);
    return true;
}

bool GetGlobalVolume(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    thread->result.SetFloat(GetGlobalOutputVolume() * 255.0f);
    return true;
}

} // namespace sound_natives

const NATIVE_ROW kSoundOutputSceneRows[3] = {
    {"_SetGlobalVolume", 1, {TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, sound_natives::SetGlobalVolume,
     "Sound.", ""},
    {"_GetGlobalVolume", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, sound_natives::GetGlobalVolume,
     "Sound.", ""},
    NATIVE_ROW_END,
};
