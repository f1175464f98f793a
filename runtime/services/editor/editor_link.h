// Editor link (editor/): the link to an attached editor, its tools object, the user window.
//
// EDITOR_LINK: binds the program to the editor through the editor link
// library, or stands in for it when there is none. Attached, text output,
// stop requests, the render window, the project folder, script texts and
// source positions go through the editor's interface; stand-alone, text goes
// to the log file "ZANT_%i.log" and standard error, ESC stops the game, the
// project folder is the current directory and scripts are read from files.
// A script switches an attached program to run-time mode (`_SetRuntime`),
// after which the link behaves as if no editor were there.
//
// What always holds:
// - one link per process at a time, made by Get on first use and deleted
//   by Release (the game engine's release); each link made takes the next
//   log file number;
// - attached means: an interface of version 4 is held and the run-time flag
//   is clear; every forwarding operation tests exactly this;
// - the link runs on the main thread, except WaitOnBreakpoint (any script
//   thread) and Print (also the sound threads): the log file is written
//   under its own lock, and the breakpoint wait lets go of the script lock
//   and holds only the breakpoint slot, which orders waiting threads and
//   never blocks the main thread's use of the link.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "runtime/services/editor/editor_interface.h"

class SCRIPT;
class STRING;
class PROCESS_ID;
class VM_THREAD;

namespace platform {
struct Library;
}

class EDITOR_LINK {
public:
    using PAUSE_CALLBACK = void (*)();
    using PRINT_HOOK = void (*)(const char* text);
    static constexpr uint32_t kMaxPath = 259;
    // The breakpoint wait and the script-text retry poll at this period.
    static constexpr uint32_t kPollMilliseconds = 100;

    // The link, made on first use.
    static EDITOR_LINK* Get();
    // The link when one exists, else null (never makes one).
    static EDITOR_LINK* GetExisting();
    // Deletes the link (the next Get makes a new one).
    static void Release();
    // Looks for the editor library at that path instead of beside the
    // program (null: beside the program again); for the test editor.
    static void UseEditorLibraryAt(const char* systemPath);

    EDITOR_LINK(const EDITOR_LINK&) = delete;
    EDITOR_LINK& operator=(const EDITOR_LINK&) = delete;

    bool IsAttached() const { return m_editor != nullptr && !m_runtime.load(); }
    EDITOR_I* GetEditor() const { return m_editor; }
    bool IsLibraryLoaded() const { return m_library != nullptr; }
    // The number in this link's log file name.
    uint32_t GetLogNumber() const { return m_logNumber; }

    // Text output: the editor's, else the log file and standard error.
    void Print(const char* text);
    // Attached: the editor's request; stand-alone: ESC held while ESC stops.
    bool IsStopRequested();
    // Attached: the editor's window; else the user window, else null.
    void* GetWindow();
    const char* GetProjectPath();
    void SendResult(const char* text);
    void Pump();
    void SetPauseCallback(PAUSE_CALLBACK callback) { m_pauseCallback = callback; }
    void SetPrintHook(PRINT_HOOK hook);
    PRINT_HOOK GetPrintHook() const { return m_printHook; }
    // Script folder = project path + "/" + name; false (nothing changed,
    // a message printed) for a name that would leave the data root.
    bool SetScriptDirectory(const char* name);
    const char* GetScriptDirectory() const { return m_scriptFolder; }
    // The system's debugger output: the log file (when open) and standard
    // error, attached or not.
    void WriteDebuggerOutput(const char* text) { WriteStandAlone(text); }
    // At most one position reaches the editor between two pumps.
    void ShowSourcePosition(const char* sourceName, uint32_t first, uint32_t last);
    // The script of that name for the process (see editor_link_scripts.cpp).
    SCRIPT* LoadScriptSource(const STRING& name, PROCESS_ID* process);
    // Holds the calling script thread until the editor (or ESC) lets it go.
    void WaitOnBreakpoint(SCRIPT* script, VM_THREAD* thread);
    // The visible user window, made once per link (user_window.cpp).
    void CreateUserWindow();
    void* GetUserWindow() const { return m_userWindow; }

    // Run-time mode (`_SetRuntime`) and ESC stopping (`_NoKeyQuit`).
    void SetRuntime(bool on) { m_runtime.store(on); }
    bool IsRuntime() const { return m_runtime.load(); }
    void SetEscStops(bool on) { m_escStops.store(on); }
    bool GetEscStops() const { return m_escStops.load(); }

    // The breakpoint stop, cleared by the service object to go on.
    bool IsWaiting() const { return m_waiting.load(); }
    void ReleaseWait() { m_waiting.store(false); }
    SCRIPT* GetBreakpointScript() const { return m_breakpointScript; }
    VM_THREAD* GetBreakpointThread() const { return m_breakpointThread; }

private:
    EDITOR_LINK();
    ~EDITOR_LINK();
    void OpenLog();
    void BindEditor(const char* libraryPath);
    void WriteStandAlone(const char* text);
    bool StandAloneEscape();
    // The editor's pump, one thread at a time; with `newPosition` a new
    // source position may be shown after it.
    void PumpEditor(bool newPosition);
    SCRIPT* MakeScript(const char* bytes, uint32_t length, PROCESS_ID* process, const char* path, bool fromFile);
    // A script name inside the data folder (its relative part checked) and
    // no longer than a path; a refused one is named through the print hook.
    bool AcceptScriptName(const std::string& relative, const std::string& name) const;

    EDITOR_I* m_editor = nullptr;
    platform::Library* m_library = nullptr;
    RELEASE_COM_PROC m_releaseCom = nullptr;
    std::FILE* m_log = nullptr;
    std::mutex m_logLock;
    uint32_t m_logNumber = 0;
    void* m_userWindow = nullptr;
    PAUSE_CALLBACK m_pauseCallback = nullptr;
    PRINT_HOOK m_printHook = nullptr;
    SCRIPT* m_breakpointScript = nullptr;
    VM_THREAD* m_breakpointThread = nullptr;
    std::atomic<bool> m_runtime{false};
    // Written by a script thread stopped at a breakpoint and by the main
    // thread; the editor's pump runs on one thread at a time.
    std::atomic<bool> m_positionShown{false};
    std::recursive_mutex m_pumpLock;
    std::atomic<bool> m_escStops{true};
    std::atomic<bool> m_waiting{false};
    char m_scriptFolder[kMaxPath + 1] = {};
    char m_projectPath[kMaxPath + 1] = {};
    // Held by the one script thread waiting at a breakpoint.
    std::mutex m_breakpointSlot;
};
