// SCRIPT and COMPILED: loading, preparing, running the top level and
// calling function values; CreateScriptFromData; the value links.
#include "runtime/script/program/program.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/interrupt.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program_verifier.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

int32_t g_whatOnError = 2;
std::atomic<SCRIPT::LOAD_PROGRESS_HOOK> g_loadProgressHook{nullptr};

}  // namespace

// Instances outlive their program when values still hold them: they lose
// their class here rather than keep a pointer to a class that is gone.
SCRIPT::~SCRIPT()
{
    // A handle outlives its program when the program is deleted first: no
    // listed handle may keep pointing at it (the one it was made with
    // included, when it was moved to another).
    {
        SCRIPT_LOCKED locked;
        for (PROCESS_ID* handle : ProcessList())
            if (handle->program == this)
                handle->program = nullptr;
    }
    ReleaseScriptableDescriptorsOf(natives);
    MEMORY_MANAGER* manager = GetMemoryManager();
    if (classes.empty() || !manager)
        return;
    SCRIPT_LOCKED locked;
    manager->ForEachObject([&](NATIVE_OBJECT* object) {
        SCRIPTABLE_OBJECT* instance = AsScriptableObject(object);
        if (!instance || !instance->GetScriptClass())
            return;
        for (const auto& scriptClass : classes)
            if (scriptClass.get() == instance->GetScriptClass())
                instance->DropClass();
    });
}

void SCRIPT::SetWhatOnError(int32_t mode)
{
    if (mode >= 0 && mode <= 2)
        g_whatOnError = mode;
}

int32_t SCRIPT::GetWhatOnError() { return g_whatOnError; }

void SCRIPT::SetLoadProgressHook(LOAD_PROGRESS_HOOK hook) { g_loadProgressHook.store(hook); }

SCRIPT::LOAD_PROGRESS_HOOK SCRIPT::GetLoadProgressHook() { return g_loadProgressHook.load(); }

void SCRIPT::ReportLoadProgress(float percent)
{
    if (LOAD_PROGRESS_HOOK hook = g_loadProgressHook.load())
        hook(percent);
}

void SCRIPT::ReactToError(VM_THREAD* thread)
{
    // A failure that repeats the last one (a frame function failing every
    // frame) was counted, not reported: no box, no dump. A run that an
    // interrupt stopped (the person or the system asks the game to end)
    // is no script error: no box and no dump either; the log has its line.
    VM* vm = GetVM();
    if (platform::ScriptsMustStop()) {
        if (vm)
            vm->failureBoxShown = 0;
        return;
    }
    if (vm && vm->lastFailureRepeated)
        return;
    // The report shows in a box where a box can be shown (the log has it
    // already), unless a failed native's box stood for it.
    if (vm && !vm->failureBoxShown && !vm->LastFailureText().empty()) {
        std::string report = vm->LastFailureText();
        while (!report.empty() && report.back() == '\n')
            report.pop_back();
        ShowScriptNotice(report.c_str(), "SCRIPT ERROR!!!");
    }
    if (vm)
        vm->failureBoxShown = 0;
    bool dump = g_whatOnError == 1;
    if (g_whatOnError == 0)
        dump = ShowScriptMessageBox("Do you want to get states ?", "SCRIPT ERROR!!!",
                                    SCRIPT_BOX_OK_CANCEL) == SCRIPT_BOX_OK;
    if (dump)
        DumpState(thread);
}

void SCRIPT::DumpState(VM_THREAD* thread)
{
    if (thread) {
        STRING stack;
        thread->DumpCallStack(stack);
        char buffer[4096];
        stack.ToAnsi(buffer, sizeof buffer);
        Print(buffer);
        Print("\n");
    }
    if (stateDumpCallback) {
        if (VM* vm = GetVM())
            ShowCodeSource(vm->failedPc);
        stateDumpCallback(this, thread);
    }
}

