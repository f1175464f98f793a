// The set-up and the final check that the script fuzz targets share: the
// script system started once with a small arena in its stress mode (every
// allocation collects and moves every object), the check that an input
// left nothing behind in the arena, a call of a program's function with
// integer arguments that leaves the thread empty, and the round trip of a
// compiled program through its saved form.
//
// What always holds: a target that finds objects left after an input stops
// at once (a trap), so the fuzzer reports the input.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/base/text/held_memory.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/script/program/program.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/values/script_value.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/support/object_links.h"

// The one script the object-graph target's process loader knows (by the
// names "Hero" and "Levels/Hero"), run by owners of its registered class
// "FUZZ_OWNER"; the seed generator saves a process of it.
constexpr char kFuzzHeroSource[] =
    "set a 7\n"
    "class C set x 0 to m : return 1 end end\n"
    "class D inherit C set y 0 end\n"
    "to f [ return 2 ]\n";

// kFuzzHeroSource compiled, as the targets' process loaders hand it out.
inline std::vector<uint8_t> CompiledFuzzHero()
{
    COMPILER compiler;
    compiler.Load(reinterpret_cast<const uint8_t*>(kFuzzHeroSource), uint32_t(std::strlen(kFuzzHeroSource)));
    IO_MEM io;
    if (!compiler.SaveCompiledProgram(io, false))
        __builtin_trap();
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

// The arena of every script fuzz target: small, so collections come early.
constexpr uint32_t kFuzzArenaSize = 1u << 16;

// What the values of a fuzzed program may hold. A program that copies a
// list into itself doubles what it holds at every step: at the game's limit
// (a gigabyte) each of its thousands of steps would copy that much, and
// the run would outlast any fuzzing time and memory; here it fails with
// "out of memory" after a few, as it would in a game at the limit.
constexpr uint64_t kFuzzHeldLimit = 64ull << 20;

inline void StartStressedScripts(const SCRIPT_VALUE_LINKS& links)
{
    StartScriptSystem(kFuzzArenaSize);
    GetMemoryManager()->SetStress(true);
    SCRIPT_VALUE::SetLinks(&links);
}

// For targets that run programs: the programs' own links, every message box
// answered "cancel" without a screen and run errors that never stop.
inline void StartStressedPrograms()
{
    StartStressedScripts(GetProgramValueLinks());
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
    SCRIPT::SetWhatOnError(2);
}

// A saved object naming "GAME_ENGINE" is the game's engine, which a game
// always has and the loader makes when there is none: an input's engine
// goes with its input.
inline void ReleaseTheInputsEngine()
{
    if (GetExistingGameEngine())
        ReleaseGameEngine();
}

// Names what is left on standard error, then traps (the fuzzer keeps the
// input).
inline void TrapUnlessArenaEmpty()
{
    // A collection deletes objects whose destructors let go of roots they
    // held (a sound holder's sounds root their effects): what those roots
    // kept goes at the next collection, so collect until nothing more goes.
    MEMORY_MANAGER* manager = GetMemoryManager();
    uint32_t before;
    do {
        before = manager->GetObjectCount();
        manager->Collect();
    } while (manager->GetObjectCount() != 0 && manager->GetObjectCount() < before);
    if (manager->GetObjectCount() == 0)
        return;
    manager->ForEachObject([](NATIVE_OBJECT* object) { std::fprintf(stderr, "left: %s\n", object->GetClassName()); });
    __builtin_trap();
}

// Calls a function value of a program with as many copies of an integer as
// it takes (eight at the most); arguments a call could not take stay the
// caller's and are dropped, and so are frames a failed call left. A call
// that leaves a function on the thread's function stack traps.
inline void CallWithIntegers(SCRIPT& program, VM_THREAD& thread, const SCRIPT_VALUE& function,
                             uint32_t parameterCount, int32_t value)
{
    SCRIPT_VALUE argument;
    argument.SetInteger(value);
    for (uint32_t k = 0; k + 1 < parameterCount && k < 8; ++k)
        thread.Push(argument);
    SCRIPT_VALUE result;
    program.CallFunctionResult(&thread, function, &result, true);
    thread.Pop(uint32_t(thread.sp));
    while (thread.frameCount > 0)
        thread.KillLocals();
    if (thread.depth != 0)
        __builtin_trap();
}

// Empties a script thread after a run that an input may have left half done.
inline void SettleThread(VM_THREAD& thread)
{
    thread.Pop(uint32_t(thread.sp));
    while (thread.frameCount > 0)
        thread.KillLocals();
    while (thread.depth > 0)
        thread.PopFunction();
    thread.result.Clear();
}

// A program that compiled must save its compiled form and that form must
// load again (every operand the compiler wrote passes the loader's checks);
// traps otherwise.
inline void TrapUnlessTheSavedFormLoads(COMPILER& program, bool strip)
{
    IO_MEM io;
    if (!program.SaveCompiledProgram(io, strip))
        __builtin_trap();
    SCRIPT* loaded = CreateScriptFromData(io.GetData(), io.GetSize(), nullptr);
    if (!loaded || dynamic_cast<COMPILER*>(loaded))
        __builtin_trap();
    // The handle the program was made with deletes it.
    delete loaded->process;
}

// Reads the bytes as the save record of a new arena object that `make`
// answers (null: nothing to read), read by the object itself; whatever
// loads is saved again (with a list of the objects written, whose remap
// tables are then cleared, when `listSaved`) and must load into another new
// object, else the fuzzer stops.
template <typename MAKE>
inline void TrapUnlessARecordLoadsAgain(MAKE make, const uint8_t* data, size_t size, bool listSaved)
{
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(make());
    if (held.value.type != TYPE_OBJECT)
        return;
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (!held.value.GetObject()->Load(in, MainVMThread))
        return;
    IO_MEM out;
    FIRST_REFERENCE_LIST saved;
    if (!held.value.GetObject()->Save(out, listSaved ? &saved : nullptr))
        __builtin_trap();
    if (listSaved)
        ClearRemapTables();
    FIRST_REFERENCE_DATA again;
    again.value.SetObject(make());
    if (again.value.type != TYPE_OBJECT)
        return;
    IO_MEM_EXTERNAL back(out.GetData(), out.GetSize(), false);
    if (!again.value.GetObject()->Load(back, MainVMThread))
        __builtin_trap();
}

// The input as the object-graph reader meets a full form of the class:
// 'O_DA', an id, the class text, then the input; what the reader answers.
inline NATIVE_OBJECT* LoadFramedObject(const char* className, const uint8_t* data, size_t size)
{
    IO_MEM framed;
    framed.WriteULong(MakeTag('O', '_', 'D', 'A'));
    framed.WriteULong(0);
    framed.WriteULong(1);
    framed.WriteString(className);
    framed.Append(data, uint32_t(size));
    IO_MEM_EXTERNAL in(framed.GetData(), framed.GetSize(), false);
    return LoadObject(&in, MainVMThread);
}

// The input as a record of the class: read by a new object of the class
// itself, or (`inGraph`) inside a framed object-graph reference. The loaded
// object, held by `held` (null when nothing loaded or the arena is full).
inline NATIVE_OBJECT* LoadClassRecord(const CLASS_REGISTRATION* registration, const uint8_t* data, size_t size,
                                      bool inGraph, FIRST_REFERENCE_DATA& held)
{
    held.value.Clear();
    NATIVE_OBJECT* loaded = nullptr;
    if (inGraph) {
        loaded = LoadFramedObject(registration->name, data, size);
    } else {
        held.value.SetObject(registration->create());
        if (held.value.type != TYPE_OBJECT)
            return nullptr;
        IO_MEM_EXTERNAL in(data, uint32_t(size), false);
        loaded = held.value.GetObject()->Load(in, MainVMThread);
        held.value.Clear();
    }
    if (loaded)
        held.value.SetObject(loaded);
    return loaded;
}

// The class a saved-object input names with its first byte: one of the
// `count` registry names, read by the object itself (`inGraph` false) or
// inside an object-graph reference. Traps when the class cannot be made.
inline const CLASS_REGISTRATION* ChosenClass(uint8_t first, const char* const* classes, uint32_t count,
                                             bool& inGraph)
{
    const uint32_t choice = first % (2 * count);
    inGraph = choice >= count;
    const CLASS_REGISTRATION* registration = FindClassRegistration(classes[choice % count]);
    if (!registration || !registration->create)
        __builtin_trap();
    return registration;
}

// After a saved-object input: event objects it made (which live in the
// event system until released) and queued objects deleted, processes, bound
// descriptors and remap tables released; the arena must be empty.
inline void EndSavedObjectInput()
{
    ReleaseEvents();
    FlushDeletedObjects();
    ReleaseProcessList();
    ReleaseScriptableDescriptors();
    ClearRemapTables();
    TrapUnlessArenaEmpty();
}
