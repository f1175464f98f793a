// The fixture of the script tests: starts the script system with a small
// arena (collections come early) and stops it after each test. In a stress
// twin (kStress, tests/support/gc_stress.h) the manager collects on every
// allocation, moves every live object each time and poisons what it left.
//
// Also: stand-ins for functions and processes (opaque to the values, so
// plain records cast to the incomplete types), an arena object for tests
// that holds one value, and object saving by class registration name.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/support/gc_stress.h"

struct FAKE_PROCESS {
    const char* name;
};
struct FAKE_FUNCTION {
    const char* name;
    FAKE_PROCESS* owner;
};

inline FUNCTION* AsFunction(FAKE_FUNCTION* f) { return reinterpret_cast<FUNCTION*>(f); }
inline PROCESS_ID* AsProcess(FAKE_PROCESS* p) { return reinterpret_cast<PROCESS_ID*>(p); }
inline FAKE_FUNCTION* Fake(const FUNCTION* f) { return reinterpret_cast<FAKE_FUNCTION*>(const_cast<FUNCTION*>(f)); }
inline FAKE_PROCESS* Fake(PROCESS_ID* p) { return reinterpret_cast<FAKE_PROCESS*>(p); }

// Processes 0 and 1 and their functions, known to the links by index.
extern FAKE_PROCESS g_processes[2];
extern FAKE_FUNCTION g_functions[3];  // "Run" and "Stop" of process 0, "Run" of process 1

// An arena object holding one value (which may hold a list or an object).
class HOLDER : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 40;
    SCRIPT_VALUE held;
    static int destroyed;

    ~HOLDER() override { ++destroyed; }
    void RegisterNatives(NATIVE_FUNCTION_ARRAY&) override {}
    const char* GetClassName() const override { return "Holder"; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override { out.AppendUtf8("holder"); }
    void Mark() override
    {
        if (MarkSelf())
            held.Mark();
    }
    void Relocate(const RELOCATION_TABLE& table) override
    {
        NATIVE_OBJECT::Relocate(table);
        held.Relocate(table);
    }
    void DropProcess(PROCESS_ID* process) override
    {
        NATIVE_OBJECT::DropProcess(process);
        held.DropProcess(process);
    }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override { return held.Save(io, saved); }
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
};

// A holder of a given logical size, for exact-fit allocations.
HOLDER* NewHolderSized(uint32_t logicalSize);
// Garbage (holders nothing holds) allocated until `leave` logical bytes of
// the arena stay free; without stress, no collection runs.
void FillArenaWithGarbage(uint32_t leave);

class ScriptTest : public ::testing::Test {
protected:
    static constexpr uint32_t kArenaSize = 8192;

    void SetUp() override;
    void TearDown() override;
    // For tests of whole programs, after SetUp: values link to the
    // programs' own functions and processes, and a failing program reports
    // without asking (its message boxes answer Cancel).
    void SetUpForPrograms();
    // Starts the script system again with an arena of the given size, for
    // tests that need more room than the small default.
    void RestartWithArena(uint32_t size);

    MEMORY_MANAGER& Manager() { return *GetMemoryManager(); }
    VM_THREAD& Main() { return *MainVMThread; }
};

std::string Utf8(const STRING& text);
std::string Utf8(STRING* owned);  // deletes it
// The bytes written by a save, as an IO_MEM gives them.
std::vector<uint8_t> Bytes(const class IO_MEM& io);
