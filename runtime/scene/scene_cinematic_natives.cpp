// The cinematic scene's own natives (see scene_cinematic_natives.h).
#include "runtime/scene/scene_cinematic_natives.h"

#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/scene/scene_cinematic.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace cinematic_natives {

namespace {

// Cinematic file names are kept whole; this bounds what a script may pass.
constexpr size_t kMaxFileName = 1023;
constexpr const char* kNoCinematic = "Error : no cinematic selected!!!\n";

SCENE_CINEMATIC* CinematicOf(NATIVE_OBJECT* self) { return static_cast<SCENE_CINEMATIC*>(self); }

// The clock of the cinematic in play, or null after the message.
qzcClock* ClockInPlay(NATIVE_OBJECT* self)
{
    qzcClock* clock = CinematicOf(self)->GetClock();
    if (!clock)
        DebugPrint(kNoCinematic);
    return clock;
}

// The number read from the clock as the result; the value -1 is what a
// missing cinematic reads as, and is refused the same way.
bool SetClockResult(VM_THREAD* thread, float value)
{
    if (value == -1.0f) {
        DebugPrint(kNoCinematic);
        return false;
    }
    thread->result.Clear();
    thread->result.SetFloat(value);
    return true;
}

} // namespace

bool SetCinematic(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (DataNameArgument(arguments[0], "_SetCinematic", 0, kMaxFileName, name) != NAME_ARGUMENT::kGood)
        return false;
    // A file that does not load is reported and changes nothing.
    CinematicOf(self)->LoadCinematic(name);
    return true;
}

bool SetCameraActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    if (!name)
        return false;
    return CinematicOf(self)->SetActiveCamera(core_natives::Latin1Of(*name).c_str());
}

bool PlayCinematic(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    SCENE_CINEMATIC* scene = CinematicOf(self);
    scene->loop = arguments[0].GetBoolean() ? 1 : 0;
    scene->paused = 0;
    return true;
}

bool PauseCinematic(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    CinematicOf(self)->paused = 1;
    return true;
}

bool SetCinematicFrame(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber() || !ClockInPlay(self))
        return false;
    CinematicOf(self)->SetFrame(arguments[0].AsFloat());
    return true;
}

bool GetCinematicFrame(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcClock* clock = ClockInPlay(self);
    return clock && SetClockResult(thread, clock->GetCurrentFrame());
}

bool GetCinematicFrameCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcClock* clock = ClockInPlay(self);
    return clock && SetClockResult(thread, clock->GetRange().end - clock->GetRange().start);
}

bool GetCinematicFps(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcClock* clock = ClockInPlay(self);
    return clock && SetClockResult(thread, clock->GetFps());
}

bool NotInCinematic(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    DebugPrint("A cinematic scene has no level, characters or objects\n");
    return false;
}

bool ForceCinematic(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    return true;
}

} // namespace cinematic_natives
