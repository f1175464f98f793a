// Loads arbitrary bytes as the record of a scripted object (process
// reference, frame functions, timers, on-frame entries), with the arena in
// its stress mode. Every input must end without a crash, a hang or an
// out-of-bounds access, and leave the three on-frame tables of one length.
#include <cstdint>

#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

class FUZZ_SCRIPTABLE : public SCRIPTABLE {
public:
    SCRIPT* LoadScript(const STRING&) override { return nullptr; }
    const char* GetClassName() const override { return "FuzzScriptable"; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartStressedScripts(GetProgramValueLinks());
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    {
        FUZZ_SCRIPTABLE object;
        IO_MEM_EXTERNAL in(data, uint32_t(size), false);
        object.Load(in, MainVMThread);
        if (object.m_onFrameEntries.size() != object.m_onFrameFunctions.Count() ||
            object.m_onFrameParameters.Count() != object.m_onFrameFunctions.Count())
            __builtin_trap();
        object.UpdateFrame();
    }
    FlushDeletedObjects();
    return 0;
}
