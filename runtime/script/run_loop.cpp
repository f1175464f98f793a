// VM: construction, the roots it holds, and the run loop RunFunction.
#include "runtime/script/vm.h"

#include <cstdio>

#include "runtime/script/function.h"
#include "runtime/script/instruction_set.h"
#include "runtime/script/program.h"
#include "runtime/script/vm_thread.h"

const char* const kVMErrorTexts[5] = {
    "VM : d\xE9passement du programme??? !!!\n",
    "VM : l'instruction n'existe pas ??? !!!\n",
    "VM : probl\xE8me de pile??? !!!\n",
    "VM : fin du processus -> ne peux tracer !\n",
    "MEMORY_MANAGER -> mauvaise impl\xE9mentation d'un objet natif : ",
};

thread_local uint32_t VM::randomSeed = 1;
thread_local int32_t VM::frameFloor = 0;
thread_local int32_t VM::depthFloor = 0;

namespace {

bool Unbuilt(VM&, VM_THREAD&) { return false; }

struct HANDLER_TABLE {
    VM_HANDLER handlers[kOpcodeCount];
    HANDLER_TABLE()
    {
        for (VM_HANDLER& handler : handlers)
            handler = Unbuilt;
        InstallValueHandlers(handlers);
        InstallCallHandlers(handlers);
        InstallListHandlers(handlers);
        InstallObjectHandlers(handlers);
    }
};

const HANDLER_TABLE& Handlers()
{
    static const HANDLER_TABLE table;
    return table;
}

}  // namespace

VM::VM(SCRIPT* owner, uint32_t count, GLOBAL* table, const uint8_t* bytes, uint32_t size)
    : program(owner), globalCount(count), globals(table), code(bytes), codeSize(size)
{
    Handlers();
}

VM::~VM()
{
    for (uint32_t i = 0; i < globalCount; ++i)
        globals[i].value.Clear();
    tracer.Clear();
}

void VM::Write(const char* text) const
{
    if (program)
        program->Print(text);
}

void VM::Relocate(const RELOCATION_TABLE& table)
{
    for (uint32_t i = 0; i < globalCount; ++i)
        globals[i].value.Relocate(table);
    tracer.Relocate(table);
}

void VM::Mark()
{
    for (uint32_t i = 0; i < globalCount; ++i)
        globals[i].value.Mark();
    tracer.Mark();
}

void VM::DropProcess(PROCESS_ID* process)
{
    for (uint32_t i = 0; i < globalCount; ++i)
        globals[i].value.DropProcess(process);
}

namespace {

// The script lock around the instructions of a run. It is held for whole
// instructions and let go between them; taking and leaving it costs more
// than most instructions, so it is let go after every slice of
// kInstructionsPerSlice instructions rather than after each one (other
// threads and the collector still get in between instructions, never
// inside one).
class LOCK_SLICE {
public:
    static constexpr uint32_t kInstructionsPerSlice = 64;
    LOCK_SLICE() = default;
    LOCK_SLICE(const LOCK_SLICE&) = delete;
    LOCK_SLICE& operator=(const LOCK_SLICE&) = delete;
    ~LOCK_SLICE() { Release(); }
    void Hold()
    {
        if (!m_held) {
            SCRIPT_LOCK::Enter();
            m_held = true;
            m_count = 0;
        }
    }
    void Tick()
    {
        if (++m_count >= kInstructionsPerSlice) {
            SCRIPT_LOCK::Leave();
            SCRIPT_LOCK::Enter();
            m_count = 0;
        }
    }
    void Release()
    {
        if (m_held) {
            SCRIPT_LOCK::Leave();
            m_held = false;
        }
    }

private:
    bool m_held = false;
    uint32_t m_count = 0;
};

// The failed run's call stack, after its error text.
void WriteCallStack(const VM& vm, VM_THREAD& thread)
{
    STRING stack;
    thread.DumpCallStack(stack);
    char buffer[4096];
    stack.ToAnsi(buffer, sizeof buffer);
    vm.Write(buffer);
    vm.Write("\n");
}

}  // namespace

