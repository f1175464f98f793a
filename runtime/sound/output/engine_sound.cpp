// The sound wiring of the program and the game engine, over the sound
// output, its channels and its buffers. Without a sound device there is no
// output: the calls that need one do nothing and the program runs silent.
// The music sound of `_PlaySound` is a channel sound of the script sound
// classes, made with the engine (while the script system runs).
#include "runtime/sound/output/engine_sound.h"

#include <string>

#include "runtime/base/text/string16.h"

#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/script/memory/arena.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/script/sound.h"

void StartSoundOutput(void* window) { SoundInit(window, false); }
void ReleaseSoundOutput() { SoundRelease(); }
bool HasSoundOutput() { return GetSoundOutput() != nullptr; }

void SetSoundOutputPaused(bool paused)
{
    if (SOUND_I* output = GetSoundOutput())
        output->SetPaused(paused);
}

void PauseAllSoundChannels(bool paused) { PauseAllChannels(paused); }
void StopAllSoundChannels() { StopAllChannels(); }
void ReleaseUnusedSoundBuffers() { ReleaseUnusedBuffers(); }
void PublishSoundTimeRatio(float ratio) { SoundTimeRatio.store(ratio); }
void SetSoundOutputPrint(void (*print)(const char* text)) { SetSoundPrintCallback(print); }
SOUND_CHANEL* CreateMusicSound() { return GetMemoryManager() ? new SOUND_CHANEL() : nullptr; }
void DeleteMusicSound(SOUND_CHANEL* sound) { delete sound; }

bool PlayMusicSound(SOUND_CHANEL* sound, const SCRIPT_VALUE* arguments)
{
    SoundPrint("Load music...\n");
    if (!sound || !sound->Load(arguments))
        return false;
    if (!sound->GetBuffer()) {
        // No buffer: the name or the file was refused (said once per
        // buffer); nothing plays, and the log must not say it does.
        const std::string name(arguments[0].GetString()->ToUtf8().get());
        SoundPrint(("Music not played: " + name + " (the sound was refused)\n").c_str());
        return true;
    }
    SoundPrint("Play music...\n");
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    sound->Restart(zero, zero);
    return true;
}
