// Script pads ("PadControl"): values, presses and the ring of clicks, the
// direction of the four direction buttons, the controller's binding, and
// the natives called from scripts. Expected values follow the rules of the
// press step (threshold 30, one click per press, the newest click takes a
// growing press) and of the ring (128 entries, at most 127 clicks).
#include <cmath>

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/key_control.h"
#include "tests/runtime/services/input/pad_fixture.h"

namespace {

// One update of the pad with the controller's values set first.
using VALUES = std::vector<std::pair<int, int>>;

void Frame(PAD* pad, FAKE_CONTROLLER& controller, const VALUES& values)
{
    for (auto& value : controller.values)
        value = 0;
    for (auto [button, v] : values)
        controller.values[button] = uint8_t(v);
    pad->Update();
}

} // namespace

class ScriptPadTest : public PadTest {
protected:
    void SetUp() override
    {
        PadTest::SetUp();
        controller = new FAKE_CONTROLLER();
        pad = NewPad(controller, true);
    }
    void Update(const VALUES& values) { Frame(Pad(pad), *controller, values); }

    FAKE_CONTROLLER* controller = nullptr;
    size_t pad = 0;
};

TEST_F(ScriptPadTest, ValuesAreReadOncePerUpdate)
{
    Update({{PAD_JUMP, 255}, {PAD_LEFT, 128}});
    EXPECT_FLOAT_EQ(Pad(pad)->GetValue(PAD_JUMP), 1.0f);
    EXPECT_FLOAT_EQ(Pad(pad)->GetValue(PAD_LEFT), 128.0f / 255.0f);
    EXPECT_EQ(Pad(pad)->GetValue(PAD_RIGHT), 0.0f);
    controller->values[PAD_JUMP] = 0;  // not seen before the next update
    EXPECT_FLOAT_EQ(Pad(pad)->GetValue(PAD_JUMP), 1.0f);
    // Numbers outside 0..15 name no button.
    EXPECT_EQ(Pad(pad)->GetValue(16), 0.0f);
    EXPECT_EQ(Pad(pad)->GetValue(-1), 0.0f);
    EXPECT_EQ(Pad(pad)->GetValue(1 << 30), 0.0f);
}

TEST_F(ScriptPadTest, TapProducesOneClickThatIsConsumedOnce)
{
    Update({{PAD_ATTACK1, 255}});
    Update({});
    Update({});
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_ATTACK1, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_ATTACK1, 0.0f));
}

TEST_F(ScriptPadTest, HoldingGivesOneClickUntilReleased)
{
    for (int frame = 0; frame < 5; ++frame)
        Update({{PAD_BLOCK, 200}});
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 1u);
    Update({{PAD_BLOCK, 29}});  // released: below the threshold
    Update({{PAD_BLOCK, 30}});  // pressed again
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 2u);
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_BLOCK, 0.0f));
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_BLOCK, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_BLOCK, 0.0f));
}

TEST_F(ScriptPadTest, GrowingPressLeavesOneClickOfItsStrongestValue)
{
    Update({{PAD_JUMP, 40}});
    Update({{PAD_JUMP, 120}});
    Update({{PAD_JUMP, 200}});
    Update({{PAD_JUMP, 150}});  // weaker: the click keeps 200
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 1u);
    // 0.8 x 255 = 204 > 200; 0.5 x 255 = 127 (truncated) <= 200.
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_JUMP, 0.8f));
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_JUMP, 0.5f));
}

TEST_F(ScriptPadTest, ClickLevelIsMinimumTimes255Truncated)
{
    // 0.5 x 255 = 127.5 -> 127: a press of 127 qualifies, 126 does not.
    Update({{PAD_UP, 127}});
    Update({});
    Update({{PAD_DOWN, 126}});
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_DOWN, 0.5f));
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_UP, 0.5f));
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_DOWN, 0.49f));  // 124
    // A minimum of 1.0 asks for a full press; none is there.
    Update({{PAD_START, 254}});
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_START, 1.0f));
    // A minimum that is not a number asks for nothing.
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_START, std::nanf("")));
}

