// Compiles a program that pulls arbitrary bytes in as a file: the input is
// the text of "inc.txt" in the program's source folder, which the program
// names in an "include" statement (an included file may include itself or
// name other files); a program that compiles runs with a step limit, its
// compiled form loads again, and the same file is then compiled into the
// running program and run (RunFile). Every input must end without a crash,
// a hang, a leak or an out-of-bounds access.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_files.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"
#include "script_fuzz_support.h"

namespace {

constexpr uint64_t kStepLimit = 20000;
const char kSource[] = "set before 1\ninclude \"inc.txt\"\nset after before + 1\n";

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartStressedPrograms();
    g_folder = MakeFuzzFolder("include-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
        return 0;
    const std::string path = g_folder + "/inc.txt";
    WriteFuzzFile(path, data, size);

    auto program = std::make_unique<COMPILER>();
    program->Load(reinterpret_cast<const uint8_t*>(kSource), sizeof kSource - 1);
    program->SetSourceFolder(g_folder.c_str());
    VM_THREAD& thread = *MainVMThread;
    if (program->Prepare()) {
        program->GetVM()->stepLimit = kStepLimit;
        program->Run(&thread);
        SettleThread(thread);
        TrapUnlessTheSavedFormLoads(*program, false);
        if (program->Prepare()) {
            program->GetVM()->stepLimit = kStepLimit;
            program->RunFile(path.c_str(), &thread);
            SettleThread(thread);
        }
    }
    return 0;
}