FUNCTION* SCRIPT::FindFunction(const char* name)
{
    if (!name)
        return nullptr;
    if (m_nameIndex.size() != functions.size()) {
        m_nameIndex.clear();
        for (const auto& function : functions)
            m_nameIndex.push_back(function.get());
        std::stable_sort(m_nameIndex.begin(), m_nameIndex.end(), [](FUNCTION* x, FUNCTION* y) {
            return std::strcmp(x->name, y->name) < 0;
        });
    }
    auto found = std::lower_bound(m_nameIndex.begin(), m_nameIndex.end(), name,
                                  [](FUNCTION* x, const char* text) { return std::strcmp(x->name, text) < 0; });
    return found != m_nameIndex.end() && std::strcmp((*found)->name, name) == 0 ? *found : nullptr;
}

FUNCTION* SCRIPT::FindFunctionAt(uint32_t codeOffset) const
{
    // Functions lie inside the code around them (behind a jump over them):
    // the innermost is the one of the shortest range.
    FUNCTION* found = nullptr;
    for (const auto& function : functions) {
        if (function->codeStart == FUNCTION::kNoCode || function->codeEnd == FUNCTION::kNoCode ||
            codeOffset <= function->codeStart || codeOffset > function->codeEnd)
            continue;
        if (!found || function->codeEnd - function->codeStart < found->codeEnd - found->codeStart)
            found = function.get();
    }
    return found;
}

FUNCTION* SCRIPT::GetFunction(uint32_t index) const
{
    return index < functions.size() ? functions[index].get() : nullptr;
}

SCRIPT_CLASS* SCRIPT::FindClass(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& scriptClass : classes)
        if (std::strcmp(scriptClass->name, name) == 0)
            return scriptClass.get();
    return nullptr;
}

void SCRIPT::DeleteFunctions()
{
    functions.clear();
    m_nameIndex.clear();
}

void SCRIPT::Print(const char* text) const
{
    if (printCopy && text)
        *printCopy += text;
    if (printCallback)
        printCallback(text);
}

void SCRIPT::SetSourceFolder(const char* folder)
{
    std::strncpy(sourceFolder, folder ? folder : "", sizeof sourceFolder - 1);
    sourceFolder[sizeof sourceFolder - 1] = 0;
}

void SCRIPT::SetSourcePath(const char* path)
{
    std::strncpy(sourcePath, path ? path : "", sizeof sourcePath - 1);
    sourcePath[sizeof sourcePath - 1] = 0;
}

COMPILED::COMPILED(bool withClasses) : hasClasses(withClasses ? 1 : 0) {}

COMPILED::~COMPILED()
{
    m_vm.reset();
    globals.reset();
}

bool COMPILED::Load(const uint8_t* data, uint32_t size)
{
    m_vm.reset();
    code.clear();
    ReportLoadProgress(0.0f);
    PROGRAM_IMAGE image;
    if (!ReadProgramImage(data, size, hasClasses != 0, image, m_loadError, &SCRIPT::ReportLoadProgress) ||
        !VerifyProgramImage(image, m_loadError)) {
        Print(m_loadError.c_str());
        Print("\n");
        return false;
    }
    m_loadError.clear();
    globalCount = image.globalCount;
    globals = std::make_unique<GLOBAL[]>(globalCount);
    for (uint32_t i = 0; i < globalCount; ++i) {
        std::strncpy(globals[i].name, image.globalNames[i].c_str(), kGlobalNameSize - 1);
        globals[i].name[kGlobalNameSize - 1] = 0;
    }
    strings = std::move(image.strings);
    DeleteFunctions();
    functions = std::move(image.functions);
    classes = std::move(image.classes);
    code = std::move(image.code);
    ReportLoadProgress(80.0f);
    return true;
}

bool COMPILED::VerifyCalls(std::string& error) const
{
    return VerifyProgramCalls(code, functions, classes, natives, error);
}

bool COMPILED::Prepare()
{
    // A program without code has no VM (the compiler empties the code to
    // drop the VM of an earlier compile before it compiles again).
    m_vm.reset();
    if (code.empty())
        return false;
    for (const auto& function : functions) {
        function->owner = process;
        function->script = this;
    }
    for (const auto& scriptClass : classes) {
        scriptClass->BindProcess(process);
        scriptClass->BindProgram(this);
    }
    PadCode();
    m_vm = std::make_unique<VM>(this, globalCount, globals.get(), m_padded.data(), uint32_t(code.size()));
    m_vm->breakpointHandler = [this](uint32_t pc, VM_THREAD* thread) {
        ShowCodeSource(pc);
        if (breakpointCallback)
            breakpointCallback(this, thread);
    };
    ReportLoadProgress(100.0f);
    return true;
}