TEST_F(ScriptPadTest, RingKeepsTheNewest127Clicks)
{
    // 130 presses of alternating buttons, never consumed.
    for (int press = 0; press < 130; ++press) {
        Update({{press % 2 ? PAD_JUMP : PAD_ATTACK1, 255}});
        Update({});
    }
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 127u);
    // The three oldest (presses 0, 1, 2) are gone: press 3 (Jump) is the
    // oldest kept, so consuming an Attack1 click first drops that Jump.
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_ATTACK1, 0.0f));
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 125u);
}

TEST_F(ScriptPadTest, ConsumingDropsEveryOlderClick)
{
    Update({{PAD_ATTACK1, 255}, {PAD_LEFT, 255}});
    Update({});
    Update({{PAD_JUMP, 255}});
    Update({});
    Update({{PAD_BLOCK, 255}});
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 4u);
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_JUMP, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_ATTACK1, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_LEFT, 0.0f));
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_BLOCK, 0.0f));
}

TEST_F(ScriptPadTest, ClicksOfOneUpdateFollowTheReadingOrder)
{
    // Down (3) is read before Up (2): consuming Up drops Down's click.
    Update({{PAD_UP, 255}, {PAD_DOWN, 255}});
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_UP, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_DOWN, 0.0f));
}

TEST_F(ScriptPadTest, ClicksBecomeVisibleAtTheUpdate)
{
    Update({{PAD_JUMP, 255}});
    Update({});
    Update({{PAD_JUMP, 255}});
    Update({});
    // The first Jump click becomes the last visible one for this frame.
    Pad(pad)->LimitClicksTo(PAD_JUMP);
    EXPECT_EQ(Pad(pad)->GetVisibleClickCount(), 1u);
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_JUMP, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_JUMP, 0.0f));
    Update({});
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_JUMP, 0.0f));
    // A button without clicks leaves the window as it is.
    Update({{PAD_START, 255}});
    Pad(pad)->LimitClicksTo(PAD_BLOCK);
    EXPECT_EQ(Pad(pad)->GetVisibleClickCount(), 1u);
}

TEST_F(ScriptPadTest, ClearingForgetsEveryPendingClick)
{
    for (int press = 0; press < 5; ++press) {
        Update({{PAD_ATTACK2, 255}});
        Update({});
    }
    Pad(pad)->LimitClicksTo(PAD_ATTACK2);
    Pad(pad)->ClearClicks();
    EXPECT_EQ(Pad(pad)->GetPendingClickCount(), 0u);
    EXPECT_EQ(Pad(pad)->GetVisibleClickCount(), 0u);
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_ATTACK2, 0.0f));
    Update({{PAD_ATTACK2, 255}});
    EXPECT_TRUE(Pad(pad)->ConsumeClick(PAD_ATTACK2, 0.0f));
    EXPECT_FALSE(Pad(pad)->ConsumeClick(PAD_ATTACK2, 0.0f));
}

TEST_F(ScriptPadTest, DirectionOfTheFourDirectionButtons)
{
    struct CASE {
        VALUES values;
        double orientation, length;
    };
    const double half = 127.0 / 255.0;
    const CASE cases[] = {
        {{}, 0.0, 0.0},
        {{{PAD_UP, 255}}, 0.0, 1.0},
        {{{PAD_LEFT, 255}}, 90.0, 1.0},
        {{{PAD_DOWN, 255}}, 180.0, 1.0},
        {{{PAD_RIGHT, 255}}, 270.0, 1.0},
        {{{PAD_UP, 255}, {PAD_RIGHT, 255}}, 315.0, 1.0},  // a full diagonal: length 1, not 1.414
        {{{PAD_DOWN, 255}, {PAD_LEFT, 255}}, 135.0, 1.0},
        {{{PAD_LEFT, 127}}, 90.0, half},
        {{{PAD_UP, 255}, {PAD_DOWN, 255}}, 0.0, 0.0},
        // x = 100/255, y = 200/255: 360 - acos(y / |v|) in degrees.
        {{{PAD_RIGHT, 100}, {PAD_UP, 200}}, 360.0 - std::acos(200.0 / std::hypot(100.0, 200.0)) * 180.0 / M_PI,
         std::hypot(100.0, 200.0) / 255.0},
    };
    for (const CASE& c : cases) {
        Update(c.values);
        EXPECT_NEAR(Pad(pad)->GetOrientation(), c.orientation, 1e-3);
        EXPECT_NEAR(Pad(pad)->GetLength(), c.length, 1e-5);
    }
}

