// Reads arbitrary bytes as saved playable scenes: the record read by a new
// scene, as the scene's class reads it when an object-graph load re-creates
// it. Member references may be written in full: every process name loads
// one small program, so the characters ("PLAYER"), the level ("LEVEL"),
// interactive objects, interfaces and dialogues they name are made by
// their own classes and read by their own records; cameras, render target
// names, events and node links are read by the scene. No game engine and
// no renderer run. Every input must end without a crash, a hang, a leak or
// an out-of-bounds access; whatever loads is saved again. The arena runs in
// its stress mode; after each input every arena object is gone again.
#include <cstdint>
#include <vector>

#include "runtime/app/files/io_mem.h"
#include "runtime/app/files/io_mem_external.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

std::vector<uint8_t> g_program;

// Every member's script, whatever its name.
SCRIPT* LoadAny(const STRING&, PROCESS_ID* process)
{
    return CreateScriptFromData(g_program.data(), uint32_t(g_program.size()), process);
}

bool Start()
{
    StartStressedPrograms();
    SetScriptSourceLoader(LoadAny);
    g_program = CompiledFuzzHero();
    return true;
}

void ReadScene(const uint8_t* data, size_t size)
{
    auto* scene = new SCENE();
    ClearRemapTables();
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (scene->Load(in, MainVMThread)) {
        FIRST_REFERENCE_LIST saved;
        IO_MEM out;
        scene->Save(out, &saved);
    }
    scene->DeleteLater();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size == 0 || size > (1u << 14))
        return 0;
    ReadScene(data, size);
    if (GetExistingGameEngine())
        ReleaseGameEngine();
    EndSavedObjectInput();
    return 0;
}
