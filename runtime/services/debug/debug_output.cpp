// DebugPrint, the engine log sink, the developer switches and the
// time-scale keys.
#include "runtime/services/debug/debug_output.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/text/string16.h"

namespace {

std::atomic<bool> g_qzLogSwitch{true};
std::atomic<bool> g_debugPrintSwitch{true};
std::atomic<bool> g_developerKeysSwitch{true};
// The chosen scale, while g_currentTimeScale is the one last handed out. They differ during a
// single step, when the chosen scale stays 0 and the frame gets 1.
float g_timeScale = 1.0f;
float g_currentTimeScale = 1.0f;
// True once the present press of F3 has been used up, so holding the key acts only once.
bool g_f3Latch = false;
uint32_t g_saveCounter = 0;
uint32_t g_profileCounter = 0;

constexpr uint32_t kKeyPollMilliseconds = 10;
constexpr int kKeySlower = platform::kVkF1;
constexpr int kKeyNormal = platform::kVkF1 + 1;
constexpr int kKeyPause = platform::kVkF1 + 2;
constexpr int kKeyFaster = platform::kVkF1 + 3;
constexpr int kKeyDebug = platform::kVkF1 + 10;  // F11

// Wraps the text in its markers and adds no line break: hello with the DebugPrint opening becomes
// DEBUG \*hello*\. A null text prints as an empty one.
void PrintFramed(const char* opening, const char* text)
{
    std::string framed = opening;
    framed += text ? text : "";
    framed += "*\\";
    // Outside the link's life (after the engine's release) the text still
    // reaches standard error; no new link (and log file) is made for it.
    if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
        link->Print(framed.c_str());
    else
        std::fputs(framed.c_str(), stderr);
}

bool KeyDown(int key) { return platform::AsyncKeyState(key) != 0; }

// Polls until the key is released; the key state follows only the events
// SDL reads, so the wait lets it read them.
void WaitForRelease(int key)
{
    // Sleeps and pumps before the first test, so the key state is refreshed at least once. The
    // caller is held up until the key is let go, which makes one press count as one step.
    do {
        platform::Sleep(kKeyPollMilliseconds);
        platform::PumpEventsForKeys();
    } while (KeyDown(key));
}

} // namespace

void DebugPrint(const char* text)
{
    if (g_debugPrintSwitch.load())
        PrintFramed("DEBUG \\*", text);
}

void DebugPrintString(const STRING& text) { DebugPrint(text.ToUtf8().get()); }

// Returns false in every case, so a caller can report and fail in a single return statement.
bool ReportMissingNative(const char* table, const char* row, const char* needs)
{
    const std::string text = std::string(table) + " native " + row + " is not available: it needs " + needs +
                             ", which this program does not have yet\n";
    DebugPrint(text.c_str());
    return false;
}

void QZ_LOG::Print(const char* text)
{
    if (g_qzLogSwitch.load())
        PrintFramed("DEBUGQZ \\*", text);
}
// Errors and warnings share the switch and the framing of Print, so the output does not tell them
// apart.
void QZ_LOG::Error(const char* text) { Print(text); }
void QZ_LOG::Warning(const char* text) { Print(text); }

void SetQZLogSwitch(bool on) { g_qzLogSwitch.store(on); }
bool GetQZLogSwitch() { return g_qzLogSwitch.load(); }
void SetDebugPrintSwitch(bool on) { g_debugPrintSwitch.store(on); }
bool GetDebugPrintSwitch() { return g_debugPrintSwitch.load(); }
void SetDeveloperKeysSwitch(bool on) { g_developerKeysSwitch.store(on); }
bool GetDeveloperKeysSwitch() { return g_developerKeysSwitch.load(); }

bool IsDebugKeyDown() { return g_developerKeysSwitch.load() && KeyDown(kKeyDebug); }

float GetDebugTimeScale() { return g_currentTimeScale; }
// Changes only the chosen scale; GetDebugTimeScale follows at a later ReadTimeScaleKeys.
void SetDebugTimeScale(float scale) { g_timeScale = scale; }

float ReadTimeScaleKeys()
{
    if (!g_developerKeysSwitch.load())
        return g_timeScale;
    if (g_timeScale == 0.0f) {
        // Paused: each new press of F3 plays one frame at normal speed.
        const bool f3 = KeyDown(kKeyPause);
        // The chosen scale is left at 0, so the call after this one finds the game paused again.
        if (f3 && !g_f3Latch) {
            g_f3Latch = true;
            g_currentTimeScale = 1.0f;
            return 1.0f;
        }
        g_f3Latch = f3;
    } else if (KeyDown(kKeyPause)) {
        // The press that pauses is marked as used; if still held at the next call it would
        // otherwise play a frame at once.
        g_f3Latch = true;
        g_timeScale = 0.0f;
    }
    if (KeyDown(kKeySlower)) {
        WaitForRelease(kKeySlower);
        g_timeScale -= 0.1f;
        // Slowing down stops at 0.1 and never reaches the pause value. From a pause, 0 - 0.1 is
        // raised to 0.1, so this key also resumes.
        if (g_timeScale < 0.1f)
            g_timeScale = 0.1f;
    }
    if (KeyDown(kKeyNormal))
        g_timeScale = 1.0f;
    if (KeyDown(kKeyFaster)) {
        WaitForRelease(kKeyFaster);
        g_timeScale += 0.1f;
    }
    g_currentTimeScale = g_timeScale;
    return g_timeScale;
}

uint32_t GetSaveFileCounter() { return g_saveCounter; }
uint32_t GetProfileFileCounter() { return g_profileCounter; }
// Hands out the number before counting on, so the first one after a reset is 0.
uint32_t NextSaveFileNumber() { return g_saveCounter++; }
uint32_t NextProfileFileNumber() { return g_profileCounter++; }

void ResetDeveloperState()
{
    g_qzLogSwitch.store(true);
    g_debugPrintSwitch.store(true);
    g_developerKeysSwitch.store(true);
    g_timeScale = 1.0f;
    g_currentTimeScale = 1.0f;
    g_f3Latch = false;
    g_saveCounter = 0;
    g_profileCounter = 0;
}
