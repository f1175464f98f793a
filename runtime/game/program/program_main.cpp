// The program's entry and main loop.
#include "runtime/game/program/program_main.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "runtime/base/files/big_file.h"
#include "runtime/services/editor/dialogs.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/program/frame_watchdog.h"
#include "runtime/game/program/game_settings.h"
#include "runtime/game/program/game_waits.h"
#include "runtime/game/program/program_icon.h"
#include "runtime/services/editor/user_window.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/output/engine_sound.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/program/program.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The hidden window of input and of the first sound device; nothing is
// ever drawn in it.
constexpr int kControlWindowSize = 64;

enum class PASS { kGoOn, kLeave };

// The exit status of a program that has nothing to run and nothing that
// could ever change that: no first script (or a failed one), no display and
// no editor.
constexpr int kNothingToRunStatus = 2;
// The exit status of a game that ended (a script quit, Esc, the window's
// close, the editor's stop, an interrupt), and of a program that could not
// start (no video, no control window, no game engine): the process status
// as launchers and shell scripts read it, 0 for success.
constexpr int kEndedStatus = 0;
constexpr int kCannotStartStatus = 1;
constexpr const char* kNothingCanRun = "nothing can run without a display or an editor: the program ends";

constexpr const char* kUsage =
    "usage: zant [GAME_FOLDER]\n"
    "Runs the game in GAME_FOLDER (the current folder when none is given): its first script is\n"
    "\"Main\" (a compiled program) or \"Main.logo\"; its log is ZANT_0.log in the folder.\n"
    "Exit status: 0 after the game has ended (a script quit, Esc, the window's close, an\n"
    "interrupt), 1 when the program cannot start, 2 when the folder cannot be entered or nothing\n"
    "can run, 130 after a second interrupt.\n"
    "With ZANT_END_AFTER_FIRST_FRAME=1 in the environment the process ends with status 0 as soon as\n"
    "the renderer has drawn its first frame, without the game's end or the shut-down (for\n"
    "measuring the start-up).\n";

// The environment switch of the usage text; read once at the start.
constexpr const char* kEndAfterFirstFrame = "ZANT_END_AFTER_FIRST_FRAME";

void LogLine(const std::string& text) { DebugPrint(text.c_str()); }

// The reports of threads that ran out of memory, in the log.
void LogThreadFailure(const char* text) { DebugPrint(text); }

// Takes every queued message: a close or quit request leaves the loop at
// once; keys are read as a state, never as messages; the user window's
// mouse messages become the host cursor state.
PASS DrainMessages()
{
    platform::WindowEvent event;
    while (platform::PollWindowEvent(event)) {
        switch (event.kind) {
        case platform::WindowEvent::kQuit:
        case platform::WindowEvent::kClose:
            return PASS::kLeave;
        case platform::WindowEvent::kKey:
            break;
        default: {
            EDITOR_LINK* link = EDITOR_LINK::GetExisting();
            if (link && event.window && event.window == link->GetUserWindow())
                HandleUserWindowEvent(event);
            break;
        }
        }
    }
    return PASS::kGoOn;
}

// The main loop's watchdog, from the loop's start to the end of the
// shut-down (null outside); only the video thread beats it.
FRAME_WATCHDOG* g_watchdog = nullptr;

// On the video thread, at most every 50 ms: a close request of the window
// or of the application, or Esc where Esc stops the game, becomes an
// interrupt, which stops the script and ends the game as the main loop
// would have.
void PollWindowForInterrupt()
{
    if (!platform::IsVideoThread())
        return;
    static int64_t next = 0;
    const int64_t now = platform::Ticks();
    if (now < next)
        return;
    next = now + platform::TickFrequency() / 20;
    if (platform::IsCloseRequestQueued())
        platform::RequestInterrupt(platform::kWindowClose);
    else if (EDITOR_LINK::Get()->IsStopRequested())
        platform::RequestInterrupt(platform::kEscape);
}

// Between slices of a script that runs long: the video thread is busy, not
// stalled (an end function that runs long is never cut short), and takes
// the window's requests as interrupts; a frame that a script keeps from
// finishing is told in the log, naming where the script runs.
void BetweenScriptSlices()
{
    if (!platform::IsVideoThread())
        return;
    if (g_watchdog) {
        g_watchdog->Busy();
        const std::string stall = g_watchdog->TakeScriptStall();
        if (!stall.empty())
            LogLine(stall + ": a script does not return, in " + VM::RunningPlace());
    }
    PollWindowForInterrupt();
}

