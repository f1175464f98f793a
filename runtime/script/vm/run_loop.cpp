// VM: construction, the roots it holds, and the run loops RunFunction and
// RunTraced.
//
// What always holds: RunFunction runs every instruction either through a
// fast path that gives exactly the effect of its handler on the operand
// types it accepts, or through the handler itself, and a fused sequence
// (fused_code.h) only where every instruction of it would have taken its
// fast path; with the tracer or a step limit on, every instruction through
// its handler, one at a time; it holds the script lock for whole
// instructions, lets it go between slices (whose jumps, calls and returns
// are counted, so every loop and recursion ends them) and on every return;
// pc and sp are written back to the thread before anything else can look
// at it. What the values throw (the memory of texts and lists full, a long
// copy stopped by an interrupt: guarded_call.h) fails the handler or
// native that threw, or, thrown by a fast path, the run.
#include "runtime/script/values/value_operations.h"
#include "runtime/script/vm/vm.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/interrupt.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/hashmap_key_index.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/failure_words.h"
#include "runtime/script/vm/fused_code.h"
#include "runtime/script/vm/guarded_call.h"
#include "runtime/script/vm/known_sites.h"
#include "runtime/script/vm/native_call.h"
#include "runtime/script/vm/vm_numbers.h"
#include "runtime/script/vm/vm_thread.h"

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
thread_local VM* VM::running = nullptr;
thread_local VM_THREAD* VM::runningThread = nullptr;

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
    BuildDispatchCodes(code, codeSize, dispatchCodes);
}

