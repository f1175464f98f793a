// VM: construction, the roots it holds, and the run loops RunFunction and
// RunTraced.
//
// What always holds: RunFunction runs every instruction either through a
// fast path that gives exactly the effect of its handler on the operand
// types it accepts, or through the handler itself; it holds the script
// lock for whole instructions, lets it go between slices and on every
// return; pc and sp are written back to the thread before anything else
// can look at it.
#include "runtime/script/vm.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/script/function.h"
#include "runtime/script/instruction_set.h"
#include "runtime/script/list.h"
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

namespace {

// Plain values in the loop's fast paths: numbers and booleans own nothing,
// so they are copied and dropped in place, exactly as SCRIPT_VALUE's own
// operations would leave them.
inline bool IsNumberOrBoolean(const SCRIPT_VALUE& v) { return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN; }
inline bool OwnsNothing(const SCRIPT_VALUE& v)
{
    return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN || v.type == TYPE_NONE || v.type == TYPE_NIL;
}
// Clear of a value that owns nothing.
inline void Unset(SCRIPT_VALUE& v)
{
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.type = TYPE_NONE;
}
inline void StoreIntegerIn(SCRIPT_VALUE& v, int32_t value)
{
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 1;
    v.b = uint32_t(value);
}
inline void StoreFloatIn(SCRIPT_VALUE& v, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.b = bits;
}
// A number or boolean copied into an unset slot (SCRIPT_VALUE::Assign).
inline void CopyPlainInto(SCRIPT_VALUE& slot, const SCRIPT_VALUE& source)
{
    slot.type = source.type;
    slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    if (source.type == TYPE_NUMERIC) {
        slot.a = source.a;
        slot.b = source.b;
    } else {
        slot.a = (slot.a & ~uintptr_t(0xFF)) | uint8_t(source.a);
    }
}
inline uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline float FloatOf(const SCRIPT_VALUE& v) { return v.a == 1 ? float(v.GetInteger()) : v.GetFloat(); }

}  // namespace

