// The time and editor natives of the "GameEngine" table: the script's own
// frame-time function, the blocking wait, commands to the editor and the
// wait for its answer, the script folder, ESC stopping and the reaction of
// the script runners to an error.
//
// What always holds: `_Wait` and `_WaitEditorResult` block the calling
// thread (and so the game) for at most what they were asked, and end early
// on a stop request (the editor's, or ESC stand-alone), which then ends the
// game at the next frame as a stop request does; values the engine keeps
// across collections are changed with the script lock held. Main thread
// only.
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/editor/tools.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The waits look for a stop request every this many 1 ms steps.
constexpr uint32_t kStopCheckSteps = 16;

// Whether a stop request ends a wait at this step; a request seen is kept
// for the next frame. An interrupt ends it too (the script then stops).
bool StopEndsWait(GAME_ENGINE* engine, uint32_t step)
{
    if ((engine && engine->stopPending) || platform::ScriptsMustStop())
        return true;
    if (step % kStopCheckSteps != kStopCheckSteps - 1 || !EDITOR_LINK::Get()->IsStopRequested())
        return false;
    if (engine)
        engine->stopPending = 1;
    return true;
}

} // namespace

namespace game_natives {

bool SetTimeFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (arguments[0].type != TYPE_FUNCTION || !engine)
        return false;
    SCRIPT_LOCKED locked;
    engine->timeFunction.value.Clear();
    engine->timeFunction.value.Assign(arguments[0]);
    thread->result.Clear();
    return true;
}

bool NoTimeFunction(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (!engine)
        return false;
    SCRIPT_LOCKED locked;
    engine->timeFunction.value.Clear();
    thread->result.Clear();
    return true;
}

bool Wait(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (arguments[0].type != TYPE_NUMERIC || !engine || !engine->frameTimer)
        return false;
    thread->result.Clear();
    // The time since the frame timer's last update grows while the thread
    // sleeps; a wait of 0 or less (or not a number) returns at once.
    const double seconds = arguments[0].AsFloat();
    const double until = double(engine->frameTimer->GetTime()) + seconds;
    for (uint32_t step = 0; double(engine->frameTimer->GetTime()) < until && !StopEndsWait(engine, step); ++step)
        platform::Sleep(1);
    return true;
}

bool SendEditorCommand(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    thread->result.Clear();
    EDITOR_LINK* link = EDITOR_LINK::Get();
    if (link->IsRuntime())
        return true;
    ClearEditorAnswer();
    // The editor reads its commands from the program's output.
    std::string command = text->ToUtf8().get();
    command += " ";
    link->Print(command.c_str());
    return true;
}

bool WaitEditorResult(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t milliseconds = 0;
    if (!GetNumberArgument(arguments[0], milliseconds))
        return false;
    EDITOR_LINK* link = EDITOR_LINK::Get();
    GAME_ENGINE* engine = NativeEngine(self);
    for (int32_t i = 0; i < milliseconds && !IsEditorAnswered() && !StopEndsWait(engine, uint32_t(i)); ++i) {
        link->Pump();
        platform::Sleep(1);
    }
    SCRIPT_LOCKED locked;
    thread->result.Clear();
    thread->result.AssignCopy(GetEditorResult());
    return true;
}

bool SetScriptDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    // The folder is kept as the project path, "/" and the name, in a field
    // of a fixed size: a longer one would name another folder.
    std::string name;
    switch (DataNameArgument(arguments[0], "_SetScriptDirectory", std::strlen(link->GetProjectPath()) + 1,
                             EDITOR_LINK::kMaxPath, name)) {
    case NAME_ARGUMENT::kWrongType:
    case NAME_ARGUMENT::kRefused: return false;
    case NAME_ARGUMENT::kGood: break;
    }
    if (!link->SetScriptDirectory(name.c_str()))
        return false;
    thread->result.Clear();
    return true;
}

bool NoKeyQuit(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    EDITOR_LINK::Get()->SetEscStops(false);
    thread->result.Clear();
    return true;
}

bool SetWhatOnError(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t mode = 0;
    if (!GetNumberArgument(arguments[0], mode) || mode < 0 || mode > 2)
        return false;
    SCRIPT::SetWhatOnError(mode);
    thread->result.Clear();
    return true;
}

} // namespace game_natives