// While the video thread waits for the drawing thread to hand a frame back:
// the windows' messages are still read, so Esc, the window's close and
// Ctrl-C reach the program. The wait itself is never cut: the frame may
// still be read there. The game ends through its normal path once the
// frame comes back; when it never does, the watchdog ends the process after
// its grace time (once the program is leaving, without an interrupt). Not a
// beat: a wait that lasts is a stall.
void WhileDrawingIsWaitedFor()
{
    if (!platform::IsVideoThread())
        return;
    if (g_watchdog)
        g_watchdog->Waiting();
    PollWindowForInterrupt();
    static bool told = false;  // the video thread's alone
    if (told || !platform::InterruptArrived())
        return;
    told = true;
    LogLine(std::string("the drawing thread still holds its frame when ") + platform::InterruptName() +
            " arrives: the game ends once the frame comes back");
}

// After a pass of the main loop of a stand-alone game (an editor knows what
// its game waits for): the log says once what an idle game waits for; a
// game waiting for a renderer without a display can never get one, and
// the program ends.
PASS TellWhatTheGameWaitsFor(GAME_WAITS& waits)
{
    if (EDITOR_LINK::Get()->IsLibraryLoaded())
        return PASS::kGoOn;
    GAME_WAITS::PASS pass;
    pass.rendererRuns = qzGetGfxHandle() != nullptr;
    pass.runsBegun = VM::RunsBegun();
    pass.now = double(platform::Ticks()) / double(platform::TickFrequency());
    const char* line = waits.AfterPass(pass);
    if (!line)
        return PASS::kGoOn;
    LogLine(line);
    if (line != GAME_WAITS::kNoRenderer || platform::HasDisplay())
        return PASS::kGoOn;
    LogLine(kNothingCanRun);
    return PASS::kLeave;
}

// Whether a file holds anything but blanks (a file that cannot be read
// counts as empty).
bool HoldsText(const char* name)
{
    std::FILE* file = platform::OpenFile(name, "rb");
    if (!file)
        return false;
    bool found = false;
    for (int c; !found && (c = std::fgetc(file)) != EOF;)
        found = !std::isspace(c);
    std::fclose(file);
    return found;
}

// Runs the first script. False, with one line in the log naming what is
// missing or what failed and the game folder, when there is none that
// holds anything, compiles and runs. (A file of blanks compiles to nothing
// and is taken for missing.)
bool RunFirstScript(GAME_ENGINE& engine)
{
    const char* const kNames[] = {"Main", "Main.logo"};
    const char* empty = nullptr;
    const char* present = nullptr;
    for (const char* name : kNames) {
        if (platform::FileExists(name)) {
            present = present ? present : name;
            if (!HoldsText(name)) {
                empty = empty ? empty : name;
                continue;
            }
        }
        if (SCRIPT* script = engine.LoadMainScript(name)) {
            if (!script->GetVM() && !script->Prepare()) {
                LogLine("the first script \"" + platform::FullPath(name) + "\" does not compile");
                return false;
            }
            if (script->Run(MainVMThread))
                return true;
            LogLine("the first script \"" + platform::FullPath(name) + "\" failed at run time");
            return false;
        }
    }
    if (empty)
        LogLine("the first script \"" + platform::FullPath(empty) + "\" is empty");
    else if (present)
        LogLine("the first script \"" + platform::FullPath(present) + "\" does not compile");
    else
        LogLine("no first script: neither \"Main\" nor \"Main.logo\" is in the game folder \"" + platform::FullPath(".") +
                "\"");
    return false;
}

void ShutDown(void* controlWindow)
{
    platform::RestoreScreenSaver();
    BIG_FILE::CloseAll();
    FlushDeletedObjects();
    ReleaseGameEngine();
    FlushDeletedObjects();
    // The arena is destroyed with every object still in it.
    SCRIPT_VALUE::SetLinks(nullptr);
    StopScriptSystem();
    qzReleaseRenderer();
    qzReleaseSDK();
    ReleaseInputDevices();
    ReleaseSoundOutput();
    platform::DestroyWindow(controlWindow);
    platform::StopVideo();
}