// The run loop. Dispatch jumps from the end of each instruction straight
// to the next one's code (GCC's labels as values), so that every
// instruction has its own, predictable, indirect jump.
//
// The most frequent instructions have a fast path here, for the operand
// types they meet most (numbers and booleans, plain functions of this
// program); each tests everything it relies on before it changes
// anything, and otherwise hands the instruction, untouched, to its handler
// in the table (`generic`), which implements it in full, failures
// included. pc and sp live in locals while fast paths run and are written
// back to the thread (Sync) before any handler, hook, lock release or
// report looks at the thread, and read again (Load) after.
//
// Per instruction, as the handlers of the table would be run: the pc
// check, the handler, the stack check, the tracer, the lock slice. The
// tracer and the step limit are tested on the slow way (`epilogue`), taken
// whenever either is active; they can only become active inside a handler
// of the table or while the lock is let go, after which the loop looks
// again.
#if defined(__GNUC__) && !defined(__clang__)
// Global common-subexpression elimination spreads the dispatch of a
// threaded loop over shared blocks and spills its registers (GCC's own
// advice for computed gotos).
__attribute__((optimize("no-gcse")))
#endif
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

    static const void* const kTargets[256] = {
        /*   0 */ &&generic, &&op_Pop, &&op_PushResult, &&op_Rts,
        /*   4 */ &&op_Jsr, &&op_PushGlobal, &&op_PushLocal, &&op_SetGlobal,
        /*   8 */ &&generic, &&op_Add, &&op_Sub, &&op_Mul,
        /*  12 */ &&op_Div, &&generic, &&op_Mod, &&generic,
        /*  16 */ &&generic, &&generic, &&generic, &&generic,
        /*  20 */ &&generic, &&generic, &&generic, &&generic,
        /*  24 */ &&generic, &&generic, &&generic, &&generic,
        /*  28 */ &&generic, &&generic, &&generic, &&generic,
        /*  32 */ &&generic, &&generic, &&generic, &&generic,
        /*  36 */ &&generic, &&generic, &&generic, &&generic,
        /*  40 */ &&generic, &&generic, &&generic, &&generic,
        /*  44 */ &&generic, &&generic, &&generic, &&generic,
        /*  48 */ &&generic, &&generic, &&generic, &&generic,
        /*  52 */ &&op_Cmpl, &&op_Cmpg, &&op_Cmpge, &&op_Cmple,
        /*  56 */ &&op_Cmpeq, &&op_Cmpne, &&generic, &&generic,
        /*  60 */ &&generic, &&generic, &&generic, &&generic,
        /*  64 */ &&generic, &&generic, &&generic, &&op_PushTrue,
        /*  68 */ &&op_PushFalse, &&op_Jf, &&op_Jt, &&op_Jump,
        /*  72 */ &&op_PushTop, &&op_PushZero, &&op_Dec, &&op_Inc,
        /*  76 */ &&generic, &&generic, &&op_Repush, &&generic,
        /*  80 */ &&generic, &&generic, &&generic, &&op_PushInteger,
        /*  84 */ &&op_PushFloat, &&generic, &&op_SetResult, &&op_Locals,
        /*  88 */ &&op_KillLocals, &&generic, &&op_SetLocal, &&generic,
        /*  92 */ &&generic, &&generic, &&generic, &&generic,
        /*  96 */ &&generic, &&op_PushRefGlobal, &&op_PushRefLocal, &&generic,
        /* 100 */ &&generic, &&generic, &&generic, &&op_PushNil,
        /* 104 */ &&generic, &&generic, &&generic, &&op_IterateGlobal,
        /* 108 */ &&op_IterateLocal, &&generic, &&generic, &&generic,
        /* 112 */ &&generic, &&generic, &&generic, &&generic,
        /* 116 */ &&generic, &&op_LJump,
        /* 118 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 124 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 130 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 136 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 142 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 148 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 154 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 160 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 166 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 172 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 178 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 184 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 190 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 196 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 202 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 208 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 214 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 220 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 226 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 232 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 238 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 244 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        /* 250 */ &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
    };

    constexpr uint32_t kSlice = LOCK_SLICE::kInstructionsPerSlice;
    // sp is good after an instruction when stackFloor <= sp < kStackSize.
    const uint32_t stackRoom = uint32_t(VM_THREAD::kStackSize - stackFloor);
    // What this run may not close or pop (nested runs restore them).
    const int32_t ownFrameFloor = frameFloor;
    const int32_t ownDepthFloor = depthFloor;
    // Few variables live across the loop, so that they all stay in
    // registers: the code size, the globals and the opcode are read where
    // they are needed.
    SCRIPT_VALUE* const values = t.values;
    uint32_t pc = t.pc;
    int32_t sp = t.sp;
    uint32_t ticks = 0;  // instructions of this slice, counted on the slow way
    uint32_t budgetSet = 1;
    uint32_t budget = 1;  // instructions left before the slow way
    uint8_t failedOpcode = 0;

#define ZANT_SYNC() (t.pc = pc, t.sp = sp)
#define ZANT_LOAD() (pc = t.pc, sp = t.sp)
// The end of a fast path: the stack check that the instruction's change
// of sp calls for (sp was good before it), then straight on to the next
// instruction unless the budget of instructions is spent.
#define ZANT_DISPATCH()                                                                             \
    do {                                                                                            \
        if (__builtin_expect(--budget == 0, 0))                                                     \
            goto epilogue;                                                                          \
        if (__builtin_expect(pc >= codeSize, 0))                                                    \
            goto pc_error;                                                                          \
        goto* kTargets[code[pc++]];                                                                \
    } while (0)
#define ZANT_NEXT_PUSHED()                                                                          \
    do {                                                                                            \
        if (__builtin_expect(sp >= VM_THREAD::kStackSize, 0))                                       \
            goto stack_error;                                                                       \
        ZANT_DISPATCH();                                                                            \
    } while (0)
#define ZANT_NEXT_POPPED()                                                                          \
    do {                                                                                            \
        if (__builtin_expect(sp < stackFloor, 0))                                                   \
            goto stack_error;                                                                       \
        ZANT_DISPATCH();                                                                            \
    } while (0)