void VM::SetCode(const uint8_t* bytes, uint32_t size)
{
    code = bytes;
    codeSize = size;
    BuildDispatchCodes(code, codeSize, dispatchCodes);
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

namespace {

// The runs on this operating-system thread, innermost first (a native's
// script run inside the run that called the native): what an interrupt's
// report names. Each record lives on the stack of its RunFunction.
struct RUN_RECORD {
    VM* vm;
    VM_THREAD* thread;
    uint32_t entryPc;  // the thread's pc when the run began: its caller's place
    const RUN_RECORD* outer;
};
thread_local const RUN_RECORD* t_innermostRun = nullptr;

// An interrupt is reported once in the process, by the first run it stops.
std::atomic<bool> g_interruptTold{false};

}  // namespace

void VM::WriteFailure(uint32_t pc, const std::string& report, const std::string& words)
{
    // Until the end functions run, an interrupt's report is the one report
    // of the scripts it stops: what fails after it follows from it.
    if (platform::ScriptsMustStop()) {
        if (m_pendingFailure.rfind(InterruptedCopyText(), 0) == 0) {
            m_pendingFailure.erase(0, InterruptedCopyText().size());
            WriteInterruption(pc);
            return;
        }
        if (g_interruptTold.load()) {
            m_pendingFailure.clear();
            lastFailureRepeated = 1;
            return;
        }
    }
    std::string text = std::move(m_pendingFailure);
    m_pendingFailure.clear();
    text += report;
    text += MemoryRefusal();
    // The plain words go with the place, where a game maker's script is
    // known (code without functions or a source map is the host's own).
    const std::string place = FailurePlace(pc);
    if (!place.empty())
        text += words;
    text += place;
    if (pc == m_lastFailurePc && text == m_lastFailure) {
        ++m_failureRepeats;
        lastFailureRepeated = 1;
        // The count shows at every power of ten, and whole when the
        // failures change.
        uint32_t n = m_failureRepeats;
        while (n % 10 == 0)
            n /= 10;
        if (n == 1)
            WriteRepeats();
        return;
    }
    WriteNewFailure(pc, text);
}

void VM::WriteNewFailure(uint32_t pc, const std::string& text)
{
    if (m_failureRepeats > 0)
        WriteRepeats();
    m_lastFailurePc = pc;
    m_lastFailure = text;
    m_failureRepeats = 0;
    lastFailureRepeated = 0;
    Write(text.c_str());
}

void VM::WriteRepeats() const
{
    const std::string text = "... repeated " + std::to_string(m_failureRepeats) + " times\n";
    Write(text.c_str());
}

bool VM::RepeatsLastFailure(uint32_t pc) const { return !m_lastFailure.empty() && pc == m_lastFailurePc; }

std::string VM::FailurePlace(uint32_t pc) const
{
    const std::string place = CodePlace(pc);
    return place.empty() ? place : "VM : in " + place + "\n";
}

std::string VM::CodePlace(uint32_t pc) const
{
    if (!program)
        return {};
    const FUNCTION* function = program->FindFunctionAt(pc);
    std::string path;
    uint32_t line = 0;
    const bool known = program->FindCodeLine(pc, path, line);
    if (!known && !function)
        return {};
    std::string text = function ? std::string("function ") + function->name : std::string("the code outside functions");
    if (known)
        text += (path.empty() ? std::string() : ", file " + path) + ", line " + std::to_string(line);
    else if (function->sourcePath[0])
        text += std::string(", file ") + function->sourcePath;
    return text;
}

std::string VM::RunningPlace()
{
    if (!running || !runningThread)
        return {};
    SCRIPT_LOCKED locked;
    // The instruction that runs next (a place names an instruction by the
    // offset just past its opcode, as a failure report does).
    return running->CodePlace(runningThread->pc + 1);
}

std::string VM::MemoryRefusal()
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    uint32_t used = 0, size = 0;
    if (!manager || !manager->TakeRefusal(used, size))
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "script memory full: %u of %u bytes in use\n", unsigned(used), unsigned(size));
    return text;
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
// than most instructions, so the run loop lets it go after every slice of
// kTransfersPerSlice jumps, calls, returns and instructions run by their
// handlers rather than after each instruction (other threads and the
// collector still get in between instructions, never inside one, and
// within every loop and recursion).
class LOCK_SLICE {
public:
    static constexpr uint32_t kTransfersPerSlice = 64;
    LOCK_SLICE() = default;
    LOCK_SLICE(const LOCK_SLICE&) = delete;
    LOCK_SLICE& operator=(const LOCK_SLICE&) = delete;
    ~LOCK_SLICE() { Release(); }
    void Hold()
    {
        if (!m_held) {
            SCRIPT_LOCK::Enter();
            m_held = true;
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
};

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

// The run loop is too large for the compiler to inline its helpers on its
// own accord; the ones of its fast paths are forced inline.
#define ZANT_INLINE inline __attribute__((always_inline))

namespace {

// Plain values in the loop's fast paths: numbers and booleans own nothing,
// so they are copied and dropped in place, exactly as SCRIPT_VALUE's own
// operations would leave them.
ZANT_INLINE bool IsNumberOrBoolean(const SCRIPT_VALUE& v) { return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN; }
ZANT_INLINE bool OwnsNothing(const SCRIPT_VALUE& v)
{
    return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN || v.type == TYPE_NONE || v.type == TYPE_NIL;
}
// Clear of a value that owns nothing.
ZANT_INLINE void Unset(SCRIPT_VALUE& v)
{
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.type = TYPE_NONE;
}
ZANT_INLINE void StoreIntegerIn(SCRIPT_VALUE& v, int32_t value)
{
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 1;
    v.b = uint32_t(value);
}
ZANT_INLINE void StoreFloatIn(SCRIPT_VALUE& v, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.b = bits;
}
ZANT_INLINE void StoreNumberIn(SCRIPT_VALUE& v, NUMBER n)
{
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = n.integer ? 1 : 0;
    v.b = n.bits;
}
// A number or boolean copied into an unset slot (SCRIPT_VALUE::Assign).
ZANT_INLINE void CopyPlainInto(SCRIPT_VALUE& slot, const SCRIPT_VALUE& source)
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
// SCRIPT_VALUE::SetFunction into an unset value, kept in the loop.
ZANT_INLINE void StoreFunctionIn(SCRIPT_VALUE& v, NATIVE_OBJECT* bound, FUNCTION* function)
{
    v.type = TYPE_FUNCTION;
    v.a = reinterpret_cast<uintptr_t>(bound);
    v.b = reinterpret_cast<uintptr_t>(function);
}
// The base by which the loop's fast paths find locals: the frame's base,
// or the stack's end for a frame based past it (whose locals wrap around
// the 16-bit index: only the handlers reach them). A local's index is then
// base plus its byte, within the stack or its guard slots, which are unset.
ZANT_INLINE uint32_t FastBase(uint32_t frameBase) { return std::min<uint32_t>(frameBase, VM_THREAD::kStackSize); }
ZANT_INLINE uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
ZANT_INLINE uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ---- the operands and operations of the fused instructions


// SCRIPT_VALUE::Clear, kept in the loop (native_call.h).
ZANT_INLINE void ClearValue(SCRIPT_VALUE& v) { ClearPopped(v); }

// Clear of the result register, which is mostly unset already.
ZANT_INLINE void ClearResult(SCRIPT_VALUE& r)
{
    if (r.type != TYPE_NONE || r.a != 0 || (r.flags & SCRIPT_VALUE::kReference))
        r.Clear();
}

// Whether PushResult; Pop 1 of the result `r`, with sp the stack top, only
// unsets it: it pushes a number, a boolean or nothing, which would own
// nothing and be popped at once, its slot left unset as every value at sp
// and above.
ZANT_INLINE bool ResultDroppable(const SCRIPT_VALUE& r, int32_t sp)
{
    return sp + 1 < VM_THREAD::kStackSize && (IsNumberOrBoolean(r) || r.type == TYPE_NONE);
}

// A value that only ever holds a number or a boolean, which own nothing:
// it needs no destructor.
union PLAIN_VALUE {
    SCRIPT_VALUE value;
    PLAIN_VALUE() : value() {}
    ~PLAIN_VALUE() {}
};

// What a fused instruction knows of a push from its dispatch byte: any of
// the three, or a PushLocal, or a PushInteger or PushFloat.
enum PUSH_KIND { PUSH_ANY, PUSH_LOCAL, PUSH_CONSTANT };

// The number a push at `at` (PushLocal, PushInteger or PushFloat, as
// KIND says) would push, and the bytes of that push; 0 when the local
// holds no number.
template <int KIND = PUSH_ANY>
ZANT_INLINE uint32_t FetchPushed(const uint8_t* at, const SCRIPT_VALUE* values, uint32_t frameBase, NUMBER& n)
{
    if (KIND == PUSH_LOCAL || (KIND == PUSH_ANY && at[0] == OP_PushLocal)) {
        const uint32_t index = frameBase + at[1];  // a guard slot past the stack is unset
        if (values[index].type != TYPE_NUMERIC)
            return 0;
        n = NumberOf(values[index]);
        return 2;
    }
    n.integer = at[0] == OP_PushInteger;
    n.bits = ReadU32(at + 1);
    return 5;
}

// The numbers of the two pushes at `at` (of kinds KX and KY), and their
// bytes; 0 when a local holds no number.
template <int KX, int KY>
ZANT_INLINE uint32_t FetchTwoPushed(const uint8_t* at, const SCRIPT_VALUE* values, uint32_t frameBase, NUMBER& x,
                                    NUMBER& y)
{
    const uint32_t first = FetchPushed<KX>(at, values, frameBase, x);
    const uint32_t second = first ? FetchPushed<KY>(at + first, values, frameBase, y) : 0;
    return second ? first + second : 0;
}

// x operation y by the rule of its instruction (vm_numbers.h); false where
// the fast paths hand the instruction to its handler (a division by zero,
// Mod of other than two integers).
template <int OPERATION>
ZANT_INLINE bool Calculate(NUMBER x, NUMBER y, NUMBER& r)
{
    switch (OPERATION) {
    case FUSED_ADD: r = AddNumbers(x, y); return true;
    case FUSED_SUB: r = SubtractNumbers(x, y); return true;
    case FUSED_MUL: r = MultiplyNumbers(x, y); return true;
    case FUSED_DIV: return DivideNumbers(x, y, r);
    default: {
        int32_t remainder;
        if (!x.integer || !y.integer || !RemainderOfIntegers(int32_t(x.bits), int32_t(y.bits), remainder))
            return false;
        r = IntegerNumber(remainder);
        return true;
    }
    }
}

// Calculate of an arithmetic opcode (Add ... Mod) read from the code.
ZANT_INLINE bool CalculateBy(uint8_t opcode, NUMBER x, NUMBER y, NUMBER& r)
{
    switch (opcode) {
    case OP_Add: return Calculate<FUSED_ADD>(x, y, r);
    case OP_Sub: return Calculate<FUSED_SUB>(x, y, r);
    case OP_Mul: return Calculate<FUSED_MUL>(x, y, r);
    case OP_Div: return Calculate<FUSED_DIV>(x, y, r);
    default: return Calculate<FUSED_MOD>(x, y, r);
    }
}

// Add and Mod leave the result register as it is; the other operations
// and the comparisons clear it.
constexpr bool ClearsResult(int operation) { return operation != FUSED_ADD && operation != FUSED_MOD; }
// The fused operation of an arithmetic opcode (Add ... Mod).
constexpr ZANT_INLINE int ArithmeticOfOpcode(uint8_t opcode)
{
    return opcode == OP_Add ? FUSED_ADD
           : opcode == OP_Sub ? FUSED_SUB
           : opcode == OP_Mul ? FUSED_MUL
           : opcode == OP_Div ? FUSED_DIV
                              : FUSED_MOD;
}

// The answer of comparison `op` (Cmpl ... Cmpne) of two numbers by the
// order of NumericOrder (value_operations.h, the handlers' rule), without
// a branch on the opcode (a fused comparison's opcode varies from one use
// to the next): the order of the numbers picks a bit of the opcode's
// four-bit table.
ZANT_INLINE bool CompareNumbers(uint8_t op, NUMBER x, NUMBER y)
{
    // 0 less, 1 equal, 2 greater, 3 unordered (a NaN).
    uint32_t order;
    if (x.integer && y.integer) {
        const int32_t i = int32_t(x.bits);
        const int32_t j = int32_t(y.bits);
        order = 1u + uint32_t(i > j) - uint32_t(i < j);
    } else {
        const float fx = FloatOf(x);
        const float fy = FloatOf(y);
        order = fx < fy ? 0u : fx > fy ? 2u : fx == fy ? 1u : 3u;
    }
    // By opcode from Cmpl, the orders that answer true (bit `order`):
    // Cmpl less; Cmpg greater; Cmpge greater or equal; Cmple less or
    // equal; Cmpeq equal; Cmpne all but equal.
    constexpr uint32_t kTruth = 0x1u | (0x4u << 4) | (0x6u << 8) | (0x3u << 12) | (0x2u << 16) | (0xDu << 20);
    static_assert(OP_Cmpg == OP_Cmpl + 1 && OP_Cmpge == OP_Cmpl + 2 && OP_Cmple == OP_Cmpl + 3 &&
                      OP_Cmpeq == OP_Cmpl + 4 && OP_Cmpne == OP_Cmpl + 5,
                  "the comparisons follow each other");
    const uint32_t which = std::min<uint32_t>(uint32_t(op) - OP_Cmpl, 5u);  // anything else as Cmpne
    return ((kTruth >> (which * 4 + order)) & 1u) != 0;
}
// CompareNumbers of a comparison known where it is used (the order of
// NumericOrder, each comparison's answer to it written out).
template <int OP>
ZANT_INLINE bool CompareNumbersBy(NUMBER x, NUMBER y)
{
    if (x.integer && y.integer) {
        const int32_t i = int32_t(x.bits);
        const int32_t j = int32_t(y.bits);
        switch (OP) {
        case OP_Cmpl: return i < j;
        case OP_Cmpg: return i > j;
        case OP_Cmpge: return i >= j;
        case OP_Cmple: return i <= j;
        case OP_Cmpeq: return i == j;
        default: return i != j;
        }
    }
    // A NaN is unordered: only Cmpne answers true.
    const float fx = FloatOf(x);
    const float fy = FloatOf(y);
    switch (OP) {
    case OP_Cmpl: return fx < fy;
    case OP_Cmpg: return fx > fy;
    case OP_Cmpge: return fx >= fy;
    case OP_Cmple: return fx <= fy;
    case OP_Cmpeq: return fx == fy;
    default: return !(fx == fy);
    }
}
ZANT_INLINE void StoreBooleanIn(SCRIPT_VALUE& v, bool answer)
{
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.type = TYPE_BOOLEAN;
    v.a = answer ? 1 : 0;
}

// Where Jf or Jt at `at` goes with that answer of its test.
ZANT_INLINE uint32_t JumpTarget(const uint8_t* code, uint32_t at, bool answer)
{
    const bool take = answer == (code[at] == OP_Jt);
    return take ? uint32_t(int64_t(at + 1) + int16_t(ReadU16(code + at + 1))) : at + 3;
}

// An instance of a script class itself (not of a kind derived from it),
// whose fields the fast paths may read and write in place.
ZANT_INLINE SCRIPTABLE_OBJECT* PlainInstance(const SCRIPT_VALUE& v)
{
    if (v.type != TYPE_OBJECT || !v.GetObject())
        return nullptr;
    NATIVE_OBJECT* object = v.GetObject();
    // The same type information object (the usual case; anything else
    // takes the handlers' way).
    return &typeid(*object) == &typeid(SCRIPTABLE_OBJECT) ? static_cast<SCRIPTABLE_OBJECT*>(object) : nullptr;
}

// GetObjectField of a number or boolean field of a plain instance: its
// copy into `slot`. False, with nothing changed, for any other case (the
// handler's way).
ZANT_INLINE bool CopyPlainField(SCRIPTABLE_OBJECT* instance, uint32_t field, SCRIPT_VALUE& slot)
{
    if (!instance || field >= instance->SCRIPTABLE_OBJECT::GetFieldCount() ||
        !IsNumberOrBoolean(instance->Values()[field]))
        return false;
    const SCRIPT_VALUE& source = instance->Values()[field];
    instance->NATIVE_OBJECT::BeginNativeCall();
    instance->NATIVE_OBJECT::EndNativeCall();
    ClearValue(slot);
    slot.type = source.type;
    if (source.type == TYPE_BOOLEAN) {
        slot.a = uint8_t(source.a);
        slot.b = 0;
    } else {
        slot.a = source.a;
        slot.b = source.b;
    }
    return true;
}

// SetObjectField of a number or boolean `value` (SCRIPT_VALUE::MoveFrom)
// into a field that owns nothing, of a plain instance without an on-change
// function to call. False, with nothing changed, for any other case.
ZANT_INLINE bool MovePlainIntoField(SCRIPTABLE_OBJECT* instance, uint32_t field, SCRIPT_VALUE& value)
{
    if (!instance || field >= instance->SCRIPTABLE_OBJECT::GetFieldCount())
        return false;
    SCRIPT_VALUE& target = instance->Values()[field];
    const SCRIPT_VALUE& onChange = instance->OnChange();
    if (!IsNumberOrBoolean(value) || value.IsReference() || !OwnsNothing(target) ||
        (onChange.type == TYPE_FUNCTION && onChange.GetFunction() && onChange.GetFunction()->parameterCount == 2))
        return false;
    instance->NATIVE_OBJECT::BeginNativeCall();
    ClearValue(target);
    target.type = value.type;
    target.a = value.a;
    target.b = value.b;
    Unset(value);
    instance->NATIVE_OBJECT::EndNativeCall();
    return true;
}

// The rows of "_Add" and "_Get" of "Dictionnary" (row order is part of
// the compiled form: they never move). A row of that table is only found
// for a dictionary.
const NATIVE_ROW* const kDictionaryAdd = HashMapNatives + 0;
const NATIVE_ROW* const kDictionaryGet = HashMapNatives + 2;

}  // namespace

inline __attribute__((always_inline)) const NATIVE_ROW* VM::KnownRow(const uint8_t* operands,
                                                                     const SCRIPT_VALUE& object,
                                                                     uint64_t (&checked)[4],
                                                                     uint64_t (&checkedBound)[4]) const
{
    // (A byte always names an entry of m_nativeRows.)
    const uint32_t table = operands[0];
    const NATIVE_ROWS& known = m_nativeRows[table];
    const uint32_t rowIndex = ReadU16(operands + 1);
    // A table never counted has no rows; a counted one has its descriptor.
    if (rowIndex >= known.count)
        return nullptr;
    uint64_t& word = checked[table >> 6];
    const uint64_t bit = uint64_t(1) << (table & 63);
    if (!(word & bit)) {
        const NATIVE_FUNCTION* descriptor = known.descriptor;
        if (table >= program->natives.size() || program->natives[table] != descriptor ||
            known.rows != descriptor->table || known.name != descriptor->name)
            return nullptr;
        if (descriptor->self) {
            // As counted, and bound: what KnownBoundRow tests, passed.
            checkedBound[table >> 6] |= bit;
            return nullptr;
        }
        word |= bit;
    }
    const NATIVE_ROW& row = known.rows[rowIndex];
    if (!row.function || operands[3] < row.required || object.type != TYPE_OBJECT || !object.GetObject() ||
        &typeid(*object.GetObject()) != known.selfType)
        return nullptr;
    return &row;
}

inline __attribute__((always_inline)) const NATIVE_ROW* VM::KnownBoundRow(const uint8_t* operands,
                                                                          NATIVE_OBJECT*& self,
                                                                          uint64_t (&checked)[4]) const
{
    const uint32_t table = operands[0];
    const NATIVE_ROWS& known = m_nativeRows[table];
    const uint32_t rowIndex = ReadU16(operands + 1);
    if (rowIndex >= known.count)
        return nullptr;
    uint64_t& word = checked[table >> 6];
    const uint64_t bit = uint64_t(1) << (table & 63);
    const NATIVE_FUNCTION* descriptor = known.descriptor;
    if (!(word & bit)) {
        if (table >= program->natives.size() || program->natives[table] != descriptor || !descriptor->self ||
            known.rows != descriptor->table || known.name != descriptor->name)
            return nullptr;
        word |= bit;
    }
    const NATIVE_ROW& row = known.rows[rowIndex];
    if (!row.function || operands[3] < row.required)
        return nullptr;
    self = descriptor->self;
    return &row;
}

void VM::WriteInterruption(uint32_t pc)
{
    std::string text = std::move(m_pendingFailure);
    m_pendingFailure.clear();
    // The callers of the run it stops fail in their turn, and the scripts
    // the frame still calls stop at their first instruction: none of them
    // is told again.
    if (g_interruptTold.exchange(true)) {
        lastFailureRepeated = 1;
        return;
    }
    text += std::string("VM : interrupted by ") + platform::InterruptName() + "\n";
    text += FailurePlace(pc);
    // Every run it stops on this thread, each where it stands: the run that
    // called a native whose script was stopped stands at that call.
    const RUN_RECORD* inner = t_innermostRun;
    for (const RUN_RECORD* outer = inner ? inner->outer : nullptr; outer; inner = outer, outer = outer->outer)
        text += outer->vm->FailurePlace(outer->thread == inner->thread ? inner->entryPc : outer->thread->pc);
    WriteNewFailure(pc, text);
}

bool VM::RunFunction(VM_THREAD* thread, uint32_t entry)
{
    // The innermost run, for the whole of this one (every way out, a
    // thrown failure's report included).
    struct RUNNING {
        VM* const outer = VM::running;
        VM_THREAD* const outerThread = VM::runningThread;
        RUN_RECORD record;
        RUNNING(VM* vm, VM_THREAD* thread) : record{vm, thread, thread->pc, t_innermostRun}
        {
            s_runsBegun.fetch_add(1, std::memory_order_relaxed);
            VM::running = vm;
            VM::runningThread = thread;
            t_innermostRun = &record;
        }
        ~RUNNING()
        {
            VM::running = outer;
            VM::runningThread = outerThread;
            t_innermostRun = record.outer;
        }
    } runningNow(this, thread);
    // A fast path that grows a text or a list may throw as a handler may:
    // the run then fails as its failure path would leave it (pc, floors and
    // running flag back), reported at the last pc written back.
    const uint32_t savedPc = thread->pc;
    const int32_t savedFrameFloor = frameFloor;
    const int32_t savedDepthFloor = depthFloor;
    uint8_t savedRunning = 1;  // as the run read it, under the lock
    std::string reason;
    if (RunNotingThrown([&] { return RunFunctionUnguarded(thread, entry, savedRunning); },
                        [&](std::string text) { reason = std::move(text); }))
        return true;
    if (reason.empty())
        return false;  // failed and reported without a throw
    {
        SCRIPT_LOCKED locked;
        failedPc = thread->pc;
        thread->running = savedRunning;
    }
    if (platform::ScriptsMustStop() && reason == InterruptedCopyText())
        WriteInterruption(failedPc);
    else
        WriteFailure(failedPc, reason);
    thread->pc = savedPc;
    frameFloor = savedFrameFloor;
    depthFloor = savedDepthFloor;
    return false;
}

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
// Dispatch reads the dispatch bytes (fused_code.h) rather than the code:
// the opcode itself, or a fused instruction that runs a whole frequent
// sequence.
//
// Per instruction, as the handlers of the table would be run: the pc
// check, the handler, the stack check, the tracer, the lock slice. The
// lock is let go after a slice of kTransfersPerSlice jumps, calls, returns
// and instructions run by their handlers. The tracer and the step limit
// are tested on the slow way (`epilogue`); while either is active every
// instruction runs there through its handler, one at a time. They can
// only become active inside a handler of the table or while the lock is
// let go, each followed by the slow way.
#if defined(__GNUC__) && !defined(__clang__)
// Global common-subexpression elimination spreads the dispatch of a
// threaded loop over shared blocks and spills its registers (GCC's own
// advice for computed gotos).
__attribute__((optimize("no-gcse")))
#endif
bool VM::RunFunctionUnguarded(VM_THREAD* thread, uint32_t entry, uint8_t& savedRunning)
{
    VM_THREAD& t = *thread;
    const uint32_t savedPc = t.pc;
    const int32_t savedFrameFloor = frameFloor;
    const int32_t savedDepthFloor = depthFloor;
    const VM_HANDLER* handlers = Handlers().handlers;

    SCRIPT_LOCK::Enter();
    // The running flag is read and written with the script lock held: a
    // stop asked from another thread is never lost.
    savedRunning = t.running;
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
    auto fail = [&](const char* text, const std::string& words = std::string()) {
        slice.Hold();
        failedPc = t.pc;
        t.running = savedRunning;
        slice.Release();
        // The text is the whole report: the call stack belongs to the
        // program's dump, which its on-error mode decides on.
        if (text)
            WriteFailure(failedPc, text, words);
        else
            WriteInterruption(failedPc);
        t.pc = savedPc;
        frameFloor = savedFrameFloor;
        depthFloor = savedDepthFloor;
        return false;
    };
    if (!pushed)
        return fail(kVMErrorTexts[VM_ERROR_STACK]);

    t.pc = entry;
    slice.Hold();
    t.running = 1;

    // The entry of every dispatch byte, made from the list of dispatch codes
    // (dispatch_codes.inc); a byte past the last code is no instruction.
    static const void* const kTargets[] = {
#define ZANT_OPCODE(opcode, entry) &&entry,
#define ZANT_FUSED(name, entry) &&entry,
#include "runtime/script/vm/dispatch_codes.inc"
        &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
    };
    static_assert(sizeof kTargets / sizeof kTargets[0] == 256,
                  "an entry for every byte: one bad_opcode fewer for each fused instruction added");

    constexpr uint32_t kSlice = LOCK_SLICE::kTransfersPerSlice;
    // sp is good after an instruction when stackFloor <= sp < kStackSize.
    const uint32_t stackRoom = uint32_t(VM_THREAD::kStackSize - stackFloor);
    // What this run may not close or pop (nested runs restore them).
    const int32_t ownFrameFloor = frameFloor;
    const int32_t ownDepthFloor = depthFloor;
    // Few variables live across the loop, so that they all stay in
    // registers: the code size, the globals and the opcode are read where
    // they are needed.
    SCRIPT_VALUE (&values)[VM_THREAD::kStackSize + VM_THREAD::kStackGuard] = t.values;
    uint32_t pc = t.pc;
    int32_t sp = t.sp;
    // FastBase of the innermost frame's base (VM_THREAD::GetFrameBase),
    // kept as the frames change: every local's access reads it.
    uint32_t base = FastBase(t.GetFrameBase());
    uint32_t ticks = 0;  // transfers of this slice, counted on the slow way
    uint32_t budgetSet = 1;
    uint32_t budget = 1;  // transfers left before the slow way
    uint8_t failedOpcode = 0;
    uint32_t callAt = 0;  // where the native call under way starts
    const NATIVE_ROW* callRow = nullptr;  // and its row, once known
    // Function timings take the last counter value read when only
    // straight-line fast paths ran since it (no handler, no wait, no jump
    // back: a bounded stretch of a function's code), a read costing about
    // as much as a call: a call starts at it; a return ends at it when it
    // was read within the call that returns (at the return of a call it
    // made, readDepth the depth that return came back to), and otherwise
    // reads the counter. So no timing includes time from before its call,
    // and each end is late or early by at most one such stretch.
    // counterFresh: there is such a value.
    int64_t counterRead = 0;
    bool counterFresh = false;
    int32_t readDepth = -1;
    // KnownRow's `checked`: the tables whose descriptor it found unchanged
    // since this run last ran anything but its fast paths (cleared by
    // ZANT_LOAD and after a native's function).
    uint64_t checkedTables[4] = {0, 0, 0, 0};
    // KnownBoundRow's, cleared with them.
    uint64_t checkedBoundTables[4] = {0, 0, 0, 0};
    // What KnownRow answered at the call sites since then (forgotten with
    // them).
    KNOWN_SITES knownSites;
    // The argument a fused native call worked out: handed to a row's fast
    // way (which reads it during the call only), and pushed from here when
    // the call goes another way.
    PLAIN_VALUE workedArgument;
    // The dispatch bytes (fused_code.h) and the code; a handler may make
    // them again (a lambda compiled), so they are read again with pc and sp.
    // (Kept in locals: the member would be read again after every byte
    // stored into a value.)
    const uint8_t* dispatch = dispatchCodes.data();
    const uint8_t* code = this->code;

#define ZANT_PROFILE_CALL(function)                                                                 \
    do {                                                                                            \
        if (!counterFresh) {                                                                        \
            counterRead = PROFILER::Now();                                                          \
            counterFresh = true;                                                                    \
            readDepth = -1;                                                                         \
        }                                                                                           \
        (function)->profiler.StartAt(counterRead);                                                  \
    } while (0)
// Before the function stack is popped.
#define ZANT_PROFILE_RETURN()                                                                       \
    do {                                                                                            \
        if (FUNCTION* function = t.functions[t.depth - 1].GetFunction()) {                          \
            if (!counterFresh || readDepth != t.depth) {                                            \
                counterRead = PROFILER::Now();                                                      \
                counterFresh = true;                                                                \
            }                                                                                       \
            readDepth = t.depth - 1;                                                                \
            function->profiler.StopAt(counterRead);                                                 \
        } else {                                                                                    \
            counterFresh = false;                                                                   \
        }                                                                                           \
    } while (0)
#define ZANT_PROFILE_JUMPED_BACK() (counterFresh = false)
#define ZANT_SYNC() (t.pc = pc, t.sp = sp)
// (Whatever ran since may have changed the program's natives or a
// descriptor: KnownRow tests every table's descriptor again.)
#define ZANT_LOAD()                                                                                       \
    (pc = t.pc, sp = t.sp, base = FastBase(t.GetFrameBase()), dispatch = dispatchCodes.data(), code = this->code, \
     ZANT_UNCHECK_TABLES())
#define ZANT_UNCHECK_TABLES()                                                                             \
    (checkedTables[0] = checkedTables[1] = checkedTables[2] = checkedTables[3] = 0,                            \
     checkedBoundTables[0] = checkedBoundTables[1] = checkedBoundTables[2] = checkedBoundTables[3] = 0,        \
     knownSites.Forget())
// KnownRow of the CallNative at `at` on `object`, through the sites known
// (a GNU statement expression, as the labels are GNU's too); `known` is the
// sites' answer.
#define ZANT_KNOWN_ROW(at, object) ZANT_KNOWN_ROW_FROM(knownSites.Find((at), (object)), at, object)
#define ZANT_KNOWN_ROW_FROM(known, at, object)                                                            \
    ({                                                                                                    \
        const uint32_t siteAt = (at);                                                                     \
        const SCRIPT_VALUE& siteObject = (object);                                                        \
        const NATIVE_ROW* found = (known);                                                                \
        if (!found) {                                                                                     \
            found = KnownRow(code + siteAt + 1, siteObject, checkedTables, checkedBoundTables);           \
            if (found)                                                                                    \
                knownSites.Remember(siteAt, siteObject, found);                                           \
        }                                                                                                 \
        found;                                                                                            \
    })
// The end of a fast path: the stack check that the instruction's change
// of sp calls for (sp was good before it), then straight on to the next
// instruction. Only a jump, a call or a return spends the budget of the
// slice (and goes the slow way when it is spent): straight-line code
// between two of them is bounded by the code size, and every loop and
// every recursion passes through one. Falling through to the next
// instruction needs no test of pc (the dispatch bytes past the end of the
// code say so); a jump does.
#define ZANT_DISPATCH() goto* kTargets[dispatch[pc++]]
#define ZANT_DISPATCH_JUMPED()                                                                      \
    do {                                                                                            \
        if (__builtin_expect(--budget == 0, 0))                                                     \
            goto epilogue;                                                                          \
        if (__builtin_expect(pc >= codeSize, 0))                                                    \
            goto pc_error;                                                                          \
        goto* kTargets[dispatch[pc++]];                                                            \
    } while (0)
// The end of a jump from the instruction at `from`: only a jump that does
// not go forward spends the budget (forward jumps and falling through move
// pc on, so code without backward jumps, calls and returns is bounded by
// the code size).
#define ZANT_DISPATCH_JUMPED_FROM(from)                                                             \
    do {                                                                                            \
        if (pc <= (from)) {                                                                         \
            ZANT_PROFILE_JUMPED_BACK();                                                             \
            if (__builtin_expect(--budget == 0, 0))                                                 \
                goto epilogue;                                                                      \
        }                                                                                           \
        if (__builtin_expect(pc >= codeSize, 0))                                                    \
            goto pc_error;                                                                          \
        goto* kTargets[dispatch[pc++]];                                                            \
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
#define ZANT_NEXT_JUMPED_PUSHED()                                                                   \
    do {                                                                                            \
        if (__builtin_expect(sp >= VM_THREAD::kStackSize, 0))                                       \
            goto stack_error;                                                                       \
        ZANT_DISPATCH_JUMPED();                                                                     \
    } while (0)
#define ZANT_NEXT_JUMPED_POPPED()                                                                   \
    do {                                                                                            \
        if (__builtin_expect(sp < stackFloor, 0))                                                   \
            goto stack_error;                                                                       \
        ZANT_DISPATCH_JUMPED();                                                                     \
    } while (0)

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

    // The slow way between two instructions: counting the transfers run
    // since the budget was set, the tracer, the end of a slice, the end of
    // the run, the step limit.
epilogue:
    counterFresh = false;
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
        // The window's close request and Esc are looked for here too, so
        // that a script that never ends leaves them an interrupt.
        platform::PollInterrupt();
        SCRIPT_LOCK::Enter();
        ZANT_LOAD();
    }
    // An interrupt of the program stops every script that runs when it
    // comes, the callers of a stopped one too (the main loop then ends the
    // game and its end functions run).
    if (__builtin_expect(platform::ScriptsMustStop(), 0)) {
        ZANT_SYNC();
        ++t.pc;  // the report names the instruction that would have run next
        return fail(nullptr);  // the interrupt's report
    }
    if (!t.running)
        goto finished;
    if (sliceLimit != 0 && --sliceLimit == 0) {
        sliceLimit = 1;  // stays exhausted
        ZANT_SYNC();
        return fail("VM : step limit\n");
    }
    {
        // With the tracer or a step limit, every instruction comes this
        // way and runs through its handler (whose effect is that of its
        // fast path), then comes back; otherwise only the transfer that
        // ends the slice.
        const bool stepping = stepLimit != 0 || (tracerEnabled && tracer.type == TYPE_FUNCTION);
        budgetSet = stepping ? 1 : kSlice - ticks;
        budget = budgetSet;
        if (pc >= codeSize)
            goto pc_error;
        if (stepLimit != 0 && --stepLimit == 0) {
            stepLimit = 1;  // stays exhausted
            ZANT_SYNC();
            return fail("VM : step limit\n");
        }
        if (stepping) {
            if (code[pc++] >= kOpcodeCount)
                goto bad_opcode;
            goto generic;
        }
    }
    goto* kTargets[dispatch[pc++]];

generic:
    // pc is just past the opcode: no fast path has moved it.
    counterFresh = false;
    ZANT_SYNC();
    failedOpcode = code[pc - 1];  // the handler may move the code (a lambda compiled)
    if (!RunHandlerGuarded(handlers[failedOpcode], *this, t)) {
        ZANT_LOAD();
        goto handler_failed;
    }
    ZANT_LOAD();
    if (t.frameCount >= VM_THREAD::kFrameCount || uint32_t(sp - stackFloor) >= stackRoom)
        goto stack_error;
    --budget;
    goto epilogue;

    // After a native call: the stack check, then the slow way when the
    // slice is spent, as after any handler, or when the native changed
    // what it looks at (the thread stopped, a tracer or a step limit set by
    // script code the native ran).
#define ZANT_AFTER_NATIVE_CALL()                                                                    \
    do {                                                                                            \
        if (t.frameCount >= VM_THREAD::kFrameCount || uint32_t(sp - stackFloor) >= stackRoom)       \
            goto stack_error;                                                                       \
        if (--budget == 0 || !t.running || stepLimit != 0 || sliceLimit != 0 ||                     \
            (tracerEnabled && tracer.type == TYPE_FUNCTION) || platform::ScriptsMustStop())        \
            goto epilogue;                                                                          \
    } while (0)

    // The end of a call that left the thread as it found it (a plain row, a
    // fast way): only the slice, whose budget the call spends, and the
    // slice limit can call for the slow way.
#define ZANT_PLAIN_CALL_OVER()                                                                      \
    do {                                                                                            \
        if (--budget == 0 || sliceLimit != 0)                                                       \
            goto epilogue;                                                                          \
        goto native_call_over;                                                                      \
    } while (0)

    // A native call on an object on the stack, through what the last call
    // through its native table found (NativeRow's counted rows, SelfFits's
    // type) while that still holds: exactly what the handler does once it
    // has looked them up, or the row's fast way when it answers. A bound
    // native goes to call_bound_native; anything else (a first call, a row
    // or object the handler refuses) to the handler.
fused_CallNativeResultPop:
fused_CallNativeResultAddSet:
op_CallNative: {
    callAt = pc - 1;
    const int32_t count = code[pc + 3];
    if (sp < count + 1)
        goto call_native;
    callRow = ZANT_KNOWN_ROW(callAt, values[sp - count - 1]);
    if (!callRow)
        goto call_bound_native;
    const NATIVE_ROW& row = *callRow;
    counterFresh = false;
    pc += 4;
    if (row.fast && count <= 2) {
        // The row's fast way, with the stacked arguments (no on-change
        // function may be due), then the values popped as the call pops them.
        NATIVE_OBJECT* self = values[sp - count - 1].GetObject();
        const SCRIPT_VALUE* arguments = values + (sp - count);
        if (!OnChangeDue(*this, *self) &&
            row.fast(self, count > 0 ? arguments : nullptr, count > 1 ? arguments + 1 : nullptr, t.result)) {
            PopStackedCall(values, sp, count);
            if (uint32_t(sp - stackFloor) >= stackRoom)
                goto stack_error;
            ZANT_PLAIN_CALL_OVER();
        }
    }
    goto native_call_usual;
}
call_bound_native: {
    // A native call of a table bound to an object (no object stacked),
    // through what the last call through that table found while that still
    // holds: what the handler does once it has looked the row up. Anything
    // else goes to the handler.
    NATIVE_OBJECT* self = nullptr;
    const NATIVE_ROW* row = KnownBoundRow(code + callAt + 1, self, checkedBoundTables);
    const int32_t count = code[callAt + 4];
    if (!row || sp < count)
        goto call_native;
    counterFresh = false;
    pc = callAt + 5;
    ZANT_SYNC();
    failedOpcode = OP_CallNative;
    const bool plain = (row->flags & NATIVE_ROW_PLAIN) != 0;
    const CALL_ENDING how = CallNativeOn(*this, t, *row, self, count, count, callAt);
    if (how == CALL_FAILED) {
        ZANT_LOAD();
        goto handler_failed;
    }
    if (plain && how == CALL_ANSWERED) {
        // As after a plain call on a stacked object, less the arguments.
        ZANT_UNCHECK_TABLES();
        sp -= count;
        if (uint32_t(sp - stackFloor) >= stackRoom)
            goto stack_error;
        ZANT_PLAIN_CALL_OVER();
    }
    ZANT_LOAD();
    ZANT_AFTER_NATIVE_CALL();
    if (pc != callAt + 5)
        ZANT_DISPATCH();
    goto native_call_over;
}
native_call_usual: {
    // The call at callAt of callRow, pc past it, the usual way.
    const NATIVE_ROW& row = *callRow;
    const int32_t count = code[callAt + 4];
    ZANT_SYNC();
    failedOpcode = OP_CallNative;
    const bool plain = (row.flags & NATIVE_ROW_PLAIN) != 0;
    const CALL_ENDING how = InvokeStackedNative(*this, t, row, count, callAt);
    if (how == CALL_FAILED) {
        ZANT_LOAD();
        goto handler_failed;
    }
    if (plain && how == CALL_ANSWERED) {
        // The thread is as the call found it, less the values popped (the
        // native's function ran: KnownRow tests the descriptors again).
        ZANT_UNCHECK_TABLES();
        sp -= count + 1;
        if (uint32_t(sp - stackFloor) >= stackRoom)
            goto stack_error;
        ZANT_PLAIN_CALL_OVER();
    } else {
        ZANT_LOAD();
        ZANT_AFTER_NATIVE_CALL();
        // The call is over (not to run again)?
        if (pc != callAt + 5)
            ZANT_DISPATCH();
    }
    goto native_call_over;
}
native_call_over: {
    // A call at callAt is over, its values popped, pc past it: what follows
    // the call in its fused form, when it takes the fast paths of its
    // instructions.
    if (dispatch[callAt] == FUSED_CallNativeResultPop) {
        ++pc;
        goto fused_PushResultPop;
    }
    if (dispatch[callAt] == FUSED_CallNativeResultAddSet) {
        // PushResult of a number as op_PushResult pushes it, then Add and
        // SetLocal as fused_OperateSet_Add runs them: the result added to
        // the number below and stored into a local beneath both.
        SCRIPT_VALUE& r = t.result;
        const uint32_t index = base + code[pc + 3];
        if (sp < 1 || sp + 1 >= VM_THREAD::kStackSize || sp - 1 < stackFloor || r.type != TYPE_NUMERIC ||
            values[sp - 1].type != TYPE_NUMERIC || index >= uint32_t(sp - 1) || !OwnsNothing(values[index]))
            ZANT_DISPATCH();
        NUMBER sum;
        Calculate<FUSED_ADD>(NumberOf(values[sp - 1]), NumberOf(r), sum);
        Unset(r);
        StoreNumberIn(values[index], sum);
        Unset(values[--sp]);
        pc += 4;
        ZANT_DISPATCH();
    }
    ZANT_DISPATCH();
}
fused_PushLocalCallNative: {
    // The number or boolean in a local pushed as op_PushLocal pushes it,
    // then the native call after it.
    const uint32_t index = base + code[pc];
    if (sp + 3 >= VM_THREAD::kStackSize || !IsNumberOrBoolean(values[index]))
        goto fused_plain;
    CopyPlainInto(values[sp], values[index]);
    ++sp;
    pc += 2;  // past the PushRefLocal opcode
    goto* kTargets[dispatch[pc - 1]];
}
    // The object in a local pushed as op_PushRefLocal pushes an object;
    // with an argument from a local, then a number or boolean pushed as
    // op_PushRefLocal or op_PushLocal pushes it, or by op_PushRefLocal a
    // reference to a text or a list; with an argument worked out, then a
    // number in a local pushed, a constant pushed and the two worked out
    // as fused_PushOperate does; then straight into op_CallNative. Only
    // locals below the top, so that no push reads what an earlier one
    // pushed. (`next`: where the CallNative, or the worked-out argument,
    // starts.)
    //
    // With `plusLocal`, the PushLocal s of a number before the call, and
    // PushResult; Add; SetLocal t after it: when the row's fast way answers
    // a number, t = s plus it as fused_CallNativeResultAddSet stores it,
    // without s ever pushed (the fast way reads no stack); any other way
    // pushes s first, as op_PushLocal does, and goes on as without it.
    //
    // A local at or above sp is unset (VM_THREAD), so the type tests of the
    // locals read decline it as the one-by-one run would push it: no read
    // needs a test of sp of its own.
#define ZANT_LOCAL_CALL_NATIVE(label, withArgument, withOperand, plusLocal)                                        \
    label : {                                                                                                      \
    /* Where the PushRefLocal and the CallNative start, from pc - 1. The ways */                                   \
    /* after the fast way's call read what they need again from the code and */                                    \
    /* workedArgument, so that only pc has to outlive the call. */                                                 \
    constexpr uint32_t kHead = plusLocal ? 2 : 0;                                                                  \
    constexpr uint32_t kNext = kHead + (withArgument ? 4 : 2) + (withOperand ? 8 : 0);                             \
    const uint32_t plusIndex = base + code[pc];                                                                    \
    if (plusLocal && values[plusIndex].type != TYPE_NUMERIC)                                                       \
        goto fused_plain;                                                                                          \
    {                                                                                                              \
    /* (Operands read through pointers: a 32-bit position plus an offset */                                        \
    /* may wrap, which costs each read an addition of its own.) */                                                 \
    const uint8_t* const head = code + (pc - 1 + kHead);                                                           \
    const uint32_t objectIndex = base + head[1];                                                                   \
    if (sp + (plusLocal ? 4 : 3) >= VM_THREAD::kStackSize || values[objectIndex].type != TYPE_OBJECT)              \
        goto label##_plain;                                                                                        \
    /* (Nothing below changes the local before the call.) */                                                       \
    NATIVE_OBJECT* const self = values[objectIndex].GetObject();                                                   \
    const SCRIPT_VALUE* argument = nullptr;                                                                        \
    bool plainArgument = true; /* no argument, or a number or boolean */                                           \
    if (withArgument) {                                                                                            \
        argument = &values[base + head[3]];                                                                        \
        plainArgument = IsNumberOrBoolean(*argument);                                                              \
        const bool byReference = head[2] == OP_PushRefLocal;                                                       \
        if (!plainArgument &&                                                                                      \
            !(byReference && (argument->type == TYPE_STRING || argument->type == TYPE_LIST) && argument->a != 0))  \
            goto label##_plain;                                                                                    \
    }                                                                                                              \
    if (withOperand) {                                                                                             \
        const uint8_t* const operand = head + (withArgument ? 4 : 2);                                              \
        const uint32_t index = base + operand[1];                                                                  \
        if (values[index].type != TYPE_NUMERIC)                                                                    \
            goto label##_plain;                                                                                    \
        const NUMBER x = NumberOf(values[index]);                                                                  \
        const NUMBER y{operand[2] == OP_PushInteger, ReadU32(operand + 3)};                                        \
        const uint8_t operation = operand[7];                                                                      \
        NUMBER worked;                                                                                             \
        if (!CalculateBy(operation, x, y, worked))                                                                 \
            goto label##_plain;                                                                                    \
        if (ClearsResult(ArithmeticOfOpcode(operation)))                                                           \
            ClearResult(t.result);                                                                                 \
        StoreNumberIn(workedArgument.value, worked);                                                               \
    }                                                                                                              \
    /* A row with a fast way takes the arguments where they lie (the call's */                                     \
    /* count is the arguments pushed: fused_code.cpp made sure of it). */                                          \
    callRow = nullptr;                                                                                             \
    if (plainArgument) {                                                                                           \
        const uint32_t next = pc - 1 + kNext;                                                                      \
        const NATIVE_ROW* row =                                                                                    \
            ZANT_KNOWN_ROW_FROM(knownSites.FindObject(next, self), next, values[objectIndex]);                     \
        NATIVE_OBJECT* fastSelf = row && row->fast ? self : nullptr;                                               \
        if (fastSelf && !OnChangeDue(*this, *fastSelf)) {                                                          \
            const SCRIPT_VALUE* first = argument;                                                                  \
            const SCRIPT_VALUE* second = nullptr;                                                                  \
            if (withOperand)                                                                                       \
                (withArgument ? second : first) = &workedArgument.value;                                           \
            if (plusLocal && row == kDictionaryGet) {                                                              \
                /* "set t s + d._Get k" in line: the number copy of an integer */                                  \
                /* key's slot added as the way below adds the fast way's answer, */                                \
                /* t.result left as that way leaves it; any other case goes on. */                                 \
                const uint32_t called = pc - 1 + kNext;                                                            \
                const uint32_t target = base + code[called + 8];                                                   \
                NUMBER copy;                                                                                       \
                if (budget > 1 && sliceLimit == 0 && t.result.type != TYPE_STRING && t.result.type != TYPE_LIST && \
                    target < uint32_t(sp) && OwnsNothing(values[target]) &&                                        \
                    static_cast<HASHMAP*>(fastSelf)->ReadNumberCopy(*first, copy.integer, copy.bits)) {            \
                    counterFresh = false;                                                                          \
                    callAt = called;                                                                               \
                    --budget;                                                                                      \
                    NUMBER sum;                                                                                    \
                    Calculate<FUSED_ADD>(NumberOf(values[plusIndex]), copy, sum);                                  \
                    Unset(t.result); /* owns no text or list: Clear, then Unset */                                 \
                    StoreNumberIn(values[target], sum);                                                            \
                    pc = called + 9;                                                                               \
                    ZANT_DISPATCH();                                                                               \
                }                                                                                                  \
            }                                                                                                      \
            /* "d._Add k x" with x worked out, in line: FastAdd's own way for a */                                 \
            /* key that is no text (the same answer, the same work). */                                            \
            const bool inLineAdd = withArgument && withOperand && !plusLocal && row == kDictionaryAdd &&           \
                                   first->type != TYPE_STRING;                                                     \
            if (inLineAdd ? static_cast<HASHMAP*>(fastSelf)->AppendWholeInRoomInLine(*first, *second)              \
                          : row->fast(fastSelf, first, second, t.result)) {                                        \
                counterFresh = false;                                                                              \
                const uint32_t called = pc - 1 + kNext;                                                            \
                callAt = called;                                                                                   \
                pc = called + 5;                                                                                   \
                if (plusLocal) {                                                                                   \
                    SCRIPT_VALUE& r = t.result;                                                                    \
                    const uint32_t target = base + code[called + 8];                                               \
                    if (budget > 1 && sliceLimit == 0 && r.type == TYPE_NUMERIC && target < uint32_t(sp) &&        \
                        OwnsNothing(values[target])) {                                                             \
                        --budget;                                                                                  \
                        NUMBER sum;                                                                                \
                        Calculate<FUSED_ADD>(NumberOf(values[plusIndex]), NumberOf(r), sum);                       \
                        Unset(r);                                                                                  \
                        StoreNumberIn(values[target], sum);                                                        \
                        pc = called + 9;                                                                           \
                        ZANT_DISPATCH();                                                                           \
                    } else {                                                                                       \
                        CopyPlainInto(values[sp], values[plusIndex]);                                              \
                        ++sp;                                                                                      \
                    }                                                                                              \
                } else if (dispatch[called] == FUSED_CallNativeResultPop && budget > 1 && sliceLimit == 0 &&       \
                           ResultDroppable(t.result, sp)) {                                                        \
                    /* The answer dropped (PushResult; Pop 1) as fused_PushResultPop drops it. */                  \
                    --budget;                                                                                      \
                    Unset(t.result);                                                                               \
                    pc = called + 8;                                                                               \
                    ZANT_DISPATCH();                                                                               \
                }                                                                                                  \
                ZANT_PLAIN_CALL_OVER();                                                                            \
            }                                                                                                      \
            callRow = row;                                                                                         \
        }                                                                                                          \
    }                                                                                                              \
    }                                                                                                              \
    {                                                                                                              \
    /* The values pushed as the instructions push them, then the call: the */                                      \
    /* usual way when the fast way declined it (callRow its row), without */                                       \
    /* offering the fast way again, or else as op_CallNative makes it. */                                          \
    const uint8_t* const head = code + (pc - 1 + kHead);                                                           \
    if (plusLocal) {                                                                                               \
        CopyPlainInto(values[sp], values[plusIndex]);                                                              \
        ++sp;                                                                                                      \
    }                                                                                                              \
    SCRIPT_VALUE& objectSlot = values[sp];                                                                         \
    objectSlot.flags &= uint8_t(~SCRIPT_VALUE::kReference);                                                        \
    objectSlot.SetObject(values[base + head[1]].GetObject());                                                      \
    ++sp;                                                                                                          \
    if (withArgument) {                                                                                            \
        const SCRIPT_VALUE& argument = values[base + head[3]];                                                     \
        SCRIPT_VALUE& slot = values[sp];                                                                           \
        if (head[2] == OP_PushRefLocal)                                                                            \
            ClearValue(slot);                                                                                      \
        if (IsNumberOrBoolean(argument)) {                                                                         \
            CopyPlainInto(slot, argument);                                                                         \
        } else {                                                                                                   \
            slot.flags |= SCRIPT_VALUE::kReference;                                                                \
            slot.type = argument.type;                                                                             \
            slot.a = argument.a;                                                                                   \
            t.NoteReference(sp);                                                                                   \
        }                                                                                                          \
        ++sp;                                                                                                      \
    }                                                                                                              \
    if (withOperand) {                                                                                             \
        ClearValue(values[sp]);                                                                                    \
        StoreNumberIn(values[sp], NumberOf(workedArgument.value));                                                 \
        ++sp;                                                                                                      \
    }                                                                                                              \
    const uint32_t next = pc - 1 + kNext;                                                                          \
    if (callRow) {                                                                                                 \
        counterFresh = false;                                                                                      \
        callAt = next;                                                                                             \
        pc = next + 5;                                                                                             \
        goto native_call_usual;                                                                                    \
    }                                                                                                              \
    pc = next + 1;                                                                                                 \
    goto op_CallNative;                                                                                            \
    }                                                                                                              \
    /* The sequence not taken whole: with plusLocal, s pushed as op_PushLocal */                                   \
    /* pushes it, then the call's first instruction run by itself. */                                              \
    label##_plain:                                                                                                 \
    if (plusLocal && sp + 1 < VM_THREAD::kStackSize) {                                                             \
        CopyPlainInto(values[sp], values[plusIndex]);                                                              \
        ++sp;                                                                                                      \
        pc += 2;                                                                                                   \
        goto* kTargets[code[pc - 1]];                                                                              \
    }                                                                                                              \
    goto fused_plain;                                                                                              \
    }
    ZANT_LOCAL_CALL_NATIVE(fused_LocalCallNative, false, false, false)
    ZANT_LOCAL_CALL_NATIVE(fused_LocalLocalCallNative, true, false, false)
    ZANT_LOCAL_CALL_NATIVE(fused_LocalOperandCallNative, false, true, false)
    ZANT_LOCAL_CALL_NATIVE(fused_LocalLocalOperandCallNative, true, true, false)
    ZANT_LOCAL_CALL_NATIVE(fused_PlusLocalCallNative, false, false, true)
    ZANT_LOCAL_CALL_NATIVE(fused_PlusLocalLocalCallNative, true, false, true)
    ZANT_LOCAL_CALL_NATIVE(fused_PlusLocalOperandCallNative, false, true, true)
    ZANT_LOCAL_CALL_NATIVE(fused_PlusLocalLocalOperandCallNative, true, true, true)
#undef ZANT_LOCAL_CALL_NATIVE
    // A native call through its handler, called without the table.
call_native:
    counterFresh = false;
    ZANT_SYNC();
    failedOpcode = OP_CallNative;
    if (!RunCallNative(*this, t)) {
        ZANT_LOAD();
        goto handler_failed;
    }
    ZANT_LOAD();
    ZANT_AFTER_NATIVE_CALL();
    ZANT_DISPATCH();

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
    const uint32_t index = base + code[pc];
    if (sp >= VM_THREAD::kStackSize || !IsNumberOrBoolean(values[index]))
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
    const uint32_t index = base + code[pc];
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
        const uint32_t index = base + code[pc];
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
            ClearValue(slot);
        CopyPlainInto(slot, *source);
    } else if ((code[pc - 1] == OP_PushRefLocal || code[pc - 1] == OP_PushRefGlobal) &&
               (source->type == TYPE_STRING || source->type == TYPE_LIST) && source->a != 0) {
        ClearValue(slot);
        slot.flags |= SCRIPT_VALUE::kReference;
        slot.type = source->type;
        slot.a = source->a;
        t.NoteReference(sp);
    } else if (source->type == TYPE_OBJECT) {
        // What the handlers do with an object: the reference forms as a
        // reference, the others as a copy (an object is never owned).
        // (SCRIPT_VALUE::AssignReference into the unset slot, in line.)
        if (code[pc - 1] == OP_PushRefLocal || code[pc - 1] == OP_PushRefGlobal) {
            slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
            slot.SetObject(source->GetObject());
        } else {
            slot.Assign(*source);
        }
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
    ClearValue(values[sp]);
    values[sp].b = 0;
    values[sp].type = TYPE_NIL;
    ++sp;
    ZANT_NEXT_PUSHED();
op_Pop: {
    const int32_t n = code[pc];
    if (n > sp)
        goto generic;
    for (int32_t i = 0; i < n; ++i)
        ClearValue(values[--sp]);
    pc += 1;
    ZANT_NEXT_POPPED();
}
op_PushResult: {
    SCRIPT_VALUE& r = t.result;
    if (sp >= VM_THREAD::kStackSize || !(IsNumberOrBoolean(r) || r.type == TYPE_NONE))
        goto generic;
    SCRIPT_VALUE& slot = values[sp];
    ClearValue(slot);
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
    ClearValue(r);
    r.type = v.type;
    r.a = v.a;
    r.b = v.b;
    Unset(v);
    --sp;
    ZANT_NEXT_POPPED();
}

op_ListAddLast:
op_LocalListAddLast: {
    // A number or boolean (not by reference) moved onto the end of a list
    // on the stack below it or in a local, where the list has room.
    if (sp < 2)
        goto generic;
    const bool local = code[pc - 1] == OP_LocalListAddLast;
    const uint32_t index = local ? base + code[pc] : uint32_t(sp - 2);
    SCRIPT_VALUE& v = values[sp - 1];
    if (index >= uint32_t(sp - 1) || !IsNumberOrBoolean(v) || v.IsReference())
        goto generic;
    SCRIPT_VALUE& c = values[index];
    if (c.type != TYPE_LIST || c.a == 0)
        goto generic;
    LIST& list = *c.GetList();
    if (list.Count() >= list.GetCapacity())
        goto generic;
    list.At(list.AddSlot()).MoveFrom(v);
    --sp;
    pc += local ? 1 : 0;
    ZANT_NEXT_POPPED();
}
op_IterateLocal:
op_IterateGlobal: {
    // One foreach step over a list whose items are numbers or booleans.
    SCRIPT_VALUE* variable = nullptr;
    uint32_t operandSize;
    if (code[pc - 1] == OP_IterateLocal) {
        const uint32_t index = base + code[pc];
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

    // ---- fields of instances of script classes

op_GetObjectField: {
    // A number or boolean field of an instance, copied over the instance.
    const uint32_t field = ReadU16(code + pc);
    if (sp < 1 || !CopyPlainField(PlainInstance(values[sp - 1]), field, values[sp - 1]))
        goto generic;
    pc += 2;
    ZANT_NEXT_SAME();
}
op_SetObjectField: {
    // A number or boolean moved into a field that owns nothing, of an
    // instance without an on-change function to call; the value and the
    // instance popped.
    const uint32_t field = ReadU16(code + pc);
    if (sp < 2 || !MovePlainIntoField(PlainInstance(values[sp - 1]), field, values[sp - 2]))
        goto generic;
    ClearValue(values[--sp]);
    ClearValue(values[--sp]);
    pc += 2;
    ZANT_NEXT_POPPED();
}

    // ---- arithmetic and comparisons

    // Add, Sub, Mul, Div and Mod of two numbers, by their rules
    // (vm_numbers.h, as Calculate); Mod of two integers only, and a division
    // by zero, go the long way, which reports it.
#define ZANT_ARITHMETIC(name, operation)                                                            \
    name : {                                                                                        \
        if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC || values[sp - 1].type != TYPE_NUMERIC)   \
            goto generic;                                                                           \
        SCRIPT_VALUE& x = values[sp - 2];                                                           \
        SCRIPT_VALUE& y = values[sp - 1];                                                           \
        NUMBER r;                                                                                   \
        if (!Calculate<operation>(NumberOf(x), NumberOf(y), r))                                     \
            goto generic;                                                                           \
        if (ClearsResult(operation))                                                                \
            ClearResult(t.result);                                                                  \
        Unset(y);                                                                                   \
        StoreNumberIn(x, r);                                                                        \
        --sp;                                                                                       \
        ZANT_NEXT_POPPED();                                                                         \
    }
    ZANT_ARITHMETIC(op_Add, FUSED_ADD)
    ZANT_ARITHMETIC(op_Sub, FUSED_SUB)
    ZANT_ARITHMETIC(op_Mul, FUSED_MUL)
    ZANT_ARITHMETIC(op_Div, FUSED_DIV)
    ZANT_ARITHMETIC(op_Mod, FUSED_MOD)
#undef ZANT_ARITHMETIC
op_Inc:
op_Dec: {
    // An Add of 1 or -1 (vm_numbers.h).
    if (sp < 1 || values[sp - 1].type != TYPE_NUMERIC)
        goto generic;
    SCRIPT_VALUE& x = values[sp - 1];
    StoreNumberIn(x, AddNumbers(NumberOf(x), IntegerNumber(code[pc - 1] == OP_Inc ? 1 : -1)));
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
    ClearResult(t.result);
    SCRIPT_VALUE& x = values[sp - 2];
    SCRIPT_VALUE& y = values[sp - 1];
    const bool answer = CompareNumbers(code[pc - 1], NumberOf(x), NumberOf(y));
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
    const uint32_t at = pc - 1;
    const bool take = (uint8_t(values[sp - 1].a) != 0) == (code[at] == OP_Jt);
    Unset(values[sp - 1]);
    --sp;
    pc = take ? uint32_t(int64_t(pc) + int16_t(ReadU16(code + pc))) : pc + 2;
    if (__builtin_expect(sp < stackFloor, 0))
        goto stack_error;
    ZANT_DISPATCH_JUMPED_FROM(at);
}
op_Jump: {
    const uint32_t at = pc - 1;
    pc = uint32_t(int64_t(pc) + int16_t(ReadU16(code + pc)));
    ZANT_DISPATCH_JUMPED_FROM(at);
}
op_LJump: {
    const uint32_t at = pc - 1;
    pc = ReadU32(code + pc);
    ZANT_DISPATCH_JUMPED_FROM(at);
}

    // ---- frames, calls and returns

op_Locals: {
    const int32_t n = code[pc];
    // The frame that would reach the limit goes the long way, which
    // reports it.
    if (sp < n || t.frameCount >= VM_THREAD::kFrameCount - 1)
        goto generic;
    t.frames[t.frameCount++] = uint32_t(sp - n);
    base = FastBase(uint32_t(sp - n) & 0xFFFFu);
    pc += 1;
    ZANT_NEXT_SAME();
}
op_KillLocals: {
    if (t.frameCount <= ownFrameFloor)
        goto generic;
    const int32_t frameBase = int32_t(base);
    --t.frameCount;
    base = FastBase(t.GetFrameBase());
    while (sp > frameBase)
        ClearValue(values[--sp]);
    ZANT_NEXT_POPPED();
}
op_Jsr: {
    // A plain function of this program, or a method of an instance's own
    // class (no explicit class) within this program; functions of other
    // programs and other objects go the long way.
    const uint32_t reference = ReadU16(code + pc);
    if (sp < 1)
        goto generic;
    FUNCTION* function;
    NATIVE_OBJECT* bound = nullptr;
    if (values[sp - 1].type == TYPE_OBJECT) {
        if ((reference & (kMethodBit | kClassBit)) != kMethodBit)
            goto generic;
        SCRIPTABLE_OBJECT* instance = PlainInstance(values[sp - 1]);
        SCRIPT_CLASS* scriptClass = instance ? instance->GetScriptClass() : nullptr;
        if (!scriptClass)
            goto generic;
        function = scriptClass->GetMethod(reference & 0x7FFFu);
        bound = values[sp - 1].GetObject();
    } else {
        if ((reference & kMethodBit) || reference >= program->functions.size())
            goto generic;
        function = program->functions[reference].get();
    }
    if (!function || function->codeStart == FUNCTION::kNoCode || (function->script && function->script != program) ||
        t.depth >= VM_THREAD::kFunctionStackSize || sp >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto generic;
    SCRIPT_VALUE& entryValue = t.functions[t.depth];
    ClearValue(entryValue);
    StoreFunctionIn(entryValue, bound, function);
    ++t.depth;
    StoreIntegerIn(values[sp], int32_t(pc + 2));
    ++sp;
    pc = function->codeStart;
    ZANT_PROFILE_CALL(function);
    ZANT_NEXT_JUMPED_PUSHED();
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
    ZANT_PROFILE_RETURN();
    ClearValue(t.functions[--t.depth]);
    ZANT_NEXT_JUMPED_POPPED();
}


    // ---- fused instructions (fused_code.h)
    //
    // Each runs its whole sequence when every instruction of it would take
    // its fast path above; it checks all of that before it changes
    // anything. Otherwise it runs the first instruction alone, through that
    // instruction's own entry. A sequence that ends in a jump, a call or a
    // return spends the slice's budget once, as that instruction would.
    // The values at sp and above are unset (vm_thread.h): a sequence whose
    // pushes are popped again within it does not look at their slots.

fused_plain:
    goto* kTargets[code[pc - 1]];

#define ZANT_FUSED_PUSH_OPERATE(operation, label)                                                   \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        if (sp < 1 || sp + 1 >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE || \
            values[sp - 1].type != TYPE_NUMERIC)                                                    \
            goto fused_plain;                                                                       \
        NUMBER y;                                                                                   \
        const uint32_t pushed = FetchPushed(code + at, values, base, y);                \
        if (!pushed)                                                                                \
            goto fused_plain;                                                                       \
        SCRIPT_VALUE& x = values[sp - 1];                                                           \
        if (operation == FUSED_COMPARE) {                                                           \
            ClearResult(t.result);                                                                       \
            StoreBooleanIn(x, CompareNumbers(code[at + pushed], NumberOf(x), y));                   \
        } else {                                                                                    \
            NUMBER r;                                                                               \
            if (!Calculate<operation>(NumberOf(x), y, r))                                           \
                goto fused_plain;                                                                   \
            if (ClearsResult(operation))                                                            \
                ClearResult(t.result);                                                                   \
            StoreNumberIn(x, r);                                                                    \
        }                                                                                           \
        pc = at + pushed + 1;                                                                       \
        ZANT_DISPATCH();                                                                            \
    }
    ZANT_FUSED_PUSH_OPERATE(FUSED_ADD, fused_PushOperate_Add)
    ZANT_FUSED_PUSH_OPERATE(FUSED_SUB, fused_PushOperate_Sub)
    ZANT_FUSED_PUSH_OPERATE(FUSED_MUL, fused_PushOperate_Mul)
    ZANT_FUSED_PUSH_OPERATE(FUSED_DIV, fused_PushOperate_Div)
    ZANT_FUSED_PUSH_OPERATE(FUSED_MOD, fused_PushOperate_Mod)
    ZANT_FUSED_PUSH_OPERATE(FUSED_COMPARE, fused_PushOperate_Compare)
#undef ZANT_FUSED_PUSH_OPERATE

    // Push X; Push Y; operation from pc - 1, pc then past it.
#define ZANT_PUSH_PUSH_OPERATE(operation, kindX, kindY)                                             \
    do {                                                                                            \
        const uint32_t at = pc - 1;                                                                 \
        if (sp + 2 >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)                        \
            goto fused_plain;                                                                       \
        NUMBER x, y;                                                                                \
        const uint32_t pushed = FetchTwoPushed<kindX, kindY>(code + at, values, base, x, y);        \
        if (!pushed)                                                                                \
            goto fused_plain;                                                                       \
        const uint32_t q = at + pushed;                                                             \
        if (operation == FUSED_COMPARE) {                                                           \
            ClearResult(t.result);                                                                  \
            StoreBooleanIn(values[sp], CompareNumbers(code[q], x, y));                              \
        } else {                                                                                    \
            NUMBER r;                                                                               \
            if (!Calculate<operation>(x, y, r))                                                     \
                goto fused_plain;                                                                   \
            if (ClearsResult(operation))                                                            \
                ClearResult(t.result);                                                              \
            StoreNumberIn(values[sp], r);                                                           \
        }                                                                                           \
        ++sp;                                                                                       \
        pc = q + 1;                                                                                 \
    } while (0)
#define ZANT_FUSED_PUSH_PUSH_OPERATE(operation, label)                                              \
    label : {                                                                                       \
        ZANT_PUSH_PUSH_OPERATE(operation, PUSH_ANY, PUSH_ANY);                                      \
        ZANT_DISPATCH();                                                                            \
    }
    ZANT_FUSED_PUSH_PUSH_OPERATE(FUSED_ADD, fused_PushPushOperate_Add)
    ZANT_FUSED_PUSH_PUSH_OPERATE(FUSED_SUB, fused_PushPushOperate_Sub)
    ZANT_FUSED_PUSH_PUSH_OPERATE(FUSED_MUL, fused_PushPushOperate_Mul)
    ZANT_FUSED_PUSH_PUSH_OPERATE(FUSED_DIV, fused_PushPushOperate_Div)
    ZANT_FUSED_PUSH_PUSH_OPERATE(FUSED_MOD, fused_PushPushOperate_Mod)
    ZANT_FUSED_PUSH_PUSH_OPERATE(FUSED_COMPARE, fused_PushPushOperate_Compare)
#undef ZANT_FUSED_PUSH_PUSH_OPERATE

    // The argument worked out, then straight into the call after it
    // (whose dispatch byte is fused_CallPlain).
#define ZANT_FUSED_OPERATE_CALL(operation, label, kindX, kindY)                                     \
    label : {                                                                                       \
        ZANT_PUSH_PUSH_OPERATE(operation, kindX, kindY);                                            \
        ++pc;                                                                                       \
        goto fused_CallPlain;                                                                       \
    }
    ZANT_FUSED_OPERATE_CALL(FUSED_ADD, fused_PushPushOperateCall_Add, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_OPERATE_CALL(FUSED_SUB, fused_PushPushOperateCall_Sub, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_OPERATE_CALL(FUSED_MUL, fused_PushPushOperateCall_Mul, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_OPERATE_CALL(FUSED_DIV, fused_PushPushOperateCall_Div, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_OPERATE_CALL(FUSED_MOD, fused_PushPushOperateCall_Mod, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_OPERATE_CALL(FUSED_ADD, fused_LocalConstantOperateCall_Add, PUSH_LOCAL, PUSH_CONSTANT)
    ZANT_FUSED_OPERATE_CALL(FUSED_SUB, fused_LocalConstantOperateCall_Sub, PUSH_LOCAL, PUSH_CONSTANT)
#undef ZANT_FUSED_OPERATE_CALL
#undef ZANT_PUSH_PUSH_OPERATE

    // The local a SetLocal stores into must lie below the value it pops
    // and own nothing (the fast path of SetLocal).
#define ZANT_FUSED_PUSH_OPERATE_SET(operation, label)                                               \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        if (sp < 1 || sp + 1 >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE || \
            values[sp - 1].type != TYPE_NUMERIC || sp - 1 < stackFloor)                             \
            goto fused_plain;                                                                       \
        const uint32_t frameBase = base;                                                \
        NUMBER y;                                                                                   \
        const uint32_t pushed = FetchPushed(code + at, values, frameBase, y);                       \
        if (!pushed)                                                                                \
            goto fused_plain;                                                                       \
        const uint32_t q = at + pushed + 1;                                                         \
        const uint32_t index = frameBase + code[q + 1];                                             \
        if (index >= uint32_t(sp - 1) || !OwnsNothing(values[index]))                               \
            goto fused_plain;                                                                       \
        NUMBER r;                                                                                   \
        if (!Calculate<operation>(NumberOf(values[sp - 1]), y, r))                                  \
            goto fused_plain;                                                                       \
        if (ClearsResult(operation))                                                                \
            ClearResult(t.result);                                                                       \
        StoreNumberIn(values[index], r);                                                            \
        Unset(values[--sp]);                                                                        \
        pc = q + 2;                                                                                 \
        ZANT_DISPATCH();                                                                            \
    }
    ZANT_FUSED_PUSH_OPERATE_SET(FUSED_ADD, fused_PushOperateSet_Add)
    ZANT_FUSED_PUSH_OPERATE_SET(FUSED_SUB, fused_PushOperateSet_Sub)
    ZANT_FUSED_PUSH_OPERATE_SET(FUSED_MUL, fused_PushOperateSet_Mul)
    ZANT_FUSED_PUSH_OPERATE_SET(FUSED_DIV, fused_PushOperateSet_Div)
    ZANT_FUSED_PUSH_OPERATE_SET(FUSED_MOD, fused_PushOperateSet_Mod)
#undef ZANT_FUSED_PUSH_OPERATE_SET

    // Push X; Push Y; arithmetic; SetLocal from `at`, pc then past it.
#define ZANT_PUSH_PUSH_OPERATE_SET(operation, at, kindX, kindY)                                     \
    do {                                                                                            \
        if (sp + 2 >= VM_THREAD::kStackSize)                                                        \
            goto fused_plain;                                                                       \
        NUMBER x, y;                                                                                \
        const uint32_t pushed = FetchTwoPushed<kindX, kindY>(code + (at), values, base, x, y);      \
        if (!pushed)                                                                                \
            goto fused_plain;                                                                       \
        const uint32_t q = (at) + pushed + 1;                                                       \
        const uint32_t index = base + code[q + 1];                                                  \
        if (index >= uint32_t(sp) || !OwnsNothing(values[index]))                                   \
            goto fused_plain;                                                                       \
        NUMBER r;                                                                                   \
        if (!Calculate<operation>(x, y, r))                                                         \
            goto fused_plain;                                                                       \
        if (ClearsResult(operation))                                                                \
            ClearResult(t.result);                                                                  \
        StoreNumberIn(values[index], r);                                                            \
        pc = q + 2;                                                                                 \
    } while (0)
#define ZANT_FUSED_PUSH_PUSH_OPERATE_SET(operation, label)                                          \
    label : {                                                                                       \
        ZANT_PUSH_PUSH_OPERATE_SET(operation, pc - 1, PUSH_ANY, PUSH_ANY);                          \
        ZANT_DISPATCH();                                                                            \
    }
    ZANT_FUSED_PUSH_PUSH_OPERATE_SET(FUSED_ADD, fused_PushPushOperateSet_Add)
    ZANT_FUSED_PUSH_PUSH_OPERATE_SET(FUSED_SUB, fused_PushPushOperateSet_Sub)
    ZANT_FUSED_PUSH_PUSH_OPERATE_SET(FUSED_MUL, fused_PushPushOperateSet_Mul)
    ZANT_FUSED_PUSH_PUSH_OPERATE_SET(FUSED_DIV, fused_PushPushOperateSet_Div)
    ZANT_FUSED_PUSH_PUSH_OPERATE_SET(FUSED_MOD, fused_PushPushOperateSet_Mod)
#undef ZANT_FUSED_PUSH_PUSH_OPERATE_SET

    // The Jump at pc that ends a loop's step.
#define ZANT_STEP_JUMP()                                                                            \
    do {                                                                                            \
        const uint32_t jump = pc;                                                                   \
        pc = uint32_t(int64_t(jump + 1) + int16_t(ReadU16(code + jump + 1)));                      \
        ZANT_DISPATCH_JUMPED_FROM(jump);                                                            \
    } while (0)
    // The step, then the Jump after it.
#define ZANT_FUSED_LOOP_STEP(operation, label, kindX, kindY)                                        \
    label : {                                                                                       \
        ZANT_PUSH_PUSH_OPERATE_SET(operation, pc - 1, kindX, kindY);                                \
        ZANT_STEP_JUMP();                                                                           \
    }
    ZANT_FUSED_LOOP_STEP(FUSED_ADD, fused_LoopStep_Add, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_LOOP_STEP(FUSED_SUB, fused_LoopStep_Sub, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_LOOP_STEP(FUSED_MUL, fused_LoopStep_Mul, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_LOOP_STEP(FUSED_DIV, fused_LoopStep_Div, PUSH_ANY, PUSH_ANY)
    ZANT_FUSED_LOOP_STEP(FUSED_MOD, fused_LoopStep_Mod, PUSH_ANY, PUSH_ANY)
    // A counted loop's step (PushLocal 0..1, PushInteger 2..6, the
    // operation 7, SetLocal 8..9, Jump 10..12) of an integer local into
    // itself: the new integer written in place; any other numbers as the
    // other steps take them. (A local at or above sp is unset, VM_THREAD:
    // its type test declines it, as SetLocal would refuse it.)
#define ZANT_FUSED_COUNTED_LOOP_STEP(operation, label)                                              \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        const uint32_t index = base + code[at + 1];                                                 \
        SCRIPT_VALUE& local = values[index];                                                        \
        if (sp + 2 < VM_THREAD::kStackSize && code[at + 9] == code[at + 1] &&                     \
            local.type == TYPE_NUMERIC && local.a == 1 && code[at + 2] == OP_PushInteger) {          \
            const int32_t i = int32_t(local.b);                                                     \
            const int32_t step = int32_t(ReadU32(code + at + 3));                                   \
            local.flags &= uint8_t(~SCRIPT_VALUE::kReference);                                      \
            local.b = uint32_t(operation == FUSED_ADD ? ScriptAdd(i, step) : ScriptSub(i, step));   \
            if (ClearsResult(operation))                                                            \
                ClearResult(t.result);                                                              \
            pc = at + 10;                                                                           \
            ZANT_STEP_JUMP();                                                                       \
        }                                                                                           \
        ZANT_PUSH_PUSH_OPERATE_SET(operation, at, PUSH_LOCAL, PUSH_CONSTANT);                       \
        ZANT_STEP_JUMP();                                                                           \
    }
    ZANT_FUSED_COUNTED_LOOP_STEP(FUSED_ADD, fused_CountedLoopStep_Add)
    ZANT_FUSED_COUNTED_LOOP_STEP(FUSED_SUB, fused_CountedLoopStep_Sub)
    // A counted loop's step by an integer constant whose Jump goes back
    // (within the code) to the loop's test of the same local against an
    // integer constant or a local, ending in Jf (fused_code.cpp made sure
    // of all of it): the integer step as above (Sub as the Add of the
    // negated step, which wraps alike), the jump as ZANT_STEP_JUMP makes
    // it, then the test of the new integer against an integer as the loop
    // test runs it, straight away; falling through its Jf needs no test of
    // pc. Any other case runs the step as fused_CountedLoopStep does, or
    // the test through its own dispatch.
#define ZANT_FUSED_COUNTED_LOOP_STEP_TEST(label, boundInLocal, OP)                                  \
    label : {                                                                                       \
        /* (The step's operands read first: only the test's are needed after.) */                 \
        const uint8_t* step = code + pc - 1;                                                        \
        const uint32_t index = base + step[1];                                                      \
        SCRIPT_VALUE& local = values[index];                                                        \
        const bool sub = step[7] == OP_Sub;                                                         \
        const uint32_t by = ReadU32(step + 3);                                                      \
        const uint32_t test = uint32_t(int64_t(pc + 10) + int16_t(ReadU16(step + 11)));            \
        if (!(sp + 2 < VM_THREAD::kStackSize && local.type == TYPE_NUMERIC && local.a == 1)) {      \
            if (sub)                                                                                \
                goto fused_CountedLoopStep_Sub;                                                     \
            goto fused_CountedLoopStep_Add;                                                         \
        }                                                                                           \
        const int32_t i = ScriptAdd(int32_t(local.b), int32_t(sub ? 0u - by : by));                 \
        local.flags &= uint8_t(~SCRIPT_VALUE::kReference);                                          \
        local.b = uint32_t(i);                                                                      \
        if (sub)                                                                                    \
            ClearResult(t.result);                                                                  \
        pc = test;                                                                                  \
        ZANT_PROFILE_JUMPED_BACK();                                                                 \
        if (__builtin_expect(--budget == 0, 0))                                                     \
            goto epilogue;                                                                          \
        uint32_t jump;                                                                              \
        int32_t bound;                                                                              \
        if (boundInLocal) {                                                                         \
            const SCRIPT_VALUE& limit = values[base + code[test + 3]];                              \
            if (limit.type != TYPE_NUMERIC || limit.a != 1)                                         \
                ZANT_DISPATCH();                                                                    \
            bound = int32_t(limit.b);                                                               \
            jump = test + 5;                                                                        \
        } else {                                                                                    \
            bound = int32_t(ReadU32(code + test + 3));                                              \
            jump = test + 8;                                                                        \
        }                                                                                           \
        ClearResult(t.result);                                                                      \
        if (CompareNumbersBy<OP>(IntegerNumber(i), IntegerNumber(bound))) {                         \
            pc = jump + 3;                                                                          \
            ZANT_DISPATCH();                                                                        \
        }                                                                                           \
        pc = uint32_t(int64_t(jump + 1) + int16_t(ReadU16(code + jump + 1)));                      \
        ZANT_DISPATCH_JUMPED_FROM(test);                                                            \
    }
// The handler of each comparison of a loop test: handler(prefix_Cmp..., arg, OP_Cmp...).
#define ZANT_EACH_COMPARISON(handler, prefix, arg)                                                  \
    handler(prefix##_Cmpl, arg, OP_Cmpl)                                                            \
    handler(prefix##_Cmpg, arg, OP_Cmpg)                                                            \
    handler(prefix##_Cmpge, arg, OP_Cmpge)                                                          \
    handler(prefix##_Cmple, arg, OP_Cmple)                                                          \
    handler(prefix##_Cmpeq, arg, OP_Cmpeq)                                                          \
    handler(prefix##_Cmpne, arg, OP_Cmpne)
    ZANT_EACH_COMPARISON(ZANT_FUSED_COUNTED_LOOP_STEP_TEST, fused_CountedLoopStepTest_Constant, false)
    ZANT_EACH_COMPARISON(ZANT_FUSED_COUNTED_LOOP_STEP_TEST, fused_CountedLoopStepTest_Local, true)
#undef ZANT_FUSED_COUNTED_LOOP_STEP_TEST
#undef ZANT_FUSED_COUNTED_LOOP_STEP
#undef ZANT_FUSED_LOOP_STEP
#undef ZANT_STEP_JUMP
#undef ZANT_PUSH_PUSH_OPERATE_SET

#define ZANT_FUSED_OPERATE_SET(operation, label)                                                    \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC ||                          \
            values[sp - 1].type != TYPE_NUMERIC || sp - 2 < stackFloor)                             \
            goto fused_plain;                                                                       \
        const uint32_t index = base + code[at + 2];                                                 \
        if (index >= uint32_t(sp - 2) || !OwnsNothing(values[index]))                               \
            goto fused_plain;                                                                       \
        NUMBER r;                                                                                   \
        if (!Calculate<operation>(NumberOf(values[sp - 2]), NumberOf(values[sp - 1]), r))          \
            goto fused_plain;                                                                       \
        if (ClearsResult(operation))                                                                \
            ClearResult(t.result);                                                                       \
        StoreNumberIn(values[index], r);                                                            \
        Unset(values[--sp]);                                                                        \
        Unset(values[--sp]);                                                                        \
        pc = at + 3;                                                                                \
        ZANT_DISPATCH();                                                                            \
    }
    ZANT_FUSED_OPERATE_SET(FUSED_ADD, fused_OperateSet_Add)
    ZANT_FUSED_OPERATE_SET(FUSED_SUB, fused_OperateSet_Sub)
    ZANT_FUSED_OPERATE_SET(FUSED_MUL, fused_OperateSet_Mul)
    ZANT_FUSED_OPERATE_SET(FUSED_DIV, fused_OperateSet_Div)
    ZANT_FUSED_OPERATE_SET(FUSED_MOD, fused_OperateSet_Mod)
#undef ZANT_FUSED_OPERATE_SET


    // X op2 (Y op1 Z): op1 and the kinds of the pushes fixed by the
    // dispatch byte; op2 too (FUSED_ADD) for the shapes by kind, read from
    // the code (-1) for the others.
#define ZANT_FUSED_THREE_PUSHES(operation, label, setsLocal, kx, ky, kz, outer)                     \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        if (sp + 3 >= VM_THREAD::kStackSize || (!(setsLocal) && values[sp].type != TYPE_NONE))      \
            goto fused_plain;                                                                       \
        const uint32_t frameBase = base;                                                            \
        NUMBER x, y, z;                                                                             \
        const uint32_t two = FetchTwoPushed<kx, ky>(code + at, values, frameBase, x, y);            \
        const uint32_t third = two ? FetchPushed<kz>(code + at + two, values, frameBase, z) : 0;    \
        if (!third)                                                                                 \
            goto fused_plain;                                                                       \
        const uint32_t q = at + two + third;                                                        \
        NUMBER inner, r;                                                                            \
        if (!Calculate<operation>(y, z, inner))                                                     \
            goto fused_plain;                                                                       \
        if (!CalculateBy((outer) == FUSED_ADD ? uint8_t(OP_Add) : code[q + 1], x, inner, r))         \
            goto fused_plain;                                                                       \
        SCRIPT_VALUE* target = &values[sp];                                                         \
        if (setsLocal) {                                                                            \
            const uint32_t index = frameBase + code[q + 3];                                         \
            if (index >= uint32_t(sp) || !OwnsNothing(values[index]))                               \
                goto fused_plain;                                                                   \
            target = &values[index];                                                                \
        }                                                                                           \
        if (ClearsResult(operation) || ((outer) != FUSED_ADD && code[q + 1] != OP_Add && code[q + 1] != OP_Mod)) \
            ClearResult(t.result);                                                                  \
        StoreNumberIn(*target, r);                                                                  \
        if (setsLocal) {                                                                            \
            pc = q + 4;                                                                             \
        } else {                                                                                    \
            ++sp;                                                                                   \
            pc = q + 2;                                                                             \
        }                                                                                           \
        ZANT_DISPATCH();                                                                            \
    }
    // The five of a shape, by op1.
#define ZANT_FUSED_THREE_PUSHES_ALL(shape, setsLocal, kx, ky, kz, outer)                            \
    ZANT_FUSED_THREE_PUSHES(FUSED_ADD, shape##_Add, setsLocal, kx, ky, kz, outer)                   \
    ZANT_FUSED_THREE_PUSHES(FUSED_SUB, shape##_Sub, setsLocal, kx, ky, kz, outer)                   \
    ZANT_FUSED_THREE_PUSHES(FUSED_MUL, shape##_Mul, setsLocal, kx, ky, kz, outer)                   \
    ZANT_FUSED_THREE_PUSHES(FUSED_DIV, shape##_Div, setsLocal, kx, ky, kz, outer)                   \
    ZANT_FUSED_THREE_PUSHES(FUSED_MOD, shape##_Mod, setsLocal, kx, ky, kz, outer)
    ZANT_FUSED_THREE_PUSHES_ALL(fused_PushPushPushOperateOperate, false, PUSH_ANY, PUSH_ANY, PUSH_ANY, -1)
    ZANT_FUSED_THREE_PUSHES_ALL(fused_PushPushPushOperateOperateSet, true, PUSH_ANY, PUSH_ANY, PUSH_ANY, -1)
    ZANT_FUSED_THREE_PUSHES_ALL(fused_LocalLocalConstantOperateOperate, false, PUSH_LOCAL, PUSH_LOCAL,
                                PUSH_CONSTANT, FUSED_ADD)
    ZANT_FUSED_THREE_PUSHES_ALL(fused_LocalLocalConstantOperateOperateSet, true, PUSH_LOCAL, PUSH_LOCAL,
                                PUSH_CONSTANT, FUSED_ADD)
    ZANT_FUSED_THREE_PUSHES_ALL(fused_LocalConstantConstantOperateOperate, false, PUSH_LOCAL, PUSH_CONSTANT,
                                PUSH_CONSTANT, FUSED_ADD)
    ZANT_FUSED_THREE_PUSHES_ALL(fused_LocalConstantConstantOperateOperateSet, true, PUSH_LOCAL, PUSH_CONSTANT,
                                PUSH_CONSTANT, FUSED_ADD)
#undef ZANT_FUSED_THREE_PUSHES_ALL
#undef ZANT_FUSED_THREE_PUSHES

fused_CompareJump: {
    const uint32_t at = pc - 1;
    if (sp < 2 || values[sp - 2].type != TYPE_NUMERIC || values[sp - 1].type != TYPE_NUMERIC ||
        sp - 2 < stackFloor)
        goto fused_plain;
    ClearResult(t.result);
    const bool answer = CompareNumbers(code[at], NumberOf(values[sp - 2]), NumberOf(values[sp - 1]));
    Unset(values[--sp]);
    Unset(values[--sp]);
    pc = JumpTarget(code, at + 1, answer);
    ZANT_DISPATCH_JUMPED_FROM(at);
}
fused_PushCompareJump: {
    const uint32_t at = pc - 1;
    if (sp < 1 || sp + 1 >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE ||
        values[sp - 1].type != TYPE_NUMERIC || sp - 1 < stackFloor)
        goto fused_plain;
    NUMBER y;
    const uint32_t pushed = FetchPushed(code + at, values, base, y);
    if (!pushed)
        goto fused_plain;
    ClearResult(t.result);
    const bool answer = CompareNumbers(code[at + pushed], NumberOf(values[sp - 1]), y);
    Unset(values[--sp]);
    pc = JumpTarget(code, at + pushed + 1, answer);
    ZANT_DISPATCH_JUMPED_FROM(at);
}
#define ZANT_FUSED_PUSH_PUSH_COMPARE_JUMP(label, kindX, kindY, compare)                             \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        if (sp + 2 >= VM_THREAD::kStackSize)                                                        \
            goto fused_plain;                                                                       \
        NUMBER x, y;                                                                                \
        const uint32_t pushed = FetchTwoPushed<kindX, kindY>(code + at, values, base, x, y);        \
        if (!pushed)                                                                                \
            goto fused_plain;                                                                       \
        const uint32_t q = at + pushed;                                                             \
        ClearResult(t.result);                                                                      \
        pc = JumpTarget(code, q + 1, compare);                                                      \
        ZANT_DISPATCH_JUMPED_FROM(at);                                                              \
    }
    ZANT_FUSED_PUSH_PUSH_COMPARE_JUMP(fused_PushPushCompareJump, PUSH_ANY, PUSH_ANY, CompareNumbers(code[q], x, y))
#undef ZANT_FUSED_PUSH_PUSH_COMPARE_JUMP
    // A local against a constant (the test of a counted loop: PushLocal
    // 0..1, PushInteger or PushFloat 2..6, the comparison 7) or against a
    // local (PushLocal 0..1 and 2..3, the comparison 4), then Jf or Jt, by
    // the comparison: two integers compared straight away, any other
    // numbers as fused_PushPushCompareJump compares them.
#define ZANT_FUSED_LOOP_TEST(label, kindY, OP)                                                      \
    label : {                                                                                       \
        const uint32_t at = pc - 1;                                                                 \
        if (sp + 2 >= VM_THREAD::kStackSize)                                                        \
            goto fused_plain;                                                                       \
        const SCRIPT_VALUE& x = values[base + code[at + 1]];                                        \
        bool yInteger;                                                                              \
        int32_t y;                                                                                  \
        if (kindY == PUSH_LOCAL) {                                                                  \
            const SCRIPT_VALUE& local = values[base + code[at + 3]];                                \
            yInteger = local.type == TYPE_NUMERIC && local.a == 1;                                  \
            y = int32_t(local.b);                                                                   \
        } else {                                                                                    \
            yInteger = code[at + 2] == OP_PushInteger;                                              \
            y = int32_t(ReadU32(code + at + 3));                                                    \
        }                                                                                           \
        bool answer;                                                                                \
        if (x.type == TYPE_NUMERIC && x.a == 1 && yInteger) {                                       \
            answer = CompareNumbersBy<OP>(IntegerNumber(int32_t(x.b)), IntegerNumber(y));          \
        } else {                                                                                    \
            NUMBER xn, yn;                                                                          \
            if (!FetchTwoPushed<PUSH_LOCAL, kindY>(code + at, values, base, xn, yn))                \
                goto fused_plain;                                                                   \
            answer = CompareNumbersBy<OP>(xn, yn);                                                  \
        }                                                                                           \
        ClearResult(t.result);                                                                      \
        pc = JumpTarget(code, at + (kindY == PUSH_LOCAL ? 5 : 8), answer);                          \
        ZANT_DISPATCH_JUMPED_FROM(at);                                                              \
    }
    ZANT_EACH_COMPARISON(ZANT_FUSED_LOOP_TEST, fused_CountedLoopTest, PUSH_CONSTANT)
    ZANT_EACH_COMPARISON(ZANT_FUSED_LOOP_TEST, fused_LocalLoopTest, PUSH_LOCAL)
#undef ZANT_EACH_COMPARISON
#undef ZANT_FUSED_LOOP_TEST
fused_CallPlain: {
    // PushNil; Locals n; Jsr f: the nil, the frame over the arguments, the
    // call as op_Jsr makes it.
    const uint32_t at = pc - 1;
    const int32_t n = code[at + 2];
    const uint32_t reference = ReadU16(code + at + 4);
    if (sp + 2 >= VM_THREAD::kStackSize || sp + 1 < n || t.frameCount >= VM_THREAD::kFrameCount - 1 ||
        t.depth >= VM_THREAD::kFunctionStackSize || reference >= program->functions.size())
        goto fused_plain;
    FUNCTION* function = program->functions[reference].get();
    if (!function || function->codeStart == FUNCTION::kNoCode || (function->script && function->script != program))
        goto fused_plain;
    values[sp].b = 0;  // unset, as every value at sp and above
    values[sp].type = TYPE_NIL;
    ++sp;
    t.frames[t.frameCount++] = uint32_t(sp - n);
    base = FastBase(uint32_t(sp - n) & 0xFFFFu);
    SCRIPT_VALUE& entryValue = t.functions[t.depth];
    ClearValue(entryValue);
    StoreFunctionIn(entryValue, nullptr, function);
    ++t.depth;
    StoreIntegerIn(values[sp], int32_t(at + 6));
    ++sp;
    pc = function->codeStart;
    ZANT_PROFILE_CALL(function);
    ZANT_DISPATCH_JUMPED();
}

fused_LocalField: {
    // op_PushRefLocal of an instance, then op_GetObjectField of a number
    // or boolean field: the field's copy where the instance would have
    // gone.
    const uint32_t at = pc - 1;
    if (sp + 1 >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE)
        goto fused_plain;
    const uint32_t index = base + code[at + 1];
    SCRIPTABLE_OBJECT* instance = index < uint32_t(VM_THREAD::kStackSize) ? PlainInstance(values[index]) : nullptr;
    if (!CopyPlainField(instance, ReadU16(code + at + 3), values[sp]))
        goto fused_plain;
    ++sp;
    pc = at + 5;
    ZANT_DISPATCH();
}
fused_SetLocalField: {
    // op_PushRefLocal of an instance, then op_SetObjectField of the number
    // or boolean below it.
    const uint32_t at = pc - 1;
    if (sp < 1 || sp + 1 >= VM_THREAD::kStackSize || values[sp].type != TYPE_NONE ||
        sp - 1 < stackFloor)
        goto fused_plain;
    const uint32_t index = base + code[at + 1];
    SCRIPTABLE_OBJECT* instance = index < uint32_t(VM_THREAD::kStackSize) ? PlainInstance(values[index]) : nullptr;
    if (!MovePlainIntoField(instance, ReadU16(code + at + 3), values[sp - 1]))
        goto fused_plain;
    ClearValue(values[--sp]);
    pc = at + 5;
    ZANT_DISPATCH();
}
fused_CallMethod: {
    // Repush n of an instance, Locals m, Jsr of a method of the instance's
    // own class: as op_Repush, op_Locals and op_Jsr make them.
    const uint32_t at = pc - 1;
    const int32_t n = code[at + 1];
    const int32_t m = code[at + 3];
    const uint32_t reference = ReadU16(code + at + 5);
    if (n < 1 || n > sp || sp + 2 >= VM_THREAD::kStackSize || sp + 1 < m ||
        t.frameCount >= VM_THREAD::kFrameCount - 1 || t.depth >= VM_THREAD::kFunctionStackSize)
        goto fused_plain;
    SCRIPTABLE_OBJECT* instance = PlainInstance(values[sp - n]);
    SCRIPT_CLASS* scriptClass = instance ? instance->GetScriptClass() : nullptr;
    FUNCTION* function = scriptClass ? scriptClass->GetMethod(reference & 0x7FFFu) : nullptr;
    if (!function || function->codeStart == FUNCTION::kNoCode || (function->script && function->script != program))
        goto fused_plain;
    NATIVE_OBJECT* bound = values[sp - n].GetObject();
    values[sp].Assign(values[sp - n]);
    ++sp;
    t.frames[t.frameCount++] = uint32_t(sp - m);
    base = FastBase(uint32_t(sp - m) & 0xFFFFu);
    SCRIPT_VALUE& entryValue = t.functions[t.depth];
    ClearValue(entryValue);
    StoreFunctionIn(entryValue, bound, function);
    ++t.depth;
    StoreIntegerIn(values[sp], int32_t(at + 7));
    ++sp;
    pc = function->codeStart;
    ZANT_PROFILE_CALL(function);
    ZANT_DISPATCH_JUMPED();
}
    // The frame closed as op_KillLocals closes it, then the result pushed
    // as op_PushResult pushes a number, a boolean or nothing; pc then past
    // them.
#define ZANT_KILL_LOCALS_PUSH_RESULT()                                                              \
    do {                                                                                            \
        if (t.frameCount <= ownFrameFloor)                                                          \
            goto fused_plain;                                                                       \
        const int32_t frameBase = int32_t(base);                                                    \
        const int32_t closed = sp > frameBase ? frameBase : sp;                                     \
        SCRIPT_VALUE& r = t.result;                                                                 \
        if (closed < stackFloor || closed + 1 >= VM_THREAD::kStackSize ||                           \
            !(IsNumberOrBoolean(r) || r.type == TYPE_NONE))                                         \
            goto fused_plain;                                                                       \
        --t.frameCount;                                                                             \
        base = FastBase(t.GetFrameBase());                                                          \
        while (sp > frameBase)                                                                      \
            ClearValue(values[--sp]);                                                               \
        SCRIPT_VALUE& slot = values[sp]; /* unset */                                                \
        if (r.type != TYPE_NONE) {                                                                  \
            slot.type = r.type;                                                                     \
            slot.a = r.a;                                                                           \
            slot.b = r.b;                                                                           \
        }                                                                                           \
        Unset(r);                                                                                   \
        ++sp;                                                                                       \
        pc += 1;                                                                                    \
    } while (0)
fused_KillLocalsPushResult: {
    ZANT_KILL_LOCALS_PUSH_RESULT();
    ZANT_DISPATCH();
}
fused_KillLocalsPushResultAdd: {
    // Then straight into the Add after them (a call's result added).
    ZANT_KILL_LOCALS_PUSH_RESULT();
    ++pc;
    goto op_Add;
}
#undef ZANT_KILL_LOCALS_PUSH_RESULT
fused_KillLocalsPop:
fused_KillLocalsPopResultPop: {
    // The frame closed as op_KillLocals closes it, then n values popped as
    // op_Pop pops them; for the second, then straight into the PushResult;
    // Pop 1 after them (a dropped call's result dropped).
    if (t.frameCount <= ownFrameFloor)
        goto fused_plain;
    const int32_t frameBase = int32_t(base);
    const int32_t closed = sp > frameBase ? frameBase : sp;
    const int32_t n = code[pc + 1];
    if (closed < stackFloor || n > closed || closed - n < stackFloor)
        goto fused_plain;
    --t.frameCount;
    base = FastBase(t.GetFrameBase());
    while (sp > frameBase)
        ClearValue(values[--sp]);
    for (int32_t i = 0; i < n; ++i)
        ClearValue(values[--sp]);
    pc += 2;
    if (dispatch[pc - 3] == FUSED_KillLocalsPopResultPop) {
        ++pc;
        goto fused_PushResultPop;
    }
    ZANT_DISPATCH();
}
fused_PushResultPop: {
    // The result pushed as op_PushResult pushes a number, a boolean or
    // nothing, then popped as op_Pop pops it.
    if (!ResultDroppable(t.result, sp))
        goto fused_plain;
    Unset(t.result);
    pc += 2;
    ZANT_DISPATCH();
}
    // The return to a caller within this run whose address is on the top
    // (target), as op_Rts makes it.
#define ZANT_RETURN_TO(target)                                                                      \
    do {                                                                                            \
        Unset(values[--sp]);                                                                        \
        pc = (target);                                                                              \
        ZANT_PROFILE_RETURN();                                                                      \
        ClearValue(t.functions[--t.depth]);                                                         \
        ZANT_DISPATCH_JUMPED();                                                                     \
    } while (0)
fused_TextAppendString:
fused_TextAppendLocal: {
    // "set s tostring [s x]" with s an owned text that nothing refers to
    // and x a text: x appended to s where it lies (the list, the copy of s
    // and the new text the instructions make would end as exactly that).
    const uint32_t at = pc - 1;
    const bool constant = dispatch[at] == FUSED_TextAppendString;
    const uint32_t index = base + code[at + 2];
    if (index >= uint32_t(sp) || sp + 2 >= VM_THREAD::kStackSize)
        goto fused_plain;
    SCRIPT_VALUE& s = values[index];
    if (s.type != TYPE_STRING || s.IsReference() || !s.GetString())
        goto fused_plain;
    const STRING* x = nullptr;
    if (constant) {
        const uint16_t k = ReadU16(code + at + 5);
        if (k >= program->strings.size())
            goto fused_plain;
        x = program->strings[k].get();
    } else {
        const SCRIPT_VALUE& local = values[base + code[at + 5]];
        if (local.type == TYPE_STRING)
            x = local.GetString();
    }
    if (!x)
        goto fused_plain;
    if (VM_THREAD::s_threadsWithReferences != 0) {
        ZANT_SYNC();
        if (IsReferred(s))
            goto fused_plain;
    }
    s.GetString()->Append(*x);
    pc = at + (constant ? 11 : 10);
    ZANT_DISPATCH();
}
fused_TextJoin: {
    // "tostring [x y ...]" of text constants and of locals holding numbers,
    // booleans or texts: their printed forms appended into the new text
    // that ToString leaves on the stack, without the list, its copies of
    // the pieces and their own texts (the list's id is used up as the list
    // would have).
    const uint32_t at = pc - 1;
    if (sp + 2 >= VM_THREAD::kStackSize)
        goto fused_plain;
    // The text lives in a scope of its own: the dispatch below is an
    // indirect jump, which may not leave the scope of an object with a
    // destructor.
    STRING* joined = nullptr;
    uint32_t q = at + 1;
    {
        auto text = std::make_unique<STRING>();
        while (code[q] != OP_ToString) {
            if (code[q] == OP_PushString) {
                const uint16_t k = ReadU16(code + q + 1);
                if (k >= program->strings.size() || !program->strings[k])
                    goto fused_plain;
                text->Append(*program->strings[k]);
                q += 4;  // past the ListAddLast
                continue;
            }
            const uint32_t index = base + code[q + 1];
            if (index >= uint32_t(sp))
                goto fused_plain;
            const SCRIPT_VALUE& piece = values[index];
            if (!IsNumberOrBoolean(piece) && !(piece.type == TYPE_STRING && piece.GetString()))
                goto fused_plain;
            piece.AppendPrinted(*text);
            q += 3;
        }
        joined = text.release();
    }
    LIST::UseId();
    SCRIPT_VALUE& slot = values[sp];
    ClearValue(slot);
    slot.type = TYPE_STRING;  // owned by the slot
    slot.a = reinterpret_cast<uintptr_t>(joined);
    ++sp;
    pc = q + 1;
    ZANT_DISPATCH();
}
fused_PushSetResultReturn: {
    // A number pushed, set as the result, then the return: as
    // fused_SetResultReturn with the number put straight into the result
    // register.
    const uint32_t at = pc - 1;
    if (sp < 1 || sp + 1 >= VM_THREAD::kStackSize || values[sp - 1].type != TYPE_NUMERIC || values[sp - 1].a != 1 ||
        sp - 1 < stackFloor || t.depth <= ownDepthFloor)
        goto fused_plain;
    const uint32_t target = uint32_t(values[sp - 1].GetInteger());
    NUMBER n;
    if (target == kReturnMarker || !FetchPushed(code + at, values, base, n))
        goto fused_plain;
    ClearValue(t.result);
    StoreNumberIn(t.result, n);
    ZANT_RETURN_TO(target);
}
fused_SetResultReturn: {
    // A number or boolean into the result register, then the return to a
    // caller within this run, as op_SetResult and op_Rts make them.
    if (sp < 2 || !IsNumberOrBoolean(values[sp - 1]) || values[sp - 2].type != TYPE_NUMERIC ||
        values[sp - 2].a != 1 || sp - 2 < stackFloor || t.depth <= ownDepthFloor)
        goto fused_plain;
    const uint32_t target = uint32_t(values[sp - 2].GetInteger());
    if (target == kReturnMarker)
        goto fused_plain;
    SCRIPT_VALUE& v = values[sp - 1];
    SCRIPT_VALUE& r = t.result;
    ClearValue(r);
    r.type = v.type;
    r.a = v.a;
    r.b = v.b;
    Unset(v);
    --sp;
    ZANT_RETURN_TO(target);
}
#undef ZANT_RETURN_TO

#undef ZANT_AFTER_NATIVE_CALL
#undef ZANT_PLAIN_CALL_OVER
#undef ZANT_NEXT_PUSHED
#undef ZANT_NEXT_POPPED
#undef ZANT_NEXT_SAME
#undef ZANT_NEXT_JUMPED_PUSHED
#undef ZANT_NEXT_JUMPED_POPPED
#undef ZANT_DISPATCH_JUMPED
#undef ZANT_DISPATCH
#undef ZANT_LOAD
#undef ZANT_UNCHECK_TABLES
#undef ZANT_KNOWN_ROW
#undef ZANT_PROFILE_CALL
#undef ZANT_PROFILE_RETURN
#undef ZANT_PROFILE_JUMPED_BACK

    // ---- endings

handler_failed: {
    slice.Release();
    char text[64];
    std::snprintf(text, sizeof text, " nSP = %i nPC = %i\n", int(t.sp), int(t.pc));
    return fail((std::string(GetOpcodeName(failedOpcode)) + text).c_str(), InstructionFailureWords(failedOpcode));
}
bad_opcode:
    ZANT_SYNC();
    return fail(kVMErrorTexts[VM_ERROR_OPCODE]);
past_end:
    // Fallen through the last instruction: pc is where it would have been
    // checked.
    --pc;
pc_error:
    ZANT_SYNC();
    return fail(kVMErrorTexts[VM_ERROR_PC]);
stack_error:
    ZANT_SYNC();
    {
        const FUNCTION* function = program ? program->FindFunctionAt(t.pc) : nullptr;
        return fail(kVMErrorTexts[VM_ERROR_STACK], StackFullWords(function ? function->name : ""));
    }
finished:
    ZANT_SYNC();
#undef ZANT_SYNC
    t.running = savedRunning;
    slice.Release();
    t.pc = savedPc;
    frameFloor = savedFrameFloor;
    depthFloor = savedDepthFloor;
    // A balanced run leaves the stack, the frames and the function stack
    // as it found them (a return to the marker from inside a call does not).
    if (t.sp != entryDepth || t.frameCount != entryFrames || t.depth != entryFunctions) {
        Write(kVMErrorTexts[VM_ERROR_STACK]);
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
        if (!RunHandlerGuarded(handlers[opcode], *this, t)) {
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

void VM::WriteTracedFailure(VM_THREAD& t, uint8_t opcode)
{
    Write(m_pendingFailure.c_str());
    m_pendingFailure.clear();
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
    Write(FailurePlace(t.pc).c_str());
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
