// COMPILER::RunFile: a further source file compiled into the running
// program and run once on the script thread it is given (the main script
// thread when none is given): a script "Thread" that runs a file runs it on
// its own VM_THREAD, never on another operating-system thread's.
//
// What always holds: the file's code is appended after the program's, so
// every code offset already handed out (functions, return addresses on
// threads) stays valid; the globals the VM had keep their values; the
// program's lexer, folder and path are restored whatever happens.
#include <cstring>

#include "runtime/base/files/io_file.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

bool COMPILER::RunFile(const char* path, VM_THREAD* thread)
{
    VM* vm = GetVM();
    if (!vm || !path || m_code.empty())
        return false;
    IO_FILE file(path, false);
    std::vector<char> bytes;
    if (file.IsOpen()) {
        bytes.resize(file.GetSize());
        if (!bytes.empty() && !file.ReadBytes(bytes.data(), uint32_t(bytes.size())))
            bytes.clear();
    }
    if (!file.IsOpen()) {
        Print(kMsgNoSuchFile);
        Print(path);
        Print("\n");
        return false;
    }
    const std::string savedFolder = sourceFolder;
    const std::string savedPath = sourcePath;
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    SetSourceFolder(slash == std::string::npos ? "" : text.substr(0, slash).c_str());
    SetSourcePath(path);
    std::unique_ptr<SOURCE_BUFFER> saved = std::move(lexer);
    lexer = std::make_unique<SOURCE_BUFFER>(bytes.data(), uint32_t(bytes.size()));
    const uint32_t start = uint32_t(m_code.size());
    const bool compiled = CompileAll(true);
    lexer = std::move(saved);
    SetSourceFolder(savedFolder.c_str());
    SetSourcePath(savedPath.c_str());
    if (!compiled) {
        m_code.resize(start);
        return false;
    }
    PublishCode(*vm);

    VM_THREAD* runner = thread ? thread : MainVMThread;
    if (!runner)
        return false;
    runner->Lock();
    const int32_t frames = runner->frameCount;
    const int32_t depthBefore = runner->depth;
    const bool opened = runner->OpenFrame(uint32_t(runner->sp));
    runner->Unlock();
    if (!opened)
        return false;
    const bool good = vm->RunFunction(runner, start);
    if (!good) {
        ReactToError(runner);
        runner->Lock();
        if (runner->frameCount > frames + 1)
            runner->frameCount = frames + 1;
        while (runner->depth > depthBefore)
            runner->PopFunction();
        runner->Unlock();
    }
    runner->KillLocals();
    return good;
}

void COMPILER::PublishCode(VM& vm)
{
    // Threads running this program read its code and globals with the
    // script lock held: both are replaced under it.
    SCRIPT_LOCKED locked;
    // The VM's globals grow to the new count, the old ones keep their values.
    const uint32_t count = uint32_t(globalRecords.size());
    if (count > vm.globalCount) {
        auto grown = std::make_unique<GLOBAL[]>(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (i < vm.globalCount) {
                grown[i].value.MoveFrom(vm.globals[i].value);
                grown[i].flags = vm.globals[i].flags;
            }
            CopyName(grown[i].name, kGlobalNameSize, globalRecords[i]->name);
        }
        vm.globals = grown.get();
        vm.globalCount = count;
        globals = std::move(grown);
        globalCount = count;
    }
    m_runCode = m_code;
    m_runCode.resize(m_code.size() + kCodePadding, 0);
    vm.SetCode(m_runCode.data(), uint32_t(m_code.size()));
    code = m_code;
}