#define ZANT_NEXT_SAME() ZANT_DISPATCH()

    // The first instruction goes the long way, which checks the stack
    // whatever it was at entry; after it, every instruction starts with a
    // good stack.
    if (pc >= codeSize)
        goto pc_error;
    if (stepLimit != 0 && --stepLimit == 0) {
        stepLimit = 1;  // stays exhausted
        ZANT_SYNC();
        return fail("VM : step limit\n");
    }
    if (code[pc++] >= kOpcodeCount)
        goto bad_opcode;
    goto generic;

    // The slow way between two instructions: counting the instructions
    // run since the budget was set, the tracer, the end of a slice, the
    // end of the run, the step limit.
epilogue:
    ticks += budgetSet - budget;
    if (tracerEnabled && tracer.type == TYPE_FUNCTION) {
        ZANT_SYNC();
        CallTracer(t);
        ZANT_LOAD();
    }
    if (ticks >= kSlice) {
        ZANT_SYNC();
        ticks = 0;
        SCRIPT_LOCK::Leave();
        SCRIPT_LOCK::Enter();
        ZANT_LOAD();
    }
    if (!t.running)
        goto finished;
    // With the tracer or a step limit, every instruction comes this way;
    // otherwise only the one that ends the slice.
    budgetSet = (stepLimit != 0 || (tracerEnabled && tracer.type == TYPE_FUNCTION)) ? 1 : kSlice - ticks;
    budget = budgetSet;
    if (pc >= codeSize)
        goto pc_error;
    if (stepLimit != 0 && --stepLimit == 0) {
        stepLimit = 1;  // stays exhausted
        ZANT_SYNC();
        return fail("VM : step limit\n");
    }
    goto* kTargets[code[pc++]];

generic:
    // pc is just past the opcode: no fast path has moved it.
    ZANT_SYNC();
    failedOpcode = code[pc - 1];  // the handler may move the code (a lambda compiled)
    if (!handlers[failedOpcode](*this, t)) {
        ZANT_LOAD();
        goto handler_failed;
    }
    ZANT_LOAD();
    if (t.frameCount >= VM_THREAD::kFrameCount || uint32_t(sp - stackFloor) >= stackRoom)
        goto stack_error;
    --budget;
    goto epilogue;

    // ---- values and variables