// A start-up measure ends here once a frame has been drawn (the frame
// counter rises after the frame's present, on whichever thread drew it):
// nothing of the game's end or of the shut-down is part of the measure.
void EndIfFirstFrameDrawn(bool endAfterFirstFrame)
{
    if (!endAfterFirstFrame)
        return;
    qzcGfx* gfx = qzGetGfxHandle();
    if (gfx && gfx->GetFrame() > 0) {
        std::fflush(nullptr);
        std::_Exit(kEndedStatus);
    }
}

} // namespace

int RunProgram(int argc, char** argv)
{
    // The one argument is the game folder; a word starting with "-" is an
    // option (a folder of such a name is given as "./-name").
    if (argc >= 2 && argv[1][0] == '-') {
        const std::string option = argv[1];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "zant: unknown option %s\n%s", argv[1], kUsage);
        return kNothingToRunStatus;
    }
    if (argc >= 2 && !platform::ChangeDirectory(argv[1])) {
        std::fprintf(stderr, "zant: cannot enter the game folder %s\n", argv[1]);
        return kNothingToRunStatus;
    }
    const char* endSwitch = std::getenv(kEndAfterFirstFrame);
    const bool endAfterFirstFrame = endSwitch && std::strcmp(endSwitch, "1") == 0;
    StartScriptSystem();
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
    platform::SetThreadFailureReport(LogThreadFailure);

    if (!platform::StartVideo()) {
        StopScriptSystem();
        return kCannotStartStatus;
    }
    void* control = platform::CreateWindow("Control", kControlWindowSize, kControlWindowSize, false, false);
    if (!control) {
        StopScriptSystem();
        platform::StopVideo();
        return kCannotStartStatus;
    }
    // (After the video start, whose own handlers would only queue a quit
    // message that nobody reads while a script runs.)
    platform::InstallInterruptHandlers();
    platform::SetInterruptPoll(BetweenScriptSlices);
    qzSetHandOverWaitHook(WhileDrawingIsWaitedFor);
    platform::ShowCursor(false);
    StartInputDevices(control);
    EDITOR_LINK::Get();
    StartSoundOutput(control);
    GAME_ENGINE* engine = GetGameEngine();
    if (!engine) {
        ReleaseInputDevices();
        return kCannotStartStatus;
    }
    engine->SetWindowIconId(kRendererWindowIconId);
    platform::InhibitScreenSaver();
    SetLanguage('E', 'N');
    engine->Reset();
    ReadGameSettings();
    if (!RunFirstScript(*engine) && !platform::InterruptArrived() && !platform::HasDisplay() &&
        !EDITOR_LINK::Get()->IsLibraryLoaded()) {
        LogLine(kNothingCanRun);
        platform::LetEndFunctionsRun();
        ShutDown(control);
        return kNothingToRunStatus;
    }
    PollInputDevices();

    FRAME_WATCHDOG watchdog(FRAME_WATCHDOG::SETTINGS(), ProgramWatchdogActions());
    g_watchdog = &watchdog;
    watchdog.Start();
    GAME_WAITS waits;
    int status = kEndedStatus;
    while (!GetGameEngine()->IsQuitRequested() && !platform::InterruptArrived()) {
        EndIfFirstFrameDrawn(endAfterFirstFrame);
        watchdog.Beat();
        if (DrainMessages() == PASS::kLeave)
            break;
        PollInputDevices();
        if (!GetGameEngine()->Tick()) {
            // The editor's render window changed: a new engine, without
            // running the first script again.
            ReleaseGameEngine();
            GetGameEngine()->Reset();
        }
        FlushDeletedObjects();
        ReleaseUnusedSoundBuffers();
        ShowQueuedScriptNotices();
        if (TellWhatTheGameWaitsFor(waits) == PASS::kLeave) {
            status = kNothingToRunStatus;
            break;
        }
    }
    // The end functions run in full, after an interrupt too. The watchdog
    // stays: a shut-down that waits for a drawing thread that never hands
    // its frame back (the renderer's end waits for it) is ended after the
    // grace.
    watchdog.Beat();
    watchdog.Leaving();
    platform::LetEndFunctionsRun();
    ShutDown(control);
    watchdog.Stop();
    g_watchdog = nullptr;
    qzSetHandOverWaitHook(nullptr);
    platform::SetThreadFailureReport(nullptr);
    return status;
}
