// The output's natives of the scene's table (help text "Sound."):
// _SetGlobalVolume (number 0 to 255, taken as an integer) and
// _GetGlobalVolume (the volume x 255, a float). The scene's table takes its
// two rows from kSoundOutputSceneRows.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace sound_natives {

bool SetGlobalVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetGlobalVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace sound_natives

// The two rows, closed by an end row.
extern const NATIVE_ROW kSoundOutputSceneRows[3];
