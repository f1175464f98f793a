// Reads arbitrary bytes as saved interactive objects: the record read by a
// new object of no scene, as a scene's load reads its objects.
// No game engine runs, so mesh, animation and bitmap names load nothing;
// names outside the data folder are refused. Every input must end without
// a crash, a hang, a leak or an out-of-bounds access; whatever loads is
// saved again. A game engine that a record named is released after the
// input. The arena runs in its stress mode; after each input every arena
// object is gone again.
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/objects/object.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void SaveAgain(NATIVE_OBJECT* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM out;
    object->Save(out, &saved);
}

void ReadOwn(const uint8_t* data, size_t size)
{
    auto* object = new OBJECT(nullptr);
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (object->Load(in, MainVMThread))
        SaveAgain(object);
    object->DeleteLater();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget();
    return RunSaveInput(data, size, ReadOwn);
}
