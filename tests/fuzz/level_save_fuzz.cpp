// Reads arbitrary bytes as a saved level: the record read by a new level of
// no scene, as a save load re-creates a level through its registration.
// Process references may be written in full: every process name loads the
// one small hero program.
// No game engine runs, so no mesh or animation file is ever opened (a name
// is still checked before anything would open it) and no renderer holds a
// texture. Every input must end without a crash, a hang, a leak or an
// out-of-bounds access; whatever loads is saved again. The arena runs in
// its stress mode; after each input every arena object is gone again.
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/level.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void ReadLevel(const uint8_t* data, size_t size)
{
    auto* level = new LEVEL(nullptr);
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (level->Load(in, MainVMThread)) {
        FIRST_REFERENCE_LIST saved;
        IO_MEM out;
        level->Save(out, &saved);
    }
    level->DeleteLater();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTargetWithHero();
    return RunSaveInput(data, size, ReadLevel);
}
