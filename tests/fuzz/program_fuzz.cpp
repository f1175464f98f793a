// Loads arbitrary bytes as a compiled program and runs its top level, every
// function and every method of its script classes (on a new instance), each
// twice: with a step limit (every instruction through its handler) and with
// a slice limit (the run loop's fast paths and fused instructions), on a
// program with two native classes (one bound, and the table of script-class
// instances).
// Every input must end without a crash, a hang, a leak or an out-of-bounds
// access: a corrupt program is refused at load, the verifier of its calls
// and stack answers it with one line, a loaded one runs or fails cleanly
// (whatever the verifier said: the run loop checks on its own), and the
// thread is left empty.
#include <cstdint>
#include <string>

#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"
#include "script_fuzz_support.h"

namespace {

constexpr uint64_t kStepLimit = 20000;
constexpr uint64_t kSliceLimit = 400;

// The limit of one of the two runs.
void Limit(VM& vm, bool stepping)
{
    vm.stepLimit = stepping ? kStepLimit : 0;
    vm.sliceLimit = stepping ? 0 : kSliceLimit;
}

bool Echo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    return thread->result.Assign(arguments[0]);
}

bool Refuse(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*) { return false; }

const NATIVE_ROW kRows[] = {
    {"_Echo", 1, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, Echo, "", ""},
    {"_Refuse", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, Refuse, "", ""},
    NATIVE_ROW_END,
};

bool Empty(const VM_THREAD& thread) { return thread.sp == 0 && thread.frameCount == 0 && thread.depth == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NATIVE_FUNCTION* unbound = nullptr;
    static const bool started = [] {
        StartScriptSystem(1u << 16);
        held_memory::SetLimit(kFuzzHeldLimit);
        SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
        SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CONTINUE);
        unbound = new NATIVE_FUNCTION(kRows, nullptr, "Nothing", nullptr, 0);
        return true;
    }();
    (void)started;
    // Only compiled programs: other data is source for the front end, which
    // has its own target.
    if (size > (1u << 16) || size < 4 || data[1] != 'V' || data[2] != 'M' || data[3] != 'V' ||
        (data[0] != '_' && data[0] != '1'))
        return 0;
    SCRIPT* loaded = CreateScriptFromData(data, uint32_t(size), nullptr);
    if (!loaded)
        return 0;
    auto* program = static_cast<COMPILED*>(loaded);
    program->natives.push_back(unbound);
    program->natives.push_back(&ScriptableObjectDescriptor());
    // The verifier answers every program with a line; the run loop's own
    // checks are then tried on what it refuses too.
    std::string refusal;
    if (!program->VerifyCalls(refusal) && (refusal.empty() || refusal.find('\n') != std::string::npos))
        __builtin_trap();
    VM_THREAD& thread = *MainVMThread;
    if (program->Prepare()) {
        for (const bool stepping : {true, false}) {
            Limit(*program->GetVM(), stepping);
            program->Run(&thread);
            if (!Empty(thread))
                __builtin_trap();
        }
        for (uint32_t run = 0; run < 2 * program->GetFunctionCount(); ++run) {
            const uint32_t i = run / 2;
            SCRIPT_VALUE function;
            function.InitFunction(program->GetFunction(i));
            Limit(*program->GetVM(), run % 2 == 0);
            CallWithIntegers(*program, thread, function, program->GetFunction(i)->parameterCount, int32_t(i));
        }
        for (const auto& scriptClass : program->classes) {
            for (uint32_t run = 0; run < 2 * scriptClass->GetMethodCount() && run < 32; ++run) {
                const uint32_t m = run / 2;
                FUNCTION* method = scriptClass->GetMethod(m);
                SCRIPTABLE_OBJECT* instance = NewScriptableObject(scriptClass.get());
                if (!method || !instance)
                    continue;
                SCRIPT_VALUE function;
                function.SetFunction(instance, method);
                Limit(*program->GetVM(), run % 2 == 0);
                CallWithIntegers(*program, thread, function, method->parameterCount, int32_t(m));
            }
        }
    }
    thread.result.Clear();
    // The handle the program was made with deletes it.
    delete program->process;
    return 0;
}