op_PushGlobal: {
    const uint32_t g = ReadU16(code + pc);
    if (g >= globalCount || sp >= VM_THREAD::kStackSize || !IsNumberOrBoolean(globals[g].value))
        goto generic;
    CopyPlainInto(values[sp], globals[g].value);
    ++sp;
    pc += 2;
    ZANT_NEXT_PUSHED();
}
op_PushLocal: {
    const uint32_t index = (t.GetFrameBase() + code[pc]) & 0xFFFFu;
    if (index >= uint32_t(VM_THREAD::kStackSize) || sp >= VM_THREAD::kStackSize || !IsNumberOrBoolean(values[index]))
        goto generic;
    CopyPlainInto(values[sp], values[index]);
    ++sp;
    pc += 1;
    ZANT_NEXT_PUSHED();
}
op_SetGlobal: {
    const uint32_t g = ReadU16(code + pc);
    if (g >= globalCount || sp < 1)
        goto generic;
    SCRIPT_VALUE& v = values[sp - 1];
    SCRIPT_VALUE& target = globals[g].value;
    if (!IsNumberOrBoolean(v) || !OwnsNothing(target))
        goto generic;
    // A reference is stored as a copy, which of a boolean keeps only its byte.
    const uintptr_t a = (v.type == TYPE_BOOLEAN && v.IsReference()) ? uint8_t(v.a) : v.a;
    target.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    target.type = v.type;
    target.a = a;
    target.b = v.b;
    Unset(v);
    --sp;
    pc += 2;
    ZANT_NEXT_POPPED();
}
op_SetLocal: {
    const uint32_t index = (t.GetFrameBase() + code[pc]) & 0xFFFFu;
    if (sp < 1 || index >= uint32_t(sp - 1))
        goto generic;
    SCRIPT_VALUE& v = values[sp - 1];
    SCRIPT_VALUE& local = values[index];
    if (!IsNumberOrBoolean(v) || v.IsReference() || !OwnsNothing(local))
        goto generic;
    local.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    local.type = v.type;
    local.a = v.a;
    local.b = v.b;
    Unset(v);
    --sp;
    pc += 1;
    ZANT_NEXT_POPPED();
}
op_PushRefLocal:
op_PushRefGlobal:
op_Repush:
op_PushTop: {
    // A copy (or, for the reference forms, a reference) of a number, a
    // boolean, or by reference a text or a list, pushed into the unset slot.
    const SCRIPT_VALUE* source = nullptr;
    uint32_t operandSize = 0;
    if (code[pc - 1] == OP_PushRefLocal) {
        const uint32_t index = (t.GetFrameBase() + code[pc]) & 0xFFFFu;
        source = index < uint32_t(VM_THREAD::kStackSize) ? &values[index] : nullptr;
        operandSize = 1;
    } else if (code[pc - 1] == OP_PushRefGlobal) {
        const uint32_t g = ReadU16(code + pc);
        source = g < globalCount ? &globals[g].value : nullptr;
        operandSize = 2;
    } else if (code[pc - 1] == OP_Repush) {
        const int32_t n = code[pc];
        source = n >= 1 && n <= sp ? &values[sp - n] : nullptr;
        operandSize = 1;
    } else {
        source = sp >= 1 ? &values[sp - 1] : nullptr;
    }
    if (!source || sp >= VM_THREAD::kStackSize)
        goto generic;
    SCRIPT_VALUE& slot = values[sp];
    if (IsNumberOrBoolean(*source)) {
        if (code[pc - 1] == OP_PushRefLocal || code[pc - 1] == OP_PushRefGlobal)
            slot.Clear();
        CopyPlainInto(slot, *source);
    } else if ((code[pc - 1] == OP_PushRefLocal || code[pc - 1] == OP_PushRefGlobal) &&
               (source->type == TYPE_STRING || source->type == TYPE_LIST) && source->a != 0) {
        slot.Clear();
        slot.flags |= SCRIPT_VALUE::kReference;
        slot.type = source->type;
        slot.a = source->a;
    } else {
        goto generic;
    }
    ++sp;
    pc += operandSize;
    ZANT_NEXT_PUSHED();
}
op_PushInteger:
    if (sp >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto generic;
    StoreIntegerIn(values[sp], int32_t(ReadU32(code + pc)));
    ++sp;
    pc += 4;
    ZANT_NEXT_PUSHED();
op_PushZero:
    if (sp >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto generic;
    StoreIntegerIn(values[sp], 0);
    ++sp;
    ZANT_NEXT_PUSHED();
op_PushFloat: {
    if (sp >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto generic;
    const uint32_t bits = ReadU32(code + pc);
    float value;
    std::memcpy(&value, &bits, 4);
    StoreFloatIn(values[sp], value);
    ++sp;
    pc += 4;
    ZANT_NEXT_PUSHED();
}
op_PushTrue:
op_PushFalse: {
    if (sp >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto generic;
    SCRIPT_VALUE& slot = values[sp];
    slot.type = TYPE_BOOLEAN;
    slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    slot.a = (slot.a & ~uintptr_t(0xFF)) | (code[pc - 1] == OP_PushTrue ? 1u : 0u);
    ++sp;
    ZANT_NEXT_PUSHED();
}
op_PushNil:
    if (sp >= VM_THREAD::kStackSize)
        goto generic;
    values[sp].Clear();
    values[sp].b = 0;
    values[sp].type = TYPE_NIL;
    ++sp;
    ZANT_NEXT_PUSHED();
op_Pop: {
    const int32_t n = code[pc];
    if (n > sp)
        goto generic;
    for (int32_t i = 0; i < n; ++i)
        values[--sp].Clear();
    pc += 1;
    ZANT_NEXT_POPPED();
}
op_PushResult: {
    SCRIPT_VALUE& r = t.result;
    if (sp >= VM_THREAD::kStackSize || !(IsNumberOrBoolean(r) || r.type == TYPE_NONE))
        goto generic;
    SCRIPT_VALUE& slot = values[sp];
    slot.Clear();
    // An empty result leaves the slot unset.
    if (r.type != TYPE_NONE) {
        slot.type = r.type;
        slot.a = r.a;
        slot.b = r.b;
    }
    Unset(r);
    ++sp;
    ZANT_NEXT_PUSHED();
}
op_SetResult: {
    if (sp < 1 || !IsNumberOrBoolean(values[sp - 1]))
        goto generic;
    SCRIPT_VALUE& v = values[sp - 1];
    SCRIPT_VALUE& r = t.result;
    r.Clear();
    r.type = v.type;
    r.a = v.a;
    r.b = v.b;
    Unset(v);
    --sp;
    ZANT_NEXT_POPPED();
}

op_IterateLocal:
op_IterateGlobal: {
    // One foreach step over a list whose items are numbers or booleans.
    SCRIPT_VALUE* variable = nullptr;
    uint32_t operandSize;
    if (code[pc - 1] == OP_IterateLocal) {
        const uint32_t index = (t.GetFrameBase() + code[pc]) & 0xFFFFu;
        variable = index < uint32_t(VM_THREAD::kStackSize) ? &t.values[index] : nullptr;
        operandSize = 1;
    } else {
        const uint32_t g = ReadU16(code + pc);
        variable = g < globalCount ? &globals[g].value : nullptr;
        operandSize = 2;
    }
    if (!variable || sp < 2 || sp >= VM_THREAD::kStackSize || t.values[sp].type != TYPE_NONE)
        goto generic;
    SCRIPT_VALUE& k = t.values[sp - 1];
    SCRIPT_VALUE& c = t.values[sp - 2];
    if (k.type != TYPE_NUMERIC || k.a != 1 || c.type != TYPE_LIST || c.a == 0 || !OwnsNothing(*variable) ||
        (variable >= &c && variable < t.values + VM_THREAD::kStackSize))
        goto generic;
    const int32_t next = ScriptAdd(k.GetInteger(), 1);
    const LIST& list = *c.GetList();
    const bool copied = uint32_t(next) < list.Count();
    if (copied && !IsNumberOrBoolean(list.At(uint32_t(next))))
        goto generic;
    StoreIntegerIn(k, next);
    Unset(*variable);
    if (copied)
        CopyPlainInto(*variable, list.At(uint32_t(next)));
    SCRIPT_VALUE& slot = t.values[sp];
    slot.type = TYPE_BOOLEAN;
    slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    slot.a = (slot.a & ~uintptr_t(0xFF)) | (copied ? 1u : 0u);
    ++sp;
    pc += operandSize;
    ZANT_NEXT_PUSHED();
}

    // ---- arithmetic and comparisons

#define ZANT_ARITHMETIC(name, intOp, floatOp, clearsResult)                                        \
    name : {                                                                                        \
        if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC || values[sp - 1].type != TYPE_NUMERIC)   \
            goto generic;                                                                           \
        if (clearsResult)                                                                           \
            t.result.Clear();                                                                       \
        SCRIPT_VALUE& x = values[sp - 2];                                                           \
        SCRIPT_VALUE& y = values[sp - 1];                                                           \
        if (x.a == 1 && y.a == 1) {                                                                 \
            const int32_t r = intOp(x.GetInteger(), y.GetInteger());                                \
            Unset(y);                                                                               \
            StoreIntegerIn(x, r);                                                                   \
        } else {                                                                                    \
            const float fx = FloatOf(x);                                                            \
            const float fy = FloatOf(y);                                                            \
            const float r = fx floatOp fy;                                                          \
            Unset(y);                                                                               \
            StoreFloatIn(x, r);                                                                     \
        }                                                                                           \
        --sp;                                                                                       \
        ZANT_NEXT_POPPED();                                                                         \
    }
    ZANT_ARITHMETIC(op_Add, ScriptAdd, +, false)
    ZANT_ARITHMETIC(op_Sub, ScriptSub, -, true)
    ZANT_ARITHMETIC(op_Mul, ScriptMul, *, true)
#undef ZANT_ARITHMETIC

op_Div: {
    if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC || values[sp - 1].type != TYPE_NUMERIC)
        goto generic;
    SCRIPT_VALUE& x = values[sp - 2];
    SCRIPT_VALUE& y = values[sp - 1];
    // Division by zero fails: the long way reports it.
    if (y.a == 1 ? y.GetInteger() == 0 : y.GetFloat() == 0.0f)
        goto generic;
    t.result.Clear();
    if (x.a == 1 && y.a == 1) {
        const int32_t i = x.GetInteger();
        const int32_t j = y.GetInteger();
        // The one quotient that does not fit wraps to itself instead of trapping.
        const int32_t r = (i == INT32_MIN && j == -1) ? INT32_MIN : i / j;
        Unset(y);
        StoreIntegerIn(x, r);
    } else {
        const float r = FloatOf(x) / FloatOf(y);
        Unset(y);
        StoreFloatIn(x, r);
    }
    --sp;
    ZANT_NEXT_POPPED();
}
op_Mod: {
    if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC || values[sp - 1].type != TYPE_NUMERIC ||
        values[sp - 2].a != 1 || values[sp - 1].a != 1 || values[sp - 1].GetInteger() == 0)
        goto generic;
    SCRIPT_VALUE& x = values[sp - 2];
    SCRIPT_VALUE& y = values[sp - 1];
    const int32_t j = y.GetInteger();
    const int32_t r = j == -1 ? 0 : x.GetInteger() % j;
    Unset(y);
    StoreIntegerIn(x, r);
    --sp;
    ZANT_NEXT_POPPED();
}
op_Inc:
op_Dec: {
    if (sp < 1 || values[sp - 1].type != TYPE_NUMERIC)
        goto generic;
    SCRIPT_VALUE& x = values[sp - 1];
    const int32_t step = code[pc - 1] == OP_Inc ? 1 : -1;
    if (x.a == 1)
        StoreIntegerIn(x, ScriptAdd(x.GetInteger(), step));
    else
        StoreFloatIn(x, x.GetFloat() + float(step));
    ZANT_NEXT_SAME();
}

op_Cmpl:
op_Cmpg:
op_Cmpge:
op_Cmple:
op_Cmpeq:
op_Cmpne: {
    if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC || values[sp - 1].type != TYPE_NUMERIC)
        goto generic;
    t.result.Clear();
    SCRIPT_VALUE& x = values[sp - 2];
    SCRIPT_VALUE& y = values[sp - 1];
    // -1 less, 0 equal, 1 greater, 2 unordered (a NaN).
    int order;
    if (x.a == 1 && y.a == 1) {
        const int32_t i = x.GetInteger();
        const int32_t j = y.GetInteger();
        order = i < j ? -1 : i > j ? 1 : 0;
    } else {
        const float fx = FloatOf(x);
        const float fy = FloatOf(y);
        order = fx < fy ? -1 : fx > fy ? 1 : fx == fy ? 0 : 2;
    }
    bool answer;
    switch (code[pc - 1]) {
    case OP_Cmpl: answer = order == -1; break;
    case OP_Cmpg: answer = order == 1; break;
    case OP_Cmpge: answer = order == 1 || order == 0; break;
    case OP_Cmple: answer = order == -1 || order == 0; break;
    case OP_Cmpeq: answer = order == 0; break;
    default: answer = order != 0; break;
    }
    Unset(y);
    Unset(x);
    x.type = TYPE_BOOLEAN;
    x.a = answer ? 1 : 0;
    --sp;
    ZANT_NEXT_POPPED();
}

    // ---- jumps

