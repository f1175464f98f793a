// Compiles arbitrary text as script source. Every input must end without a
// crash, a hang or an out-of-bounds access: a compile either fails with its
// messages, or succeeds, and then the program it made runs (with a step
// limit) and its compiled form loads again (so every operand the compiler
// wrote passes the loader's checks).
#include <cstdint>
#include <memory>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"
#include "script_fuzz_support.h"

namespace {

constexpr uint64_t kStepLimit = 20000;

bool Echo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    return thread->result.Assign(arguments[0]);
}

const NATIVE_ROW kRows[] = {
    {"_Echo", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_UNKNOWN, Echo, "Test.", ""},
    {"_DebugEcho", 2, {TYPE_UNKNOWN, TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE}, TYPE_UNKNOWN, Echo, "Debug.", ""},
    NATIVE_ROW_END,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NATIVE_FUNCTION* bound = nullptr;
    static const bool started = [] {
        StartScriptSystem(1u << 16);
        SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
        SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CONTINUE);
        bound = new NATIVE_FUNCTION(kRows, nullptr, "Fuzz", nullptr, 0);
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    auto program = std::make_unique<COMPILER>();
    program->Load(data, uint32_t(size));
    program->natives.push_back(bound);
    program->natives.push_back(&ScriptableObjectDescriptor());
    VM_THREAD& thread = *MainVMThread;
    if (program->Prepare()) {
        program->GetVM()->stepLimit = kStepLimit;
        program->Run(&thread);
        SettleThread(thread);
        TrapUnlessTheSavedFormLoads(*program, true);
    }
    program->natives.clear();
    return 0;
}
