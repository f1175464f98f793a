// Script virtual machine (vm/): the run loop and its handlers, VM and script threads, process handles, profiler, locks.
//
// VM: the virtual machine of one prepared program. It runs the program's
// byte code on any VM_THREAD (RunFunction), calls natives, holds the tracer
// and the breakpoint hook, and writes error reports to the program output.
//
// What always holds: the code is followed by kCodePadding zero bytes, so an
// instruction whose operands run past the end (reachable only by a forged
// return address) reads zeros, never outside the code; every handler checks
// the stack, frame and table bounds it depends on before it touches a
// value; the script lock is held for the whole of each instruction, let go
// between slices of instructions and on every return; the dispatch bytes
// are always those of the current code (SetCode makes them again).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "runtime/script/objects/native_object.h"
#include "runtime/script/values/script_value.h"

class SCRIPT;
class IO;
class VM_THREAD;
struct GLOBAL;
struct NATIVE_FUNCTION;
struct NATIVE_ROW;

constexpr uint32_t kCodePadding = 8;

// The error texts of the run loops and of CallNative (8-bit, Latin-1).
extern const char* const kVMErrorTexts[5];
enum VM_ERROR { VM_ERROR_PC, VM_ERROR_OPCODE, VM_ERROR_STACK, VM_ERROR_TRACE, VM_ERROR_ROOTS };

class VM : public FIRST_REFERENCE {
public:
    using BREAKPOINT_HANDLER = std::function<void(uint32_t pc, VM_THREAD* thread)>;
    static constexpr uint32_t kReturnMarker = 0xFFFFFFFFu;

    // code holds size bytes and kCodePadding zero bytes after them.
    VM(SCRIPT* program, uint32_t globalCount, GLOBAL* globals, const uint8_t* code, uint32_t size);
    ~VM() override;

    // Runs from the entry offset until the matching Rts reaches the marker.
    // What the values throw inside (guarded_call.h) fails the run with its
    // reason.
    bool RunFunction(VM_THREAD* thread, uint32_t entry);
    // The debugger's stepping: continues the thread from its pc. Mode 0
    // steps into calls, 1 over them, 2 runs to the end of the function;
    // modes 0 and 1 stop at the stop offset of the current function.
    bool RunTraced(VM_THREAD* thread, uint32_t stopOffset, int32_t mode);

    // Calls a hook (the tracer, an on-change function) between
    // instructions: with the tracer off, the result register, sp, frames
    // and pc saved and restored; the argument, when given, is its one
    // parameter. A function whose parameter count does not match (one for
    // self, plus the argument) is not called: its frame would reach into
    // the interrupted code's values.
    void CallHook(VM_THREAD& thread, const SCRIPT_VALUE& function, NATIVE_OBJECT* argument);
    void CallTracer(VM_THREAD& thread);

    // Per global: 'GBL_', the name, the value; then 'END_'. The AND of the
    // writes.
    bool SaveGlobals(IO& io, FIRST_REFERENCE_LIST* saved);
    // Reads globals back by name (an unknown name's value is read and
    // dropped) up to 'END_'; false on a failed read or an unknown tag.
    bool LoadGlobals(IO& io, VM_THREAD* thread);

    // The program's code moved or grew (a lambda compiled at run time);
    // code holds size bytes and kCodePadding zero bytes after them. The
    // dispatch bytes are made again from the new code.
    void SetCode(const uint8_t* bytes, uint32_t size);

