// Loads arbitrary bytes as a script value, a vector chunk chain or a
// dictionary (the first byte chooses), with the arena in its stress mode so
// that every allocation collects and moves every object. Every input must
// end without a crash, a hang, a leak or an out-of-bounds access; what
// loads must save to bytes that load and save again to the same bytes.
#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

// Loads one thing of the chosen kind into the held value; false when the
// bytes do not hold one.
bool LoadOne(uint8_t kind, IO& in, FIRST_REFERENCE_DATA& held)
{
    if (kind == 0)
        return held.value.Load(in, MainVMThread);
    held.value.SetObject(kind == 1 ? CreateVector() : CreateHashMap());
    NATIVE_OBJECT* object = held.value.GetObject();
    return object && object->Load(in, MainVMThread) != nullptr;
}

bool SaveOne(uint8_t kind, FIRST_REFERENCE_DATA& held, IO_MEM& out)
{
    if (kind == 0)
        return held.value.Save(out, nullptr);
    return held.value.GetObject()->Save(out, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartStressedScripts(ObjectLinksByRegistration());
        return true;
    }();
    (void)started;
    if (size == 0 || size > (1u << 16))
        return 0;
    const uint8_t kind = data[0] % 3;
    {
        FIRST_REFERENCE_DATA held;
        IO_MEM_EXTERNAL in(data + 1, uint32_t(size - 1), false);
        if (LoadOne(kind, in, held)) {
            IO_MEM first;
            if (SaveOne(kind, held, first)) {
                FIRST_REFERENCE_DATA again;
                IO_MEM_EXTERNAL back(first.GetData(), first.GetSize(), false);
                if (!LoadOne(kind, back, again))
                    __builtin_trap();
                IO_MEM second;
                if (!SaveOne(kind, again, second) || second.GetSize() != first.GetSize() ||
                    std::vector<uint8_t>(first.GetData(), first.GetData() + first.GetSize()) !=
                        std::vector<uint8_t>(second.GetData(), second.GetData() + second.GetSize()))
                    __builtin_trap();
            }
        }
    }
    ReleaseTheInputsEngine();
    FlushDeletedObjects();  // scripted objects a name made are queued
    TrapUnlessArenaEmpty();  // nothing outlives its input
    return 0;
}
