// Reads arbitrary bytes as saved pads: the first byte chooses the data of
// one pad (PAD::Load into a new pad) or an object-graph reference
// (LoadObject, which may name pads and script-driven records nested in
// them); the rest is the stream. The game engine's pads stand in as two
// pads of the names a save most likely holds ("KEY_CONTROL" and a
// controller's), and function values load by name from a program of 16
// functions f0 .. f15. The arena runs in its stress mode, so every
// allocation collects and moves every object. Every input must end without
// a crash, a hang, a leak or an out-of-bounds access; whatever loads is
// saved again, and its pad updated (running its script-driven functions).
// After each input every pad, script-driven controller, device pad and
// arena object is gone again.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/input_links.h"
#include "runtime/services/input/key_control.h"
#include "runtime/services/input/pad.h"
#include "runtime/services/input/script_control.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

char g_standIn;
COMPILER* g_program = nullptr;
FIRST_REFERENCE_DATA* g_enginePads[2] = {};

PROCESS_ID* StandIn() { return reinterpret_cast<PROCESS_ID*>(&g_standIn); }

PAD* NextEnginePad(PAD* after)
{
    bool passed = after == nullptr;
    for (FIRST_REFERENCE_DATA* held : g_enginePads) {
        auto* pad = held ? static_cast<PAD*>(held->value.GetObject()) : nullptr;
        if (!pad)
            continue;
        if (passed)
            return pad;
        passed = pad == after;
    }
    return nullptr;
}

SCRIPT_VALUE_LINKS MakeLinks()
{
    SCRIPT_VALUE_LINKS links = GetProgramValueLinks();
    links.functionOwner = [](const FUNCTION*) { return StandIn(); };
    links.saveProcessID = [](IO& io, PROCESS_ID*, FIRST_REFERENCE_LIST*) { return io.WriteULong(7); };
    links.loadProcessID = [](IO& io, VM_THREAD*) {
        uint32_t stored;
        return io.ReadULong(stored) && stored == 7 ? StandIn() : nullptr;
    };
    links.findFunction = [](PROCESS_ID*, const char* name) { return g_program->FindFunction(name); };
    return links;
}

// After the script system started: the target's links, program and pads.
void StartPads()
{
    static const SCRIPT_VALUE_LINKS links = MakeLinks();
    SCRIPT_VALUE::SetLinks(&links);
    std::string source;
    for (int b = 0; b < 16; ++b)
        source += "to f" + std::to_string(b) + " [ return " + std::to_string(b % 3) + " ]\n";
    g_program = new COMPILER();
    if (!g_program->Load(reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size())) ||
        !g_program->Prepare())
        __builtin_trap();
    INPUT_LINKS input;
    input.nextEnginePad = NextEnginePad;
    SetInputLinks(&input);
}

void MakeEnginePads()
{
    const char* names[2] = {"KEY_CONTROL", "28e045e-0-0-00"};
    for (int i = 0; i < 2; ++i) {
        g_enginePads[i] = new FIRST_REFERENCE_DATA();
        PAD* pad = PAD::Create();
        g_enginePads[i]->value.SetObject(pad);
        if (i == 0)
            pad->SetController(new KEY_CONTROL(), true);
        else
            pad->SetController(CONTROL_MANAGER::Get().TakePadNamed(names[i]), false);
    }
}

void DropEnginePads()
{
    for (FIRST_REFERENCE_DATA*& held : g_enginePads) {
        delete held;
        held = nullptr;
    }
}

void ReadPad(const uint8_t* data, size_t size)
{
    MakeEnginePads();
    {
        IO_MEM_EXTERNAL in(data + 1, uint32_t(size - 1), false);
        FIRST_REFERENCE_DATA held;
        if (data[0] % 2 == 0) {
            PAD* pad = PAD::Create();
            held.value.SetObject(pad);
            NATIVE_OBJECT* loaded = pad->Load(in, MainVMThread);
            held.value.Clear();
            held.value.SetObject(loaded);
        } else {
            held.value.SetObject(LoadObject(&in, MainVMThread));
        }
        NATIVE_OBJECT* object = held.value.GetObject();
        if (object) {
            FIRST_REFERENCE_LIST saved;
            IO_MEM out;
            SaveObject(object, &out, &saved);
            if (std::strcmp(object->GetClassName(), "PadControl") == 0)
                static_cast<PAD*>(object)->Update();
        }
        SCRIPT_CONTROL::UpdateAll();
    }
    DropEnginePads();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget(StartPads);
    RunSaveInput(data, size, ReadPad, {1, 1u << 12});
    if (SCRIPT_CONTROL::GetCount() != 0)
        __builtin_trap();
    CONTROL_MANAGER::Get().Release();
    return 0;
}