    void Write(const char* text) const;

    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    SCRIPT* program;
    uint32_t globalCount;
    GLOBAL* globals;
    const uint8_t* code;
    uint32_t codeSize;
    // What RunFunction runs at each code byte: its opcode or a fused
    // instruction (fused_code.h); codeSize + kCodePadding bytes.
    std::vector<uint8_t> dispatchCodes;
    SCRIPT_VALUE tracer;
    uint8_t tracerEnabled = 1;
    uint8_t inBreakpoint = 0;
    BREAKPOINT_HANDLER breakpointHandler;
    // Where the last failed run of RunFunction stood when it failed (a code
    // offset inside the failing instruction), for the error report's source.
    uint32_t failedPc = 0;
    // Instructions this VM may still run before its runs fail ("VM : step
    // limit"); 0 is no limit. Hosts that run untrusted code set it.
    uint64_t stepLimit = 0;
    // Slices this VM may still run before its runs fail ("VM : step
    // limit"); 0 is no limit. A slice is at most 64 jumps, calls, returns
    // and instructions run by their handlers, and the straight-line code
    // between them, which keep their fast paths: hosts that run untrusted
    // code at full speed set it rather than stepLimit.
    uint64_t sliceLimit = 0;
    // What the innermost run on this operating-system thread may not undo:
    // the frames and function-stack entries that were open when it began
    // (KillLocals and Rts fail rather than close or pop them).
    static thread_local int32_t frameFloor;
    static thread_local int32_t depthFloor;
    // Random generator seed of the Rand instruction.
    static thread_local uint32_t randomSeed;
    // The VM whose run is the innermost one on this operating-system
    // thread, or null outside runs: natives report through its program.
    static thread_local VM* running;
    // The thread that innermost run runs on (null outside runs).
    static thread_local VM_THREAD* runningThread;
    static inline std::atomic<uint64_t> s_runsBegun{0};
    // Where the innermost run on this operating-system thread stands
    // ("function frame, file Main.logo, line 4"; "" outside runs): read
    // between slices, when the thread's pc is the run loop's.
    static std::string RunningPlace();
    // How many runs (RunFunction calls: a top level, a function called by
    // a native or the engine) have begun in the process, on any thread.
    static uint64_t RunsBegun() { return s_runsBegun.load(std::memory_order_relaxed); }

    // The row of a native call, or null past its table: each native table
    // of the program has its rows counted on its first call (a table's
    // rows never change while a program runs with it), so a call finds its
    // row in O(1) however far down the table it lies. With the script lock
    // held.
    const NATIVE_ROW* NativeRow(const NATIVE_FUNCTION& descriptor, uint32_t table, uint32_t row);
    // Whether `self` takes the calls of native table `table` (its IsA of
    // the descriptor's class name), NativeRow having just found the row.
    // An object of the type that answered yes last time is not asked
    // again: the answer of an object that is not scripted depends on its
    // type alone (an instance of a script class answers by its class, so
    // it is always asked). With the script lock held.
    bool SelfFits(uint32_t table, const NATIVE_FUNCTION& descriptor, NATIVE_OBJECT* self);
    // The row a CallNative (`operands` just past its opcode) of this
    // program calls on `object` when the cache of its native table holds
    // it (a table counted by NativeRow, an object of the type SelfFits
    // took, enough arguments); null when only the handler can tell.
    // `checked`: a bit per native table whose descriptor the calling run
    // found as NativeRow counted it since that run last ran anything but
    // its own fast paths (a handler, a native's function, the slow way
    // between instructions: only those change a program's natives or a
    // descriptor); such a table's descriptor is not tested again.
    // `checkedBound`: KnownBoundRow's set, which a table found as counted
    // but bound joins (its calls go the bound way, which then need not
    // test it again).
    inline const NATIVE_ROW* KnownRow(const uint8_t* operands, const SCRIPT_VALUE& object,
                                      uint64_t (&checked)[4], uint64_t (&checkedBound)[4]) const;
    // The row a CallNative of this program calls on the object its native
    // table is bound to (`self`) when the cache of that table holds it (a
    // table counted by NativeRow whose descriptor is bound, enough
    // arguments); null when only the handler can tell. `checked` as for
    // KnownRow, but a set of its own: a bit says the table's descriptor was
    // found as counted and bound.
    inline const NATIVE_ROW* KnownBoundRow(const uint8_t* operands, NATIVE_OBJECT*& self,
                                           uint64_t (&checked)[4]) const;

