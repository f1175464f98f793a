// The program's diagnostics and the developer switches: DebugPrint frames a
// text so the editor can tell program output from script output ("DEBUG \*"
// text "*\") and hands it to the editor link; the engine library's log goes
// the same road through QZ_LOG ("DEBUGQZ \*" text "*\"). The developer keys
// F1-F4 set the time scale (slower, normal, pause or single step, faster)
// and F11 held makes per-frame updates show their debug information.
//
// What always holds: the switches, the time scale and the dump counters
// are process-wide, start at their defaults and survive a rebuild of the
// game engine; DebugPrint keeps no state besides its switch, so any thread
// may call it (the sound threads do); the keys are read on the main thread.
#pragma once

#include <cstdint>

#include "engine/foundation/log.h"

class STRING;

// Prints "DEBUG \*" + text + "*\" through the editor link while the debug
// print switch is on. The text is 8-bit, read as UTF-8.
void DebugPrint(const char* text);
void DebugPrintString(const STRING& text);
// A native row the program cannot run yet prints, as one line,
// "<table> native <row> is not available: it needs <needs>, which this
// program does not have yet" and fails: the answer is always false.
bool ReportMissingNative(const char* table, const char* row, const char* needs);

// The engine library's log sink: its three operations print
// "DEBUGQZ \*" + text + "*\" while the QZ log switch is on.
class QZ_LOG final : public qzcLog {
public:
    void Print(const char* text) override;
    void Error(const char* text) override;
    void Warning(const char* text) override;
};

void SetQZLogSwitch(bool on);
bool GetQZLogSwitch();
void SetDebugPrintSwitch(bool on);
bool GetDebugPrintSwitch();
void SetDeveloperKeysSwitch(bool on);
bool GetDeveloperKeysSwitch();

// True while F11 is held and the developer keys are on.
bool IsDebugKeyDown();
// The time scale of the current frame (the video player paces itself by it).
float GetDebugTimeScale();
// `_SetGlobalTimeRatio`: the scale from the next frame on.
void SetDebugTimeScale(float scale);
// Once per frame: reads F1-F4 (while the developer keys are on) and answers
// the time scale for this frame. F1 and F4 act when released.
float ReadTimeScaleKeys();
// The numbers in the next "Save%i.sav" and "profile%i.txt".
uint32_t GetSaveFileCounter();
uint32_t GetProfileFileCounter();
uint32_t NextSaveFileNumber();
uint32_t NextProfileFileNumber();
// Back to the start-up values (tests).
void ResetDeveloperState();