TEST_F(ScriptPadTest, UpdatePassesTheVibrationOn)
{
    Pad(pad)->SetVibration(40000);
    EXPECT_EQ(controller->vibration, -1);  // at the next update
    Update({});
    EXPECT_EQ(controller->vibration, 40000);  // widened without sign
    Pad(pad)->SetVibration(0);
    Update({});
    EXPECT_EQ(controller->vibration, 0);
}

TEST_F(ScriptPadTest, PadWithoutControllerReadsNothing)
{
    const size_t bare = NewPad();
    EXPECT_STREQ(Pad(bare)->GetName(), "UNKNOWN");
    Pad(bare)->Update();
    for (int32_t b = 0; b < kPadButtonCount; ++b)
        EXPECT_EQ(Pad(bare)->GetValue(b), 0.0f);
    EXPECT_FALSE(Pad(bare)->ConsumeClick(PAD_JUMP, 0.0f));
    const int16_t map[kPadMapSize] = {};
    Pad(bare)->SetMap(map);  // nothing to pass it to
}

TEST_F(ScriptPadTest, NewControllerGivesTheOldOneBack)
{
    auto* second = new FAKE_CONTROLLER("SECOND");
    Pad(pad)->SetController(second, true);
    EXPECT_EQ(FAKE_CONTROLLER::destroyed, 1);  // the owned first one
    EXPECT_STREQ(Pad(pad)->GetName(), "SECOND");
    // Setting the same controller again keeps it.
    Pad(pad)->SetController(second, true);
    EXPECT_EQ(FAKE_CONTROLLER::destroyed, 1);

    // A device pad goes back to the manager, free for another pad.
    CONTROL_PAD_I* waiting = CONTROL_MANAGER::Get().TakePadNamed("abc-0-0-00");
    ASSERT_FALSE(CONTROL_MANAGER::Get().HasFreePad());
    Pad(pad)->SetController(waiting, false);
    EXPECT_EQ(FAKE_CONTROLLER::destroyed, 2);
    Pad(pad)->SetController(nullptr, false);
    EXPECT_TRUE(CONTROL_MANAGER::Get().HasFreePad());
    EXPECT_STREQ(Pad(pad)->GetName(), "UNKNOWN");
}

TEST_F(ScriptPadTest, CollectedPadDeletesTheControllerItOwns)
{
    const size_t keyboard = NewPad(new KEY_CONTROL(), true);
    EXPECT_STREQ(Pad(keyboard)->GetName(), "KEY_CONTROL");
    DropPad(pad);
    Collect();
    EXPECT_EQ(FAKE_CONTROLLER::destroyed, 1);
    EXPECT_STREQ(Pad(keyboard)->GetName(), "KEY_CONTROL");
}

// The natives from scripts.

TEST_F(ScriptPadTest, ButtonNumberNatives)
{
    ASSERT_TRUE(Run("set p _Pad 0\n"
                    "_Print [p._Left p._Right p._Up p._Down p._Attack1 p._Attack2 p._Jump p._Block]\n"
                    "_Print [p._LeftStrafe p._RightStrafe p._CameraLeft p._CameraRight p._CameraUp p._CameraDown]\n"))
        << output;
    EXPECT_EQ(output, "01234567\n8910111213\n");
}

