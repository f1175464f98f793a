// The input wiring, frame by frame: a virtual SDL joystick plugged in
// before the program starts and synthetic key events reach a main script
// that reads the engine's pads through "PadControl" natives in its on-frame
// function. The engine makes one pad per controller, then the keyboard pad,
// then a mouse per pointing device; each frame updates every pad, then the
// script-driven pads, before the engine's scripts; a rebuilt engine finds
// the devices free again.
#include <SDL.h>

#include <memory>

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/input_links.h"
#include "runtime/services/input/mouse.h"
#include "runtime/services/input/pad.h"
#include "runtime/services/input/script_control.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/services/input/virtual_controller.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

using Trace = std::vector<std::string>;

// _TestPad n: the engine's pad n. _TestVirtualPad L: a new script-driven
// pad over the 16 functions of L.
bool TestPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index = 0;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    thread->result.Clear();
    thread->result.SetObject(GetExistingGameEngine()->GetPad(uint32_t(index)));
    return true;
}

bool TestVirtualPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_LIST)
        return false;
    PAD* pad = NewScriptDrivenPad(*arguments[0].GetList());
    thread->result.Clear();
    thread->result.SetObject(pad);
    return pad != nullptr;
}

const NATIVE_ROW kProbe[] = {
    {"_TestPad", 1, {TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_OBJECT, TestPad, "Test.", "PadControl"},
    {"_TestVirtualPad", 1, {TYPE_LIST, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_OBJECT, TestVirtualPad, "Test.",
     "PadControl"},
    NATIVE_ROW_END,
};

// Reads the controller's pad and the keyboard pad every frame: the value
// of Attack1, whether a click of it is waiting (taken), and Up.
const char* const kReadPadsEveryFrameMain =
    "set pad _TestPad 0\n"
    "set keys _TestPad 1\n"
    "to frame [\n"
    "  _Print [\"pad \" pad._PushValue pad._Attack1 \" \" pad._ClickValue pad._Attack1 0.5 \" \" pad._PushValue "
    "pad._Up]\n"
    "  _Print [\"keys \" keys._PushValue keys._Attack1 \" \" keys._ClickValue keys._Attack1 0.5]\n"
    "]\n"
    "_SetOnFrame @frame\n"
    "_Print \"main done\"\n";

// The controller's device button behind logical Attack1 (value index 9 of
// the default map) and the key behind the keyboard pad's Attack1.
constexpr int kAttackButton = 2;
constexpr SDL_Scancode kAttackKey = SDL_SCANCODE_Z;

} // namespace

class EngineInputTest : public GameEngineTest {
protected:
    void BeforeEngine() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        if (SDL_NumJoysticks() > 0)
            GTEST_SKIP() << "a real controller is plugged in";
        m_controller = std::make_unique<VIRTUAL_CONTROLLER>(0x45e, 0x28e);
        // As the program starts: the devices, one poll, then the engine.
        StartInputDevices(nullptr);
        PollInputDevices();
    }
    void TearDown() override
    {
        GameEngineTest::TearDown();
        m_controller.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // One pass of the main loop: the devices' poll, then the tick.
    void Frame()
    {
        PollInputDevices();
        Pass();
    }

    std::unique_ptr<VIRTUAL_CONTROLLER> m_controller;
};

TEST_F(EngineInputTest, TheEngineHasAPadPerControllerThenTheKeyboardsThenTheMice)
{
    ASSERT_EQ(Engine().pads.size(), 2u);
    auto* controller = static_cast<PAD*>(Engine().GetPad(0));
    auto* keyboard = static_cast<PAD*>(Engine().GetPad(1));
    EXPECT_EQ(controller->GetName(), m_controller->ExpectedName());
    EXPECT_FALSE(controller->OwnsController());
    EXPECT_STREQ(keyboard->GetName(), "KEY_CONTROL");
    EXPECT_TRUE(keyboard->OwnsController());
    EXPECT_FALSE(CONTROL_MANAGER::Get().HasFreePad());
    // SDL merges the pointing devices: one mouse.
    ASSERT_EQ(Engine().mice.size(), 1u);
    EXPECT_NE(Engine().GetMouse(0)->GetDevice(), nullptr);
    EXPECT_FALSE(CONTROL_MANAGER::Get().HasFreeMouse());
    // The pads' links reach the engine's list.
    EXPECT_EQ(InputLinks().nextEnginePad(nullptr), controller);
    EXPECT_EQ(InputLinks().nextEnginePad(controller), keyboard);
    EXPECT_EQ(InputLinks().nextEnginePad(keyboard), nullptr);
}

TEST_F(EngineInputTest, AScriptReadsTheControllerAndTheKeyboardFrameByFrame)
{
    ASSERT_TRUE(RunMainWith(kReadPadsEveryFrameMain, kProbe)) << RawOutput();
    ASSERT_TRUE(StartRenderer());
    Frame();  // at rest
    m_controller->Button(kAttackButton, true);
    Frame();  // pressed: a click waits and is taken
    Frame();  // held: no new click
    m_controller->Button(kAttackButton, false);
    m_controller->Hat(SDL_HAT_UP);
    PushKey(kAttackKey, true);
    Frame();  // the key pressed; the hat up
    Frame();  // the key held
    PushKey(kAttackKey, false);
    m_controller->Hat(SDL_HAT_CENTERED);
    Frame();  // all released
    const Trace expected = {
        "pad 0.000000 false 0.000000", "keys 0.000000 false",  //
        "pad 1.000000 true 0.000000",  "keys 0.000000 false",  //
        "pad 1.000000 false 0.000000", "keys 0.000000 false",  //
        "pad 0.000000 false 1.000000", "keys 1.000000 true",   //
        "pad 0.000000 false 1.000000", "keys 1.000000 false",  //
        "pad 0.000000 false 0.000000", "keys 0.000000 false",  //
    };
    EXPECT_EQ(OutputAfter("main done"), expected) << RawOutput();
}

TEST_F(EngineInputTest, AKeyTappedBetweenTwoFramesStillClicks)
{
    ASSERT_TRUE(RunMainWith(kReadPadsEveryFrameMain, kProbe)) << RawOutput();
    ASSERT_TRUE(StartRenderer());
    PushKey(kAttackKey, true);
    PushKey(kAttackKey, false);
    Frame();
    Frame();
    const Trace expected = {
        "pad 0.000000 false 0.000000", "keys 1.000000 true",  //
        "pad 0.000000 false 0.000000", "keys 0.000000 false",  //
    };
    EXPECT_EQ(OutputAfter("main done"), expected) << RawOutput();
}

TEST_F(EngineInputTest, ScriptDrivenPadsUpdateAfterTheEnginePadsAndBeforeTheScripts)
{
    const std::string main = std::string("set calls 0\n") +
                             "to press [ set calls calls + 1 _Print [\"virtual \" calls] return 1 ]\n"
                             "to none [ return 0 ]\n"
                             "set L [ @none @none @none @none @press @none @none @none "
                             "@none @none @none @none @none @none @none @none ]\n"
                             "set v _TestVirtualPad L\n"
                             "to frame [ _Print [\"frame \" v._PushValue v._Attack1] ]\n"
                             "_SetOnFrame @frame\n"
                             "_Print \"main done\"\n";
    ASSERT_TRUE(RunMainWith(main, kProbe)) << RawOutput();
    ASSERT_TRUE(StartRenderer());
    EXPECT_EQ(SCRIPT_CONTROL::GetCount(), 1u);
    Frame();
    Frame();
    const Trace expected = {"virtual 1", "frame 1.000000", "virtual 2", "frame 1.000000"};
    EXPECT_EQ(OutputAfter("main done"), expected) << RawOutput();
}

TEST_F(EngineInputTest, NoInputIsReadBeforeARendererRuns)
{
    ASSERT_TRUE(RunMainWith(kReadPadsEveryFrameMain, kProbe)) << RawOutput();
    m_controller->Button(kAttackButton, true);
    Frame();
    EXPECT_TRUE(OutputAfter("main done").empty());
    ASSERT_TRUE(StartRenderer());
    Frame();
    EXPECT_EQ(OutputAfter("main done"), (Trace{"pad 1.000000 true 0.000000", "keys 0.000000 false"}));
}

TEST_F(EngineInputTest, ARebuiltEngineFindsTheDevicesFree)
{
    PAD* before = static_cast<PAD*>(Engine().GetPad(0));
    CONTROL_PAD_I* device = before->GetController();
    // As the main loop rebuilds the engine: release, then a new one before
    // the old one is deleted.
    ReleaseGameEngine();
    EXPECT_EQ(before->GetController(), nullptr);
    GAME_ENGINE* rebuilt = GetGameEngine();
    ASSERT_EQ(rebuilt->pads.size(), 2u);
    EXPECT_EQ(static_cast<PAD*>(rebuilt->GetPad(0))->GetController(), device);
    EXPECT_STREQ(static_cast<PAD*>(rebuilt->GetPad(1))->GetName(), "KEY_CONTROL");
    EXPECT_EQ(rebuilt->mice.size(), 1u);
    FlushDeletedObjects();
    EXPECT_EQ(rebuilt->pads.size(), 2u);
    EXPECT_EQ(InputLinks().nextEnginePad(nullptr), rebuilt->GetPad(0));
}
