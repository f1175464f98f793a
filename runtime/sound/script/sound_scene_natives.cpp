// The scene's sound rows and its reverb on the master bus (see
// sound_scene_natives.h).
#include "runtime/sound/script/sound_scene_natives.h"

#include <cmath>

#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect_class.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/volume_groups.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/output/sound_output_natives.h"

namespace {

// Shared body of the five group setters; kGroup is the slot in MIX_GROUP_VOLUMES that
// GetGroupVolume reads back. An argument that FiniteArgument refuses returns false before the
// store, so the group keeps its volume.
template <uint32_t kGroup>
bool SetGroupVolume(SCRIPT_VALUE* arguments)
{
    float value;
    if (!effect_natives::FiniteArgument(arguments[0], value))
        return false;
    // Taken as an integer (truncated). Below 0 is silence; above 255
    // amplifies, as the global volume does.
    const float whole = std::trunc(value);
    // 127.9 becomes 127 and stores about 0.498; 510 stores 2.0; 0.9 and -0.5 both truncate to zero
    // and store 0.
    MIX_GROUP_VOLUMES[kGroup].store(whole > 0.0f ? whole / 255.0f : 0.0f);
    return true;
}

// Gives back what was stored, not what the script passed: after 127.9 it reads about 127, after
// -20 it reads 0.
template <uint32_t kGroup>
bool GetGroupVolume(VM_THREAD* thread)
{
    thread->result.Clear();
    thread->result.SetFloat(MIX_GROUP_VOLUMES[kGroup].load() * 255.0f);
    return true;
}

using namespace native_types;

} // namespace

namespace sound_natives {

// The template index alone ties a name to its group, so a setter and its getter must use the same
// one, or a script reads back another group's volume.
bool SetAmbientVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*) { return SetGroupVolume<0>(arguments); }
bool SetMusicVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*) { return SetGroupVolume<1>(arguments); }
bool SetDialogVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*) { return SetGroupVolume<2>(arguments); }
bool SetSFXVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*) { return SetGroupVolume<3>(arguments); }
bool SetVideoVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*) { return SetGroupVolume<4>(arguments); }
bool GetAmbientVolume(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return GetGroupVolume<0>(thread); }
bool GetMusicVolume(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return GetGroupVolume<1>(thread); }
bool GetDialogVolume(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return GetGroupVolume<2>(thread); }
bool GetSFXVolume(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return GetGroupVolume<3>(thread); }
bool GetVideoVolume(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return GetGroupVolume<4>(thread); }

// A number is not converted to a boolean: it returns false and no channel is touched.
bool SetSoundPausedAll(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    PauseAllChannels(arguments[0].GetBoolean());
    return true;
}

} // namespace sound_natives

using namespace sound_natives;

// Each row gives the argument count, four argument types padded with NON, then the result type.
// Eight rows and the end row fill the array, so a new row also needs the size raised here and in
// the header.
const NATIVE_ROW kSoundSceneRows[9] = {
    {"_SetGlobalVolume", 1, {NUM, NON, NON, NON}, NON, SetGlobalVolume, "Sound.", ""},
    {"_GetGlobalVolume", 0, {NON, NON, NON, NON}, NUM, GetGlobalVolume, "Sound.", ""},
    {"_SetAmbientVolume", 1, {NUM, NON, NON, NON}, NON, SetAmbientVolume, "Sound.", ""},
    {"_SetMusicVolume", 1, {NUM, NON, NON, NON}, NON, SetMusicVolume, "Sound.", ""},
    {"_SetDialogVolume", 1, {NUM, NON, NON, NON}, NON, SetDialogVolume, "Sound.", ""},
    {"_SetSFXVolume", 1, {NUM, NON, NON, NON}, NON, SetSFXVolume, "Sound.", ""},
    {"_SetVideoVolume", 1, {NUM, NON, NON, NON}, NON, SetVideoVolume, "Sound.", ""},
    {"_SetSoundPausedAll", 1, {BOO, NON, NON, NON}, NON, SetSoundPausedAll, "Sound.", ""},
    NATIVE_ROW_END,
};

REVERB* NewSceneReverb() { return REVERB::New(REVERB::kSceneMilliseconds); }

void SetReverbOnMasterBus(REVERB* reverb, bool on)
{
    SOUND_I* output = GetSoundOutput();
    // The request is not remembered: without an output, the caller has to ask again once there is
    // one.
    if (!output || !reverb)
        return;
    // Taken after the early return and held to the end of the function, so it covers both the
    // removal and the adding.
    MIXER_LOCKED mixer;  // the mixer sees it moved in one step
    // Removing first, even when turning on, keeps a repeated call with `on` from listing the
    // reverb twice.
    output->RemoveMasterEffect(reverb);
    if (on)
        output->AddMasterEffect(reverb);
}