    // A failed run's report, then the arena's refusal that caused it and
    // the line naming where it stood. The same report at the same place as
    // the last one (a frame function failing every frame) is not written
    // again: it is counted, and "... repeated N times" written at every
    // power of ten and when another failure comes.
    // `words` say what happened in plain words (failure_words.h), before
    // the place line, and only with it.
    void WriteFailure(uint32_t pc, const std::string& report, const std::string& words = std::string());
    // The report of a run an interrupt stops: "VM : interrupted by SIGINT"
    // and the place of every run it stops on this operating-system thread,
    // innermost first. Written once in the process: the runs that fail
    // after it until the end functions run (its callers, the scripts a
    // frame still calls) write nothing.
    void WriteInterruption(uint32_t pc);
    // What a native call that fails the run says before the run's report
    // (written by the WriteFailure that follows, as part of its report).
    void NoteFailure(const std::string& text) { m_pendingFailure += text; }
    // Whether the last failure stood at pc (a native's failure box for it
    // is not shown again).
    bool RepeatsLastFailure(uint32_t pc) const;
    // The report of the last failure written (its text and the line saying
    // where it stood), as the log got it.
    const std::string& LastFailureText() const { return m_lastFailure; }
    // The line after a run error's report that says where it stood: the
    // function, and the script file and line when the program knows them
    // (programs compiled from source); empty when neither is known.
    std::string FailurePlace(uint32_t pc) const;
    // The function, file and line of the code at pc, "" when unknown.
    std::string CodePlace(uint32_t pc) const;
    // "script memory full: N of M bytes in use" when the arena refused a
    // block since the last allocation (the cause of the failure at hand).
    static std::string MemoryRefusal();

    // The last failure was the same as the one before (see WriteFailure).
    uint8_t lastFailureRepeated = 0;
    // A failed native's box was shown for the failure at hand (its text
    // stands for the run's report): the error reaction shows no other.
    uint8_t failureBoxShown = 0;

private:
    // RunFunction's run; `savedRunning` is the thread's running flag as the
    // run found it.
    bool RunFunctionUnguarded(VM_THREAD* thread, uint32_t entry, uint8_t& savedRunning);
    void WriteTracedFailure(VM_THREAD& thread, uint8_t opcode);
    // A failure unlike the last: the last one's count first, then the report,
    // which becomes the last.
    void WriteNewFailure(uint32_t pc, const std::string& text);
    void WriteRepeats() const;

    std::string m_pendingFailure;
    std::string m_lastFailure;
    uint32_t m_lastFailurePc = 0;
    uint32_t m_failureRepeats = 0;

    // What the calls through one native table found: the descriptor and
    // its rows as they were counted, and the type of the last object that
    // took a call (null while none did). The run loop calls straight
    // through them while they still hold.
    struct NATIVE_ROWS {
        const NATIVE_FUNCTION* descriptor;
        const NATIVE_ROW* rows;
        const char* name;
        uint32_t count;
        const std::type_info* selfType;
    };
    // By native table index: a CallNative names its table by a byte, so
    // every index it can name has its entry.
    static constexpr uint32_t kNativeTables = 256;
    NATIVE_ROWS m_nativeRows[kNativeTables] = {};
};

// One instruction: the opcode byte is consumed (thread.pc is just past it).
using VM_HANDLER = bool (*)(VM& vm, VM_THREAD& thread);

// The handler tables of the instruction families, filled by each family's
// file; a null entry is an instruction this build does not run.
void InstallValueHandlers(VM_HANDLER* table);
void InstallCallHandlers(VM_HANDLER* table);
// The handler of CallNative, which the run loop also calls straight from
// its dispatch.
bool RunCallNative(VM& vm, VM_THREAD& thread);
void InstallListHandlers(VM_HANDLER* table);
void InstallObjectHandlers(VM_HANDLER* table);