void VM::CallHook(VM_THREAD& t, const SCRIPT_VALUE& function, NATIVE_OBJECT* argument)
{
    const FUNCTION* hook = function.type == TYPE_FUNCTION ? function.GetFunction() : nullptr;
    const uint32_t expected = argument ? 2 : 1;
    if (!hook || hook->parameterCount != expected)
        return;
    SCRIPT_LOCKED locked;
    // The saved result and the hook's own value stay roots while the hook
    // runs, since it may collect.
    FIRST_REFERENCE_DATA savedResult;
    savedResult.value.MoveFrom(t.result);
    FIRST_REFERENCE_DATA call;
    call.value.Assign(function);
    const int32_t sp = t.sp;
    const int32_t frames = t.frameCount;
    const uint32_t pc = t.pc;
    tracerEnabled = 0;
    bool pushed = true;
    if (argument) {
        SCRIPT_VALUE object;
        object.SetObject(argument);
        pushed = t.Push(object);
    }
    if (pushed) {
        SCRIPT_VALUE scratch;
        call.value.CallOrPop(&t, &scratch, argument ? 1 : 0);
    }
    tracerEnabled = 1;
    t.result.Clear();
    t.result.MoveFrom(savedResult.value);
    while (t.sp > sp)
        t.values[--t.sp].Clear();
    if (t.frameCount > frames)
        t.frameCount = frames;
    t.pc = pc;
}

void VM::CallTracer(VM_THREAD& t)
{
    // The tracer may replace itself (SetTracerFunction): call a copy.
    SCRIPT_VALUE function;
    function.Assign(tracer);
    CallHook(t, function, nullptr);
}

bool VM::RunFunction(VM_THREAD* thread, uint32_t entry)
{
    VM_THREAD& t = *thread;
    const uint32_t savedPc = t.pc;
    const uint8_t savedRunning = t.running;
    const int32_t savedFrameFloor = frameFloor;
    const int32_t savedDepthFloor = depthFloor;
    const VM_HANDLER* handlers = Handlers().handlers;

    SCRIPT_LOCK::Enter();
    const int32_t entryDepth = t.sp;
    // Values below the entry frame's base belong to the callers.
    const int32_t stackFloor = t.frameCount > 0 ? int32_t(t.GetFrameBase()) : 0;
    frameFloor = t.frameCount;
    depthFloor = t.depth;
    const int32_t entryFrames = t.frameCount;
    const int32_t entryFunctions = t.depth;
    const bool pushed = t.sp < VM_THREAD::kStackSize;
    if (pushed) {
        t.values[t.sp].SetInteger(int32_t(kReturnMarker));
        ++t.sp;
    }
    SCRIPT_LOCK::Leave();
    LOCK_SLICE slice;
    auto fail = [&](const char* text) {
        slice.Release();
        if (text)
            Write(text);
        WriteCallStack(*this, t);
        t.pc = savedPc;
        t.running = savedRunning;
        frameFloor = savedFrameFloor;
        depthFloor = savedDepthFloor;
        return false;
    };
    if (!pushed)
        return fail(kVMErrorTexts[VM_ERROR_STACK]);

    t.pc = entry;
    t.running = 1;
    slice.Hold();
    while (t.running) {
        if (t.pc >= codeSize)
            return fail(kVMErrorTexts[VM_ERROR_PC]);
        if (stepLimit != 0 && --stepLimit == 0) {
            stepLimit = 1;  // stays exhausted
            return fail("VM : step limit\n");
        }
        const uint8_t opcode = code[t.pc];
        ++t.pc;
        if (opcode >= kOpcodeCount)
            return fail(kVMErrorTexts[VM_ERROR_OPCODE]);
        if (!handlers[opcode](*this, t)) {
            slice.Release();
            char text[64];
            std::snprintf(text, sizeof text, " nSP = %i nPC = %i", int(t.sp), int(t.pc));
            Write(GetOpcodeName(opcode));
            Write(text);
            Write("\n");
            return fail(nullptr);
        }
        if (t.sp >= VM_THREAD::kStackSize || t.frameCount >= VM_THREAD::kFrameCount || t.sp < stackFloor)
            return fail(kVMErrorTexts[VM_ERROR_STACK]);
        if (tracerEnabled && tracer.type == TYPE_FUNCTION)
            CallTracer(t);
        slice.Tick();
    }
    slice.Release();
    t.pc = savedPc;
    t.running = savedRunning;
    frameFloor = savedFrameFloor;
    depthFloor = savedDepthFloor;
    // A balanced run leaves the stack, the frames and the function stack
    // as it found them (a return to the marker from inside a call does not).
    if (t.sp != entryDepth || t.frameCount != entryFrames || t.depth != entryFunctions) {
        Write(kVMErrorTexts[VM_ERROR_STACK]);
        WriteCallStack(*this, t);
        return false;
    }
    return true;
}