void COMPILED::PadCode()
{
    // The VM reads operands without bounds checks up to kCodePadding bytes
    // past the last instruction; zeros keep such reads inside the buffer.
    m_padded.assign(code.begin(), code.end());
    m_padded.resize(code.size() + kCodePadding, 0);
    if (m_vm)
        m_vm->SetCode(m_padded.data(), uint32_t(code.size()));
}

// After a failed run the frames and function-stack entries of the calls
// that failed are still open (the error reaction has seen them); the
// caller's own frame is then the innermost again, so closing it removes
// every value the failed calls left, and the thread is as before the call.
void COMPILED::Unwind(VM_THREAD* thread, int32_t frames, int32_t depth)
{
    SCRIPT_LOCKED locked;
    if (thread->frameCount > frames + 1)
        thread->frameCount = frames + 1;
    while (thread->depth > depth)
        thread->PopFunction();
}

bool COMPILED::Run(VM_THREAD* thread)
{
    if (!m_vm && !Prepare())
        return false;
    thread->Lock();
    const int32_t frames = thread->frameCount;
    const int32_t depth = thread->depth;
    const bool opened = thread->OpenFrame(uint32_t(thread->sp));
    thread->Unlock();
    if (!opened)
        return false;
    const bool good = m_vm->RunFunction(thread, 0);
    if (!good) {
        ReactToError(thread);
        Unwind(thread, frames, depth);
    }
    thread->KillLocals();
    return good;
}

bool COMPILED::Call(VM_THREAD* thread, const SCRIPT_VALUE& value, SCRIPT_VALUE* result, bool pushSelf)
{
    if (!m_vm || value.type != TYPE_FUNCTION || !value.GetFunction())
        return false;
    FUNCTION* function = value.GetFunction();
    if (function->codeStart == FUNCTION::kNoCode || function->parameterCount == 0xFF)
        return false;
    function->BeginProfile();
    const int32_t entrySp = thread->sp;
    if (pushSelf) {
        SCRIPT_VALUE self;
        if (value.GetBoundObject())
            self.SetObject(value.GetBoundObject());
        else
            self.SetInteger(0);
        if (!thread->Push(self))
            return false;
    }
    thread->Lock();
    const int32_t frames = thread->frameCount;
    const int32_t depth = thread->depth;
    const bool opened = thread->sp >= function->parameterCount &&
                        thread->OpenFrame(uint32_t(thread->sp - function->parameterCount));
    const bool entered = opened && thread->PushFunction(value.GetBoundObject(), function);
    thread->Unlock();
    bool good = entered && m_vm->RunFunction(thread, function->codeStart);
    if (!good && opened) {
        // The run loop has written its report; the program reacts.
        ReactToError(thread);
        Unwind(thread, frames, depth + 1);
    }
    if (opened)
        thread->KillLocals();
    if (entered)
        thread->PopFunction();
    if (good && thread->sp > entrySp) {
        // The call left values above where the caller's stack stood (a
        // function taking fewer values than the call gave it): they are
        // dropped and the call fails.
        Print("\n\n\nprobl\xE8me de pile!!!!\n");
        if (stateDumpCallback) {
            ShowCodeSource(thread->pc);
            stateDumpCallback(this, thread);
        }
        thread->Pop(uint32_t(thread->sp - entrySp));
        good = false;
    }
    if (good) {
        if (result && result != &thread->result) {
            result->Clear();
            result->Assign(thread->result);
        }
        function->EndProfile();
    } else if (!result) {
        function->EndProfile();
    }
    return good;
}

bool COMPILED::CallFunctionResult(VM_THREAD* thread, const SCRIPT_VALUE& value, SCRIPT_VALUE* result,
                                  bool pushSelf)
{
    return Call(thread, value, result ? result : &thread->result, pushSelf);
}

