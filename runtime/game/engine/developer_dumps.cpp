// F8 and F7, posted saves and the engine's profile report.
#include "runtime/game/engine/developer_dumps.h"

#include <memory>
#include <string>

#include "platform/keys.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/output/engine_sound.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/saves/save_failure.h"
#include "runtime/script/saves/saved_data.h"
#include "runtime/script/values/text_format.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"

using text_format::Format;

namespace {

constexpr int kKeyProfile = platform::kVkF1 + 6;  // F7
constexpr int kKeySave = platform::kVkF1 + 7;     // F8

bool WriteText(IO& io, const std::string& text) { return io.WriteString(text.c_str()); }

void SaveActiveScene(GAME_ENGINE& engine)
{
    // Once per press: the key's pressed-since-the-last-look bit, read every
    // tick so that a press made while nothing could be saved is dropped.
    const bool pressed = (platform::AsyncKeyState(kKeySave) & 1) != 0;
    ABSTRACT_SCENE* scene = engine.GetActiveScene();
    if (GetScheduleMode() == 0 || !scene || !pressed)
        return;
    const std::string name = Format("Save%i.sav", int32_t(NextSaveFileNumber()));
    SCRIPT_VALUE value;
    value.SetProcessID(scene->GetProcess());
    WriteSaveFile(name.c_str(), value);
}

void DumpProfiles()
{
    if ((platform::AsyncKeyState(kKeyProfile) & 1) == 0)  // once per press
        return;
    const std::string name = Format("profile%i.txt", int32_t(NextProfileFileNumber()));
    IO_FILE file(name.c_str(), true);
    if (!file.IsOpen()) {
        // Said as a failed save is; the counters keep what they hold.
        DebugPrint(Format("Profile dump failed, file not written : %s\n", name.c_str()).c_str());
        return;
    }
    // A dump may end processes' owners: walk a copy of the list.
    const std::vector<PROCESS_ID*> processes = ProcessList();
    for (PROCESS_ID* process : processes) {
        if (!IsListedProcess(process) || !process->program)
            continue;
        if (SCRIPTABLE* owner = ScriptableOwner(process->program->owner)) {
            owner->DumpProfile(&file);
            owner->ResetProfile();
        }
    }
}

} // namespace

void HandleDeveloperKeys(GAME_ENGINE& engine)
{
    if (!GetDeveloperKeysSwitch())
        return;
    SaveActiveScene(engine);
    DumpProfiles();
}

bool WriteSaveFile(const char* path, const SCRIPT_VALUE& value)
{
    TakeSaveFailure();  // a reason of an earlier save is not this one's
    std::unique_ptr<IO_FILE> file = IO_FILE::CreateReplacing(path, 0, nullptr);
    const bool wrote = file && file->IsOpen() && WriteSavedData(*file, value);
    // A write the system refused gives its reason through the commit,
    // before what the writers noted of it (an owner that "could not be
    // saved").
    const bool good = file && file->Finish(wrote);
    if (!good) {
        // The system's reason (a full disk, a folder that cannot be
        // written), else what the writers noted, else the stream's state.
        std::string why = file ? file->GetFailureReason() : "";
        if (why.empty())
            why = TakeSaveFailure();
        if (why.empty())
            why = file && file->IsOpen() ? "the data could not be written" : "the file cannot be created";
        DebugPrint(Format("Save failed, previous file kept : %s%s\n", path ? path : "",
                          why.empty() ? "" : (" (" + why + ")").c_str())
                       .c_str());
        return false;
    }
    return true;
}

void GAME_ENGINE::WritePostedSave()
{
    char name[kMaxSaveNameLength + 1];
    saveFileName.ToAnsi(name, sizeof name);
    PauseAllSoundChannels(true);
    WriteSaveFile(name, saveData);
    {
        SCRIPT_LOCKED locked;
        saveData.Clear();
    }
    saveFileName.Clear();
    PauseAllSoundChannels(false);
}

void GAME_ENGINE::DumpProfile(IO* io)
{
    if (!io)
        return;
    io->WriteString("Render : \r\n");
    PROFILER::WriteLine(*io, renderProfiler);
    WriteText(*io, Format("qz render stats :\r\n\trenderTime : %f\n\tsyncTime : %f\r\n",
                          double(renderStats.renderTime), double(renderStats.syncTime)));
    WriteText(*io, Format("\ttextureCount : %i\r\n\ttextureSize : %i\r\n\tgeomSize : %i\r\n\tmemorySize : %i\r\n"
                          "\tmemoryBlock : %i\r\n",
                          int32_t(renderStats.textures), int32_t(renderStats.textureBytes),
                          int32_t(renderStats.geometryBytes), int32_t(renderStats.memoryBytes),
                          int32_t(renderStats.memoryBlocks)));
    SCRIPTABLE::DumpProfile(io);
    renderProfiler.Reset();
    m_profiler.Reset();
}

void GAME_ENGINE::ResetProfile()
{
    SCRIPTABLE::ResetProfile();
    renderProfiler.Reset();
    m_profiler.Reset();
}
