// The sound rows of the scene's native table: the global output volume
// (_SetGlobalVolume, _GetGlobalVolume), the five volume groups (set with a
// number 0 to 255 taken as an integer, truncated: the group's volume
// becomes it / 255; read back as the volume x 255, a float) and
// _SetSoundPausedAll (pauses or resumes every channel). The scene's own
// reverb goes on and off the master bus through SetReverbOnMasterBus (its
// `_EnableReverb`).
#pragma once

#include "runtime/script/objects/native_row.h"

class REVERB;

namespace sound_natives {

bool SetAmbientVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMusicVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetDialogVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSFXVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetVideoVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAmbientVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetMusicVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetDialogVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSFXVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetVideoVolume(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSoundPausedAll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace sound_natives

// The eight setter rows, closed by an end row (help texts "Sound."); the
// scene's table holds the same functions in rows of its own order.
extern const NATIVE_ROW kSoundSceneRows[9];

// The reverb a playable scene owns (300 ms), made in the object arena.
REVERB* NewSceneReverb();
// Takes the reverb off the master bus and, when `on`, puts it back (no
// output: nothing). The slots are atomic and change under the script
// lock, which the mixing thread holds around the master effects, so an
// effect never leaves the bus in the middle of a block.
void SetReverbOnMasterBus(REVERB* reverb, bool on);
