// Reads arbitrary bytes as the save record of a particle emitter, read by a
// new emitter itself. Whatever loads is saved again and must load once
// more. No renderer runs, so the emitter has no
// material and texture names are only read. The arena runs in its stress
// mode; after each input everything the input made is gone.
#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/objects/particle_emitter.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

bool Start()
{
    qzInitSDK(nullptr);
    StartStressedPrograms();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size > 4096)
        return 0;
    TrapUnlessARecordLoadsAgain([] { return PARTICLE_EMITTER::Create(); }, data, size, false);
    TrapUnlessArenaEmpty();
    return 0;
}
