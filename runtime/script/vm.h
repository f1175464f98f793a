// VM: the virtual machine of one prepared program. It runs the program's
// byte code on any VM_THREAD (RunFunction), calls natives, holds the tracer
// and the breakpoint hook, and writes error reports to the program output.
//
// What always holds: the code is followed by kCodePadding zero bytes, so an
// instruction whose operands run past the end (reachable only by a forged
// return address) reads zeros, never outside the code; every handler checks
// the stack, frame and table bounds it depends on before it touches a
// value; the script lock is held for the whole of each instruction, let go
// between slices of instructions and on every return.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/script/native_object.h"
#include "runtime/script/script_value.h"

class COMPILED;
class VM_THREAD;
struct GLOBAL;

constexpr uint32_t kCodePadding = 8;

// The error texts of the run loops and of CallNative (8-bit, Latin-1).
extern const char* const kVMErrorTexts[5];
enum VM_ERROR { VM_ERROR_PC, VM_ERROR_OPCODE, VM_ERROR_STACK, VM_ERROR_TRACE, VM_ERROR_ROOTS };

class VM : public FIRST_REFERENCE {
public:
    using BREAKPOINT_HANDLER = std::function<void(uint32_t pc, VM_THREAD* thread)>;
    static constexpr uint32_t kReturnMarker = 0xFFFFFFFFu;

    // code holds size bytes and kCodePadding zero bytes after them.
    VM(COMPILED* program, uint32_t globalCount, GLOBAL* globals, const uint8_t* code, uint32_t size);
    ~VM() override;

    // Runs from the entry offset until the matching Rts reaches the marker.
    bool RunFunction(VM_THREAD* thread, uint32_t entry);

    void Write(const char* text) const;

    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    COMPILED* program;
    uint32_t globalCount;
    GLOBAL* globals;
    const uint8_t* code;
    uint32_t codeSize;
    SCRIPT_VALUE tracer;
    uint8_t tracerEnabled = 1;
    uint8_t inBreakpoint = 0;
    BREAKPOINT_HANDLER breakpointHandler;
    // Instructions this VM may still run before its runs fail ("VM : step
    // limit"); 0 is no limit. Hosts that run untrusted code set it.
    uint64_t stepLimit = 0;
    // What the innermost run on this operating-system thread may not undo:
    // the frames and function-stack entries that were open when it began
    // (KillLocals and Rts fail rather than close or pop them).
    static thread_local int32_t frameFloor;
    static thread_local int32_t depthFloor;
    // Random generator seed of the Rand instruction.
    static thread_local uint32_t randomSeed;
};

// One instruction: the opcode byte is consumed (thread.pc is just past it).
using VM_HANDLER = bool (*)(VM& vm, VM_THREAD& thread);

// The handler tables of the instruction families, filled by each family's
// file; a null entry is an instruction this build does not run.
void InstallValueHandlers(VM_HANDLER* table);
void InstallCallHandlers(VM_HANDLER* table);
void InstallListHandlers(VM_HANDLER* table);
void InstallObjectHandlers(VM_HANDLER* table);