op_Jf:
op_Jt: {
    if (sp < 1 || values[sp - 1].type != TYPE_BOOLEAN)
        goto generic;
    const bool take = (uint8_t(values[sp - 1].a) != 0) == (code[pc - 1] == OP_Jt);
    Unset(values[sp - 1]);
    --sp;
    pc = take ? uint32_t(int64_t(pc) + int16_t(ReadU16(code + pc))) : pc + 2;
    ZANT_NEXT_POPPED();
}
op_Jump:
    pc = uint32_t(int64_t(pc) + int16_t(ReadU16(code + pc)));
    ZANT_NEXT_SAME();
op_LJump:
    pc = ReadU32(code + pc);
    ZANT_NEXT_SAME();

    // ---- frames, calls and returns

op_Locals: {
    const int32_t n = code[pc];
    // The frame that would reach the limit goes the long way, which
    // reports it.
    if (sp < n || t.frameCount >= VM_THREAD::kFrameCount - 1)
        goto generic;
    t.frames[t.frameCount++] = uint32_t(sp - n);
    pc += 1;
    ZANT_NEXT_SAME();
}
op_KillLocals: {
    if (t.frameCount <= ownFrameFloor)
        goto generic;
    const int32_t frameBase = int32_t(std::min<uint32_t>(t.GetFrameBase(), uint32_t(VM_THREAD::kStackSize)));
    --t.frameCount;
    while (sp > frameBase)
        values[--sp].Clear();
    ZANT_NEXT_POPPED();
}
op_Jsr: {
    // A plain function of this program; methods and functions of other
    // programs go the long way.
    const uint32_t reference = ReadU16(code + pc);
    if ((reference & kMethodBit) || sp < 1 || values[sp - 1].type == TYPE_OBJECT ||
        reference >= program->functions.size())
        goto generic;
    FUNCTION* function = program->functions[reference].get();
    if (!function || function->codeStart == FUNCTION::kNoCode || (function->script && function->script != program) ||
        t.depth >= VM_THREAD::kFunctionStackSize || sp >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto generic;
    SCRIPT_VALUE& entryValue = t.functions[t.depth];
    entryValue.Clear();
    entryValue.SetFunction(nullptr, function);
    ++t.depth;
    StoreIntegerIn(values[sp], int32_t(pc + 2));
    ++sp;
    pc = function->codeStart;
    function->BeginProfile();
    ZANT_NEXT_PUSHED();
}
op_Rts: {
    if (sp < 1 || values[sp - 1].type != TYPE_NUMERIC || values[sp - 1].a != 1)
        goto generic;
    const uint32_t target = uint32_t(values[sp - 1].GetInteger());
    if (target == kReturnMarker) {
        Unset(values[sp - 1]);
        --sp;
        pc = target;
        t.running = 0;
        if (sp < stackFloor)
            goto stack_error;
        --budget;
        goto epilogue;
    }
    if (t.depth <= ownDepthFloor)
        goto generic;  // which refuses to pop a caller's function
    Unset(values[sp - 1]);
    --sp;
    pc = target;
    if (FUNCTION* function = t.functions[t.depth - 1].GetFunction())
        function->EndProfile();
    t.functions[--t.depth].Clear();
    ZANT_NEXT_POPPED();
}

#undef ZANT_NEXT_PUSHED
#undef ZANT_NEXT_POPPED
#undef ZANT_NEXT_SAME
#undef ZANT_DISPATCH
#undef ZANT_LOAD

    // ---- endings

handler_failed: {
    slice.Release();
    char text[64];
    std::snprintf(text, sizeof text, " nSP = %i nPC = %i", int(t.sp), int(t.pc));
    Write(GetOpcodeName(failedOpcode));
    Write(text);
    Write("\n");
    return fail(nullptr);
}
bad_opcode:
    ZANT_SYNC();
    return fail(kVMErrorTexts[VM_ERROR_OPCODE]);
pc_error:
    ZANT_SYNC();
    return fail(kVMErrorTexts[VM_ERROR_PC]);
stack_error:
    ZANT_SYNC();
    return fail(kVMErrorTexts[VM_ERROR_STACK]);
finished:
    ZANT_SYNC();
#undef ZANT_SYNC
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