bool VM::RunTraced(VM_THREAD* thread, uint32_t stopOffset, int32_t mode)
{
    VM_THREAD& t = *thread;
    if (!t.running)
        return true;
    const int32_t d0 = t.depth;
    const VM_HANDLER* handlers = Handlers().handlers;
    while (t.running) {
        if (t.pc >= codeSize) {
            Write(kVMErrorTexts[VM_ERROR_PC]);
            return false;
        }
        if ((mode == 0 || mode == 1) && t.depth <= d0 && t.pc >= stopOffset)
            return true;  // the next line is reached
        const uint8_t opcode = code[t.pc];
        ++t.pc;
        if (opcode >= kOpcodeCount) {
            Write(kVMErrorTexts[VM_ERROR_OPCODE]);
            return false;
        }
        SCRIPT_LOCK::Enter();
        // Stepping never leaves the outermost function of the run.
        if (opcode == OP_Rts && t.sp > 0 && t.values[t.sp - 1].IsNumber() &&
            uint32_t(t.values[t.sp - 1].AsInteger()) == kReturnMarker) {
            SCRIPT_LOCK::Leave();
            Write(kVMErrorTexts[VM_ERROR_TRACE]);
            t.pc -= 1;
            return true;
        }
        if (!handlers[opcode](*this, t)) {
            SCRIPT_LOCK::Leave();
            WriteTracedFailure(t, opcode);
            return false;
        }
        const bool transfer = opcode == OP_Rts || opcode == OP_Jump || opcode == OP_JumpPop ||
                              opcode == OP_Jsr || opcode == OP_JsrPop || opcode == OP_LJump;
        if ((mode == 0 && transfer) || opcode == OP_Breakpoint || t.depth < d0) {
            SCRIPT_LOCK::Leave();
            return true;
        }
        if (t.sp >= VM_THREAD::kStackSize || t.frameCount >= VM_THREAD::kFrameCount) {
            SCRIPT_LOCK::Leave();
            Write(kVMErrorTexts[VM_ERROR_STACK]);
            return false;
        }
        if (tracerEnabled && tracer.type == TYPE_FUNCTION)
            CallTracer(t);
        SCRIPT_LOCK::Leave();
    }
    return true;
}

void VM::WriteTracedFailure(VM_THREAD& t, uint8_t opcode) const
{
    char text[64];
    std::snprintf(text, sizeof text, " nSP = %i nPC = %i", int(t.sp), int(t.pc));
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    if (program && program->process && links.processName) {
        STRING name;
        links.processName(program->process, name);
        char buffer[256];
        name.ToAnsi(buffer, sizeof buffer);
        Write(buffer);
    }
    Write(".");
    Write(GetOpcodeName(opcode));
    Write(text);
    Write("\n");
    if (t.depth < 1) {
        Write("\n");
        return;
    }
    for (int32_t i = 0; i < t.depth; ++i) {
        const FUNCTION* function = t.functions[i].GetFunction();
        Write(function ? function->name : "?");
        Write("\n");
    }
    Write("\n");
}
