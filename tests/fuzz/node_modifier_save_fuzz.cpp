// Reads arbitrary bytes as the save record of a node modifier (its user
// matrices as object references, its templates and instances by name),
// the record read by a new modifier itself. Whatever loads is saved again
// and must load once more. No game engine runs, so no template file is
// ever opened; a name is still checked before anything would open it. The
// arena runs in its stress mode; after each input everything the input
// made is gone and the arena is empty.
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/node_modifier.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void ReadModifier(const uint8_t* data, size_t size)
{
    TrapUnlessARecordLoadsAgain([] { return NODE_MODIFIER::Create(); }, data, size, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget();
    return RunSaveInput(data, size, ReadModifier, {0, 4096});
}
