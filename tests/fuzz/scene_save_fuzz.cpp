// Reads arbitrary bytes as saved playable scenes, as `_LoadData` meets a
// saved scene: a process reference, whose full form makes its owner by
// class registration and reads the owner's record; a scene that loads is
// saved again. Member references may be written in full: every process
// name loads the one small hero program, so the characters ("PLAYER"), the
// level ("LEVEL"), interactive objects, interfaces and dialogues they name
// are made by their own classes and read by their own records; cameras, render target
// names, events and node links are read by the scene. No game engine and
// no renderer run (the engine SDK does). Every input must end without a
// crash, a hang, a leak or an out-of-bounds access. The arena runs in its
// stress mode; after each input every owner the input made and every arena
// object is gone again.
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void ReadScene(const uint8_t* data, size_t size)
{
    ClearRemapTables();
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
    NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
    if (owner && owner->GetClassRegistration() == &SceneRegistration) {
        FIRST_REFERENCE_LIST saved;
        IO_MEM out;
        SaveProcessID(process, &out, &saved);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTargetWithHero();
    return RunSaveInput(data, size, ReadScene, {1, 1u << 14});
}