bool COMPILED::CallFunction(VM_THREAD* thread, const SCRIPT_VALUE& value, bool pushSelf)
{
    return Call(thread, value, nullptr, pushSelf);
}

namespace {

SCRIPT* MakeScriptFromData(const uint8_t* data, uint32_t size, PROCESS_ID* process, std::string* error)
{
    if (!data)
        return nullptr;
    // "COMP" and plain text are source: the front end compiles them.
    if (size < 4)
        return CreateCompilerFromData(data, size, process);
    const uint32_t magic =
        uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
    if (magic != kMagicCompiled && magic != kMagicCompiledClasses)
        return CreateCompilerFromData(data, size, process);
    auto program = std::make_unique<COMPILED>(magic == kMagicCompiledClasses);
    if (!program->Load(data + 4, size - 4)) {
        if (error)
            *error = program->GetLoadError();
        return nullptr;
    }
    program->process = process;
    return program.release();
}

}  // namespace

// A handle of the process list that is given takes the new program;
// without one, a new handle is made for it (the program belongs to it).
SCRIPT* CreateScriptFromData(const uint8_t* data, uint32_t size, PROCESS_ID* process, std::string* error)
{
    SCRIPT* program = MakeScriptFromData(data, size, process, error);
    if (!program)
        return nullptr;
    if (IsListedProcess(process)) {
        program->process = process;
        process->program = program;
    } else if (!process) {
        NewProcessID(program);
    }
    return program;
}

namespace {

const char* FunctionName(const FUNCTION* function) { return function->name; }
PROCESS_ID* FunctionOwner(const FUNCTION* function) { return function->owner; }
const char* LocalName(const FUNCTION* function, uint32_t index) { return function->GetLocalName(index); }
bool CallLinked(FUNCTION* function, VM_THREAD* thread, const SCRIPT_VALUE& self, SCRIPT_VALUE* result)
{
    return FUNCTION::Call(function, thread, self, result, true);
}

FUNCTION* MethodNamed(NATIVE_OBJECT* object, const char* name)
{
    const SCRIPT_CLASS* scriptClass = ScriptClassOf(object);
    return scriptClass ? scriptClass->FindMethod(name) : nullptr;
}

// Processes reach the values only as pointers: those not in the process
// list (gone, or never made by NewProcessID) have no name and no program.
void ProcessName(PROCESS_ID* process, STRING& out)
{
    if (IsListedProcess(process))
        out.Append(process->GetName());
}

FUNCTION* ProcessFunction(PROCESS_ID* process, const char* name)
{
    SCRIPT* program = ListedProcessProgram(process);
    return program ? program->FindFunction(name) : nullptr;
}

bool SaveProcessLinked(IO& io, PROCESS_ID* process, FIRST_REFERENCE_LIST* saved)
{
    return SaveProcessID(process, &io, saved);
}
PROCESS_ID* LoadProcessLinked(IO& io, VM_THREAD* thread) { return LoadProcessID(&io, thread); }
bool SaveObjectLinked(IO& io, NATIVE_OBJECT* object, FIRST_REFERENCE_LIST* saved)
{
    return SaveObject(object, &io, saved);
}
NATIVE_OBJECT* LoadObjectLinked(IO& io, VM_THREAD* thread) { return LoadObject(&io, thread); }

const SCRIPT_VALUE_LINKS kProgramLinks = [] {
    SCRIPT_VALUE_LINKS links;
    links.functionName = FunctionName;
    links.functionOwner = FunctionOwner;
    links.localName = LocalName;
    links.callFunction = CallLinked;
    links.findMethod = MethodNamed;
    links.processName = ProcessName;
    links.findFunction = ProcessFunction;
    links.saveProcessID = SaveProcessLinked;
    links.loadProcessID = LoadProcessLinked;
    links.saveObject = SaveObjectLinked;
    links.loadObject = LoadObjectLinked;
    return links;
}();

}  // namespace

const SCRIPT_VALUE_LINKS& GetProgramValueLinks() { return kProgramLinks; }
