// Where the program and the game engine reach the sound output: the one
// place that calls the sound subsystem's output start and stop, pause and
// resume, the channel-wide pause and stop, the release of unused buffers,
// the music sound of `_PlaySound` and the time ratio the channels play at.
//
// What always holds: without a sound device there is no output, the calls
// that need one do nothing and the program runs silent; all calls come from
// the main thread, never with the channel lock held.
#pragma once

class SOUND_CHANEL;

// The sound output on a window (the control window at start, the editor's
// window when the edit-mode renderer starts); a previous output goes first.
void StartSoundOutput(void* window);
void ReleaseSoundOutput();
bool HasSoundOutput();
void SetSoundOutputPaused(bool paused);
void PauseAllSoundChannels(bool paused);
void StopAllSoundChannels();
// Once per main-loop pass.
void ReleaseUnusedSoundBuffers();
// The engine's time ratio of the frame, which sound channels play at.
void PublishSoundTimeRatio(float ratio);
// Where the sound side prints its messages (the engine's debug print).
void SetSoundOutputPrint(void (*print)(const char* text));
// The sound `_PlaySound` plays on (null without a script system).
SOUND_CHANEL* CreateMusicSound();
void DeleteMusicSound(SOUND_CHANEL* sound);
// `_PlaySound`'s work (text name, boolean 3D, number id): prints "Load
// music...\n", loads the sound (false when the arguments are not text,
// boolean, number), prints "Play music...\n" and plays it from the start
// at the listener's place. A sound whose name or file was refused (the
// refusal is in the log before) is not played, and the log says so instead
// ("Music not played: <name> (the sound was refused)"): the game goes on
// silent.
bool PlayMusicSound(SOUND_CHANEL* sound, const struct SCRIPT_VALUE* arguments);
