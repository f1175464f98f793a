// VM: construction, the roots it holds, and the run loops RunFunction and
// RunTraced.
//
// The run loop is one function, so that dispatch can jump straight from
// one instruction's code to the next (computed goto); its parts live in
// files of their own, included inside it: the fast paths of single
// instructions (run_loop_instructions.inc), the native calls
// (run_loop_native_calls.inc), the fused instructions
// (run_loop_fused_arithmetic.inc, run_loop_fused_calls.inc); its helpers
// in run_loop_values.h and run_loop_operations.h, the rules of arithmetic
// in vm_numbers.h, and its table of entries is made from the list of
// instructions (program/instructions.inc, whose entry column names each
// instruction's fast path or `generic`) and the list of fused dispatch
// codes (dispatch_codes.inc).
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
#include "runtime/script/vm/run_loop_operations.h"
#include "runtime/script/vm/run_loop_values.h"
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

    // The entry of every dispatch byte, made from the list of instructions
    // (instructions.inc: its entry column) and then the list of fused
    // dispatch codes (dispatch_codes.inc); a byte past the last code is no
    // instruction.
    static const void* const kTargets[] = {
#define ZANT_INSTRUCTION(name, operand, entry) &&entry,
#include "runtime/script/program/instructions.inc"
#define ZANT_FUSED(name, entry) &&entry,
#include "runtime/script/vm/dispatch_codes.inc"
        &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
        &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode,
    };
    static_assert(sizeof kTargets / sizeof kTargets[0] == 256,
                  "an entry for every byte: one bad_opcode fewer for each instruction or fused instruction added");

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

    // The code of the instructions, in the order the loop has always laid it
    // out (the layout of a threaded loop is part of its speed): the native
    // calls, the single instructions, then the fused ones (fused_plain,
    // where a fused instruction hands its first instruction on, opens them).
#include "runtime/script/vm/run_loop_native_calls.inc"
#include "runtime/script/vm/run_loop_instructions.inc"
#include "runtime/script/vm/run_loop_fused_arithmetic.inc"
#include "runtime/script/vm/run_loop_fused_calls.inc"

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
