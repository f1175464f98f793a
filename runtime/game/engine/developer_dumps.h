// The developer keys F8 (a save of the active scene, "Save%i.sav") and F7
// (the timing profile of every scripted object, "profile%i.txt"), read at
// the start of every tick while the developer keys are on, and the writing
// of save files (F8 and the save a script posts with `_PostSaveData`).
//
// What always holds: a save file is written under a temporary name and
// takes its place only when every byte was written, so a save that fails
// leaves the previous file as it was and says so through DebugPrint; F7
// and F8 act once per press, however long the key is held; everything runs
// on the main thread.
#pragma once

#include <cstdint>

class GAME_ENGINE;
class IO;
struct SCRIPT_VALUE;

// The longest file name a posted save may have, in characters (8-bit
// names of at most 259 bytes); `_PostSaveData` refuses a longer one rather
// than write to a name cut short.
constexpr uint32_t kMaxSaveNameLength = 259;

void HandleDeveloperKeys(GAME_ENGINE& engine);
// Writes the value (and the event objects after it) to the file of that
// 8-bit name; false, with a message naming the file and why, when it
// could not be written.
bool WriteSaveFile(const char* path, const SCRIPT_VALUE& value);
