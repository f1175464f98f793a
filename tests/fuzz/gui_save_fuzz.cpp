// Reads arbitrary bytes as saved interfaces and panels: the first byte
// chooses the record (an interface's, read by a new interface; a panel's,
// read by a new panel itself or inside an object-graph reference of the
// class "PANEL"); the rest is the stream. No renderer runs, so panels have
// no frames, a listed bitmap refuses the interface and font names load
// nothing; texture names are only looked up. Every input must end without
// a crash, a hang (a panel tree that loops would lay itself out for ever),
// a leak or an out-of-bounds access; whatever loads is laid out, hit-tested
// and saved again. A game engine that a record named is released after the input.
// The arena runs in its stress mode; after each input every arena
// object is gone again.
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void SaveAgain(NATIVE_OBJECT* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM out;
    object->Save(out, &saved);
}

void Exercise(PANEL* panel)
{
    panel->ApplyLayout();
    // Walking the tree down from the panel ends: it never loops.
    uint32_t seen = 0;
    for (PANEL* p = panel->firstChild; p; p = p->brother)
        if (++seen > (1u << 16))
            __builtin_trap();
}

void ReadInterface(const uint8_t* data, size_t size)
{
    auto* gui = new G_U_I(nullptr);
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (gui->Load(in, MainVMThread)) {
        for (uint32_t i = 0; i < gui->GetPanelCount(); ++i)
            Exercise(gui->GetPanel(i));
        gui->PanelAt(0.5f, 0.5f);
        SaveAgain(gui);
    }
    gui->DeleteLater();
}

void ReadPanel(const uint8_t* data, size_t size, bool inGraph)
{
    FIRST_REFERENCE_DATA held;
    if (LoadClassRecord(&PanelRegistration, data, size, inGraph, held)) {
        auto* panel = static_cast<PANEL*>(held.value.GetObject());
        if (panel->GetClassRegistration() != &PanelRegistration)
            __builtin_trap();
        Exercise(panel);
        SaveAgain(panel);
    }
}

void ReadChosen(const uint8_t* data, size_t size)
{
    switch (data[0] % 3) {
    case 0:
        ReadInterface(data + 1, size - 1);
        break;
    case 1:
        ReadPanel(data + 1, size - 1, false);
        break;
    default:
        ReadPanel(data + 1, size - 1, true);
        break;
    }
}

} // namespace

// A record may name the game engine, whose registration makes the
// singleton: it goes with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget();
    return RunSaveInput(data, size, ReadChosen);
}
