// The settings and sound natives of the "GameEngine" table: the settings
// dictionary, the scene format new scenes read, the music sound, and the
// stop and pause of every sound channel.
//
// What always holds: the settings dictionary is always a "Dictionnary" of
// the arena (or none when the arena could not make one), changed with the
// script lock held; the sound natives go through the engine's one sound
// wiring, so they do nothing while the program runs silent. Main thread
// only.
#include <cstring>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/output/engine_sound.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/buffers/sound_buffer.h"

namespace {

bool g_noSound = false;

} // namespace

bool IsNoSoundRequested() { return g_noSound; }

namespace game_natives {

bool GetSettingsDictionnary(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (!engine)
        return false;
    thread->result.Clear();
    thread->result.SetObject(engine->settings);
    return true;
}

bool SetSettingsDictionnary(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    const SCRIPT_VALUE& argument = arguments[0];
    // Exactly the dictionary class: a script class may carry its name.
    if (argument.type != TYPE_OBJECT || !argument.GetObject() ||
        argument.GetObject()->GetClassRegistration() != &HashMapRegistration || !engine)
        return false;
    SCRIPT_LOCKED locked;
    // The old dictionary is left to the collector.
    engine->settings = argument.GetObject();
    thread->result.Clear();
    return true;
}

bool SetSceneFormat(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* format = core_natives::TextArgument(arguments[0]);
    GAME_ENGINE* engine = NativeEngine(self);
    if (!format || !engine)
        return false;
    engine->sceneFormat.Assign(*format);
    thread->result.Clear();
    return true;
}

bool PlaySound(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (arguments[0].type != TYPE_STRING || arguments[1].type != TYPE_BOOLEAN || arguments[2].type != TYPE_NUMERIC ||
        !engine)
        return false;
    // The file of the sound folder, named inside it, its path fitting a
    // sound's name.
    std::string name;
    if (DataNameArgument(arguments[0], "_PlaySound", std::strlen(GetDataRoot()) + std::strlen(kSoundFolder),
                         SOUND_BUFFER::kMaxName, name) != NAME_ARGUMENT::kGood)
        return false;
    thread->result.Clear();
    // Loads the file from the sound folder into the engine's music sound
    // and restarts it on a free channel.
    return PlayMusicSound(engine->musicSound, arguments);
}

bool StopAllSounds(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    StopAllSoundChannels();
    thread->result.Clear();
    return true;
}

bool SetSoundPausedAll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    PauseAllSoundChannels(arguments[0].GetBoolean() != 0);
    thread->result.Clear();
    return true;
}

bool NoSound(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    g_noSound = true;
    thread->result.Clear();
    return true;
}

} // namespace game_natives
