// Merges arbitrary bytes, as the re-read compiled file of a running program,
// into that program (COMPILED::Reload), then runs its top level and calls
// every function with a step limit. The running program has globals, plain
// functions, a lambda and script classes with a parent, so the merge meets
// names that match and names that do not. Every input must end without a
// crash, a hang, a leak or an out-of-bounds access: a damaged file leaves
// the program unchanged, a merged one runs or fails cleanly, and the thread
// is left empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"
#include "script_fuzz_support.h"

namespace {

constexpr uint64_t kStepLimit = 20000;

const char kSource[] =
    "set g 1\n"
    "to f x [ return x + g ]\n"
    "class A set v 2 to m n : return me.v + n end end\n"
    "class B inherit A set w 3 to k : return me.w end end\n"
    "set b new B\n"
    "set l lambda [ return 4 ]\n"
    "set t \"text\"\n";

std::vector<uint8_t> g_form;
std::string g_file;

bool Empty(const VM_THREAD& thread) { return thread.sp == 0 && thread.frameCount == 0 && thread.depth == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartStressedPrograms();
    COMPILER compiler;
    IO_MEM io;
    if (!compiler.Load(reinterpret_cast<const uint8_t*>(kSource), sizeof kSource - 1) ||
        !compiler.SaveCompiledProgram(io, false))
        std::abort();
    g_form.assign(io.GetData(), io.GetData() + io.GetSize());
    g_file = MakeFuzzFolder("reload-fuzz") + "/program.vmc";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    WriteFuzzFile(g_file, data, size);

    auto* program = static_cast<COMPILED*>(CreateScriptFromData(g_form.data(), uint32_t(g_form.size()), nullptr));
    if (!program || !program->Prepare())
        __builtin_trap();
    VM_THREAD& thread = *MainVMThread;
    program->GetVM()->stepLimit = kStepLimit;
    if (!program->Run(&thread))
        __builtin_trap();
    program->SetSourcePath(g_file.c_str());
    program->Reload();
    if (VM* vm = program->GetVM()) {
        vm->stepLimit = kStepLimit;
        program->Run(&thread);
        if (!Empty(thread))
            __builtin_trap();
        for (uint32_t i = 0; i < program->GetFunctionCount(); ++i) {
            SCRIPT_VALUE function;
            function.InitFunction(program->GetFunction(i));
            CallWithIntegers(*program, thread, function, program->GetFunction(i)->parameterCount, int32_t(i));
        }
    }
    thread.result.Clear();
    // The handle the program was made with deletes it.
    delete program->process;
    return 0;
}