TEST_F(ScriptPadTest, PushValueAndClickValueFromScripts)
{
    Update({{PAD_JUMP, 255}, {PAD_RIGHT, 51}});
    ASSERT_TRUE(Run("set p _Pad 0\n"
                    "set j p._Jump\n_Print p._PushValue j\n"
                    "_Print p._PushValue 1.9\n"
                    "_Print p._ClickValue 6 0\n"
                    "_Print p._ClickValue 6 0\n"))
        << output;
    EXPECT_EQ(output, "1.000000\n0.200000\ntrue\nfalse\n");
}

TEST_F(ScriptPadTest, PushValueOfNoButtonFailsTheCall)
{
    for (const char* argument : {"16", "-1", "1000000", "\"a\""}) {
        EXPECT_FALSE(Run(std::string("set p _Pad 0\n_Print p._PushValue ") + argument + "\n")) << argument;
        EXPECT_EQ(output.find("0.000000"), std::string::npos) << argument << ": " << output;
    }
    EXPECT_FALSE(Run("set p _Pad 0\n_Print p._ClickValue \"x\" 0\n"));
}

TEST_F(ScriptPadTest, SetMapChecksItsList)
{
    ASSERT_TRUE(Run("set p _Pad 0\np._SetMap [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -1.7]\n")) << output;
    ASSERT_EQ(controller->map.size(), 20u);
    EXPECT_EQ(controller->map[0], 0);
    EXPECT_EQ(controller->map[17], 17);
    EXPECT_EQ(controller->map[19], -1);
    EXPECT_EQ(debug, "");

    controller->map.clear();
    EXPECT_FALSE(Run("set p _Pad 0\np._SetMap [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18]\n"));
    EXPECT_EQ(debug, "map size != 20!!!\n");
    debug.clear();
    EXPECT_FALSE(Run("set p _Pad 0\np._SetMap [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 \"x\" 19]\n"));
    EXPECT_EQ(debug, "Map list must only have numeric!!!\n");
    EXPECT_TRUE(controller->map.empty());  // nothing applied
    debug.clear();
    EXPECT_FALSE(Run("set p _Pad 0\np._SetMap 5\n"));
    EXPECT_EQ(debug, "");  // not a list: no message
}

TEST_F(ScriptPadTest, AllStatesAreSignedBytes)
{
    controller->raw.assign(128, 0);
    controller->raw[0] = 0x80;
    controller->raw[5] = 0x80;
    const size_t keyboard = NewPad(new KEY_CONTROL(), true);
    const size_t bare = NewPad();
    (void)keyboard;
    (void)bare;
    ASSERT_TRUE(Run("set p _Pad 0\nset s p._GetAllStates\n"
                    "_Print count s\n_Print item 0 s\n_Print item 1 s\n_Print item 5 s\n"
                    "set k _Pad 1\nset s k._GetAllStates\n_Print count s\n"
                    "set b _Pad 2\nset s b._GetAllStates\n_Print count s\n"))
        << output;
    EXPECT_EQ(output, "128\n-128\n0\n-128\n256\n0\n");
}

TEST_F(ScriptPadTest, NameOrientationLengthAndClearFromScripts)
{
    Update({{PAD_UP, 255}, {PAD_RIGHT, 255}, {PAD_ATTACK1, 255}});
    ASSERT_TRUE(Run("set p _Pad 0\n"
                    "_Print p._GetName\n"
                    "_Print p._GetOrientation\n"
                    "_Print p._GetLength\n"
                    "p._ClearClickBuffer\n"
                    "_Print p._ClickValue 4 0\n"
                    "set q new PadControl\n"
                    "_Print q._GetName\n"))
        << output;
    EXPECT_EQ(output, "FAKE\n315.000000\n1.000000\nfalse\nUNKNOWN\n");
}
