// The input wiring of the program and the game engine: the input manager
// started on the control window, polled once per main-loop pass and
// released at exit; the engine's pads (one per game controller not yet
// taken, then the keyboard pad) and mice (one per pointing device not yet
// taken) made with the engine, updated every frame and let go with it.
#include "runtime/game/engine/engine_input.h"

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/input_links.h"
#include "runtime/services/input/key_control.h"
#include "runtime/services/input/mouse.h"
#include "runtime/services/input/pad.h"
#include "runtime/services/input/script_control.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/vm/script_lock.h"

namespace {

// The pads' view of the engine's pad list: the pad after the given one.
PAD* NextEnginePad(PAD* pad)
{
    GAME_ENGINE* engine = GetExistingGameEngine();
    return engine ? dynamic_cast<PAD*>(engine->NextPad(pad)) : nullptr;
}

const INPUT_LINKS kEngineLinks = {NextEnginePad, DebugPrint};

// A new pad on the controller, appended to the engine's list (which the
// collector rebases); false when the arena is full.
bool AppendPad(GAME_ENGINE& engine, CONTROL_PAD_I* controller, bool owned)
{
    PAD* pad = PAD::Create();
    if (!pad)
        return false;
    pad->SetController(controller, owned);
    SCRIPT_LOCKED locked;
    engine.pads.push_back(pad);
    return true;
}

} // namespace

void StartInputDevices(void* controlWindow) { CONTROL_MANAGER::Get().Init(controlWindow); }

void PollInputDevices() { CONTROL_MANAGER::Get().Poll(); }

void ReleaseInputDevices() { CONTROL_MANAGER::Get().Release(); }

void CreateEngineInput(GAME_ENGINE& engine)
{
    CONTROL_MANAGER& manager = CONTROL_MANAGER::Get();
    while (manager.HasFreePad()) {
        CONTROL_PAD_I* controller = manager.TakeFreePad();
        if (!AppendPad(engine, controller, false)) {
            manager.ReleasePad(controller);
            break;
        }
    }
    auto* keyboard = new KEY_CONTROL();
    if (!AppendPad(engine, keyboard, true))
        delete keyboard;
    while (manager.HasFreeMouse()) {
        auto* mouse = new MOUSE();
        mouse->SetDevice(manager.TakeFreeMouse(), false);
        mouse->AddRef();
        engine.mice.push_back(mouse);
    }
    SetInputLinks(&kEngineLinks);
}

void UpdateEngineInput(GAME_ENGINE& engine)
{
    // A pad's update may run script functions, which may move pads in the
    // arena: each is read from the (rebased) list when its turn comes.
    for (size_t i = 0; i < engine.pads.size(); ++i)
        if (auto* pad = dynamic_cast<PAD*>(engine.pads[i]))
            pad->Update();
    SCRIPT_CONTROL::UpdateAll();
}

void ReleaseEngineInput(GAME_ENGINE& engine)
{
    // The pads are arena objects, which the collector deletes later: they
    // give their controllers back now, so that an engine built before this
    // one is deleted finds the devices free (the keyboard pad's own
    // controller is deleted).
    for (NATIVE_OBJECT* object : engine.pads)
        if (auto* pad = dynamic_cast<PAD*>(object))
            pad->SetController(nullptr, false);
    {
        SCRIPT_LOCKED locked;
        engine.pads.clear();
    }
    for (MOUSE* mouse : engine.mice)
        MOUSE::Release(mouse);
    engine.mice.clear();
}
