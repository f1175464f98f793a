// Loads arbitrary bytes as the saved event objects that follow a saved
// value, with the arena in its stress mode so that every allocation
// collects and moves every object. Every input must end without a crash, a
// hang or an out-of-bounds access; the event objects it made must save to
// bytes that load into the same objects and save again to the same bytes;
// after the events are released nothing is left in the arena.
#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

std::vector<uint8_t> Saved()
{
    IO_MEM out;
    FIRST_REFERENCE_LIST saved;
    if (!SaveEventObjects(out, &saved))
        __builtin_trap();  // a memory stream never refuses a write
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keys may be objects: they are saved and loaded by registration name.
    static const bool started = [] {
        StartStressedScripts(ObjectLinksByRegistration());
        StartEventSystem();
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    {
        IO_MEM_EXTERNAL in(data, uint32_t(size), false);
        LoadEventObjects(in, MainVMThread);
    }
    const std::vector<uint8_t> first = Saved();
    const size_t count = GetEventObjectList().size();
    ReleaseEvents();
    {
        IO_MEM_EXTERNAL back(first.data(), uint32_t(first.size()), false);
        if (!LoadEventObjects(back, MainVMThread) || GetEventObjectList().size() != count)
            __builtin_trap();
    }
    if (Saved() != first)
        __builtin_trap();
    ReleaseEvents();
    ReleaseTheInputsEngine();
    FlushDeletedObjects();  // scripted objects a name made are queued
    TrapUnlessArenaEmpty();  // event objects live until ReleaseEvents, no longer
    return 0;
}
