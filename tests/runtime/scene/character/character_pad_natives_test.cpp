// The character's pad rows: what a character without a pad answers, the
// argument checks, button values and clicks (consumed, cleared, held back
// for the frame), the two sticks as headings worked out here from the
// rule (acos of the unit vector's y in degrees, 360 less that when x > 0)
// and the stick length, a script-driven pad in place of the pad, the two
// pad flags, and a character on a virtual SDL controller whose button
// presses it reads and whose motors its rumble reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/services/input/pad.h"
#include "runtime/services/input/script_control.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/services/input/virtual_controller.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"
#include "tests/runtime/scene/scene_test_devices.h"

namespace {

using Lines = std::vector<std::string>;

// The heading of a stick vector in degrees, in double precision.
double Heading(double x, double y)
{
    const double length = std::sqrt(x * x + y * y);
    // A centred stick has no direction; returning here also avoids dividing zero by zero.
    if (length == 0.0)
        return 0.0;
    const double angle = std::acos(y / length) * 180.0 / 3.1415927;
    // acos yields only 0 to 180, so the sign of x picks the half of the circle. Left (-1, 0) gives
    // acos(0) = 90 and stays 90, right (1, 0) becomes 360 - 90 = 270. With x = 0 the angle is
    // kept: up is 0, down 180.
    return x > 0.0 ? 360.0 - angle : angle;
}

class CharacterPadNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns only from the function it
        // happens in, so control comes back here. CharacterVirtualPadTest can skip that way, and
        // no character must then be made.
        if (IsSkipped() || HasFatalFailure())
            return;
        character = MakeCharacter();
        ASSERT_NE(character, nullptr);
    }
    bool Row(const char* row, SCENE_ARGS& args, Lines* lines = nullptr)
    {
        // Without this a row that sets no result would seem to give the value of the call before
        // it, and the type checks in FloatRow and BooleanRow would prove nothing.
        MainVMThread->result.Clear();
        const size_t before = Output().size();
        const bool answer = CallCharacter(character, row, args.values);
        if (lines)
            *lines = OutputSince(before);
        return answer;
    }
    float FloatRow(const char* row, SCENE_ARGS& args)
    {
        EXPECT_TRUE(Row(row, args)) << row;
        EXPECT_EQ(MainVMThread->result.type, TYPE_NUMERIC) << row;
        return MainVMThread->result.AsFloat();
    }
    bool BooleanRow(const char* row, SCENE_ARGS& args)
    {
        EXPECT_TRUE(Row(row, args)) << row;
        EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN) << row;
        return MainVMThread->result.GetBoolean();
    }
    // The character's pad driven by a test controller.
    TEST_PAD_CONTROL* GiveTestController()
    {
        // The pad keeps this controller and the tests keep the plain pointer, to write button
        // values into it and read back the vibration; no test deletes it. New values count only
        // after the pad's Update.
        auto* control = new TEST_PAD_CONTROL();
        character->pad->SetController(control, true);
        return control;
    }
    // Asking has an effect: a true answer uses the click up, so the same question asked again
    // gives false until another click is pending.
    bool Click(int32_t button, float minimum)
    {
        SCENE_ARGS args;
        args.Integer(0, button).Number(1, minimum);
        return BooleanRow("_ClickValue", args);
    }

    PLAYER* character = nullptr;
};

// The list is local and ends with this function, so the argument receives a copy of it. Each item
// is cleared once it has been added, and the argument is cleared before it takes the list.
void SetIntegerList(SCRIPT_VALUE& value, const std::vector<int32_t>& items)
{
    LIST list;
    for (int32_t item : items) {
        SCRIPT_VALUE v;
        v.SetInteger(item);
        list.AddLast(v);
        v.Clear();
    }
    value.Clear();
    value.SetListCopy(&list);
}

TEST_F(CharacterPadNativesTest, ACharacterWithoutAPadAnswersNothingAndIgnoresTheRest)
{
    // Rows that return a number or a boolean must then give 0 or false with the right type, and
    // _GetPadControl a result of the same type as a cleared value. Rows that only act answer true,
    // and none of them may create a pad.
    character->pad = nullptr;
    SCRIPT_VALUE cleared;
    cleared.Clear();
    SCENE_ARGS button;
    button.Integer(0, PAD_JUMP).Number(1, 0.1f);
    EXPECT_EQ(FloatRow("_PadValue", button), 0.0f);
    EXPECT_FALSE(BooleanRow("_ClickValue", button));
    SCENE_ARGS none;
    EXPECT_TRUE(Row("_GetPadControl", none));
    EXPECT_EQ(MainVMThread->result.type, cleared.type);
    for (const char* row : {"_GetPadOrientation", "_GetPadCameraOrientation", "_GetPadLength"})
        EXPECT_EQ(FloatRow(row, none), 0.0f) << row;
    SCENE_ARGS rumble;
    rumble.Integer(0, 5000);
    EXPECT_TRUE(Row("_SetRumble", rumble));
    EXPECT_TRUE(Row("_ClearControlBuffer", none));
    SCENE_ARGS lock;
    SetIntegerList(lock.values[0], {PAD_JUMP});
    EXPECT_TRUE(Row("_LockClicked", lock));
    EXPECT_EQ(character->pad, nullptr);
}

TEST_F(CharacterPadNativesTest, ArgumentsOfAnotherTypeFailWithoutAMessage)
{
    struct CASE {
        const char* row;
        void (*arguments)(SCENE_ARGS&);
    };
    const CASE cases[] = {
        {"_PadValue", [](SCENE_ARGS& a) { a.Text(0, "4"); }},
        {"_ClickValue", [](SCENE_ARGS& a) { a.Integer(0, 4).Text(1, "0.5"); }},
        {"_ClickValue", [](SCENE_ARGS& a) { a.Boolean(0, true).Number(1, 0.5f); }},
        {"_SetRumble", [](SCENE_ARGS& a) { a.Text(0, "100"); }},
        {"_LockClicked", [](SCENE_ARGS& a) { a.Integer(0, 4); }},
        {"_SetVirtualPad", [](SCENE_ARGS& a) { a.Integer(0, 4); }},
        {"_ControlIsPrivate", [](SCENE_ARGS& a) { a.Integer(0, 1); }},
        {"_SavePad", [](SCENE_ARGS& a) { a.Text(0, "true"); }},
    };
    // Remembered so that the end of the test can show that the refused calls changed neither the
    // pad nor the two flags.
    PAD* pad = character->pad;
    const uint8_t isPrivate = character->isControlPrivate;
    const uint8_t savePad = character->savePad;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.row);
        SCENE_ARGS args;
        c.arguments(args);
        Lines lines;
        EXPECT_FALSE(Row(c.row, args, &lines));
        EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(character->pad, pad);
    EXPECT_EQ(character->isControlPrivate, isPrivate);
    EXPECT_EQ(character->savePad, savePad);
}

TEST_F(CharacterPadNativesTest, ValuesAndClicksComeFromThePad)
{
    TEST_PAD_CONTROL* control = GiveTestController();
    control->values[PAD_ATTACK1] = 200;
    // Values written to the controller reach the pad here. The row scales them to 0..1: 200 / 255
    // is about 0.784.
    character->pad->Update();
    SCENE_ARGS attack;
    attack.Integer(0, PAD_ATTACK1);
    EXPECT_EQ(FloatRow("_PadValue", attack), 200.0f / 255.0f);
    SCENE_ARGS outside;
    outside.Integer(0, 16);
    EXPECT_EQ(FloatRow("_PadValue", outside), 0.0f);
    // 200 is below 0.9 x 255 and above 0.5 x 255; a click is taken once.
    EXPECT_FALSE(Click(PAD_ATTACK1, 0.9f));
    // The question above asked for more than the button gave, and that refusal left the click
    // pending, so it can still be taken here.
    EXPECT_TRUE(Click(PAD_ATTACK1, 0.5f));
    EXPECT_FALSE(Click(PAD_ATTACK1, 0.5f));

    // A new press, forgotten by _ClearControlBuffer.
    control->values[PAD_ATTACK1] = 0;
    // The button has to be seen released before 255 counts as a new press, so both values get an
    // Update of their own.
    character->pad->Update();
    control->values[PAD_ATTACK1] = 255;
    character->pad->Update();
    SCENE_ARGS none;
    EXPECT_TRUE(Row("_ClearControlBuffer", none));
    EXPECT_FALSE(Click(PAD_ATTACK1, 0.1f));

    SCENE_ARGS self;
    ASSERT_TRUE(Row("_GetPadControl", self));
    ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
    EXPECT_EQ(MainVMThread->result.GetObject(), character->pad);
}

// Two jump clicks pending: _LockClicked leaves the first for this frame,
// the second shows again after the next update.
TEST_F(CharacterPadNativesTest, LockClickedHoldsBackTheLaterClicksForTheFrame)
{
    TEST_PAD_CONTROL* control = GiveTestController();
    for (uint8_t value : {255, 0, 255, 0}) {
        control->values[PAD_JUMP] = value;
        character->pad->Update();
    }
    SCENE_ARGS lock;
    SetIntegerList(lock.values[0], {PAD_JUMP, PAD_BLOCK});
    EXPECT_TRUE(Row("_LockClicked", lock));
    EXPECT_TRUE(Click(PAD_JUMP, 0.5f));
    EXPECT_FALSE(Click(PAD_JUMP, 0.5f));
    // The button is up during this update, so it adds no new press: the click found next is the
    // one that was held back.
    character->pad->Update();
    EXPECT_TRUE(Click(PAD_JUMP, 0.5f));
    EXPECT_FALSE(Click(PAD_JUMP, 0.5f));
}

// Rows 89 and 90 read the direction buttons, row 134 the camera buttons;
// each heading against the rule computed here.
TEST_F(CharacterPadNativesTest, SticksGiveTheirHeadingAndLength)
{
    TEST_PAD_CONTROL* control = GiveTestController();
    struct STICK {
        uint8_t left, right, up, down;
    };
    // Opposite buttons subtract. {40, 200, 10, 90} gives x = 160 / 255 = 0.627 and y = -80 / 255 =
    // -0.314, so the length is 0.702 and the heading 360 - 116.57 = 243.43. In {255, 255, 0, 0}
    // left and right cancel, which counts as centred.
    const STICK sticks[] = {
        {0, 255, 0, 0},    // right: 270, length 1
        {0, 255, 255, 0},  // right and up: 315, length 1
        {255, 0, 0, 0},    // left: 90
        {0, 0, 0, 255},    // down: 180
        {0, 0, 255, 0},    // up: 0
        {0, 0, 0, 0},      // centred: 0
        {40, 200, 10, 90}, {128, 0, 0, 64}, {0, 30, 30, 0}, {255, 255, 0, 0},
    };
    for (const STICK& move : sticks) {
        // The camera stick points at 90 or about 116.57 while the direction stick goes through the
        // whole table, so a row reading the wrong set of buttons gives a wrong heading.
        for (const STICK& camera : {sticks[2], sticks[7]}) {
            const uint8_t values[8] = {move.left, move.right, move.up, move.down,
                                       camera.left, camera.right, camera.up, camera.down};
            const int32_t buttons[8] = {PAD_LEFT, PAD_RIGHT, PAD_UP, PAD_DOWN,
                                        PAD_CAMERA_LEFT, PAD_CAMERA_RIGHT, PAD_CAMERA_UP, PAD_CAMERA_DOWN};
            for (int i = 0; i < 8; ++i)
                control->values[buttons[i]] = values[i];
            character->pad->Update();
            // The quotients and their difference are taken in float and only then widened, so the
            // expected heading starts from single-precision components.
            auto vector = [](const STICK& s, double& x, double& y) {
                x = double(float(s.right) / 255.0f - float(s.left) / 255.0f);
                y = double(float(s.up) / 255.0f - float(s.down) / 255.0f);
            };
            double x, y, cx, cy;
            vector(move, x, y);
            vector(camera, cx, cy);
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            SCENE_ARGS none;
            EXPECT_NEAR(FloatRow("_GetPadOrientation", none), Heading(x, y), 1e-3);
            EXPECT_NEAR(FloatRow("_GetPadLength", none), std::min(1.0, std::sqrt(x * x + y * y)), 1e-6);
            EXPECT_NEAR(FloatRow("_GetPadCameraOrientation", none), Heading(cx, cy), 1e-3);
        }
    }
    // The values the rules name.
    for (int32_t b : {PAD_LEFT, PAD_UP, PAD_DOWN})
        control->values[b] = 0;
    // The table's last stick left both left and right at 255. With left cleared, right alone must
    // give the full heading instead of cancelling out.
    control->values[PAD_RIGHT] = 255;
    character->pad->Update();
    SCENE_ARGS none;
    EXPECT_FLOAT_EQ(FloatRow("_GetPadOrientation", none), 270.0f);
    EXPECT_FLOAT_EQ(FloatRow("_GetPadLength", none), 1.0f);
    control->values[PAD_UP] = 255;
    character->pad->Update();
    EXPECT_FLOAT_EQ(FloatRow("_GetPadOrientation", none), 315.0f);
    EXPECT_FLOAT_EQ(FloatRow("_GetPadLength", none), 1.0f);
}

TEST_F(CharacterPadNativesTest, RumbleReachesTheControllerAtTheNextUpdate)
{
    TEST_PAD_CONTROL* control = GiveTestController();
    struct CASE {
        int32_t magnitude;
        int32_t received;
    };
    // Stored as 16 bits.
    const CASE cases[] = {{5000, 5000}, {65535, 65535}, {65536 + 7, 7}, {0, 0}};
    // 65536 + 7 is 65543, whose low 16 bits are 7. The row only stores the number; the Update
    // below hands it to the controller.
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Integer(0, c.magnitude);
        EXPECT_TRUE(Row("_SetRumble", args));
        character->pad->Update();
        EXPECT_EQ(control->vibration, c.received) << c.magnitude;
    }
}

TEST_F(CharacterPadNativesTest, FlagsTakeBooleans)
{
    for (bool on : {true, false, true}) {
        SCENE_ARGS args;
        args.Boolean(0, on);
        EXPECT_TRUE(Row("_ControlIsPrivate", args));
        EXPECT_EQ(character->isControlPrivate, on ? 1 : 0);
        SCENE_ARGS save;
        // The opposite value goes to the second flag, so a row that wrote the other one's field
        // would be noticed.
        save.Boolean(0, !on);
        EXPECT_TRUE(Row("_SavePad", save));
        EXPECT_EQ(character->savePad, on ? 0 : 1);
    }
}

// The character's script gives it a pad driven by its own functions; a
// list that is not 16 functions fails with the script pad's message and
// the pad stays.
TEST_F(CharacterPadNativesTest, AVirtualPadTakesSixteenFunctions)
{
    // The place in the list is the button's number, so the two functions with a value must stand
    // at PAD_ATTACK2 and PAD_UP. The space after each name keeps the words apart in the script.
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += i == PAD_ATTACK2 ? "@full " : i == PAD_UP ? "@quarter " : "@zero ";
    PLAYER* driven = MakeCharacter("to zero [ return 0 ]\n"
                                   "to full [ return 1 ]\n"
                                   "to quarter [ return 0.25 ]\n"
                                   "_SetVirtualPad [ " + sixteen + "]\n",
                                   "Sixteen.logo");
    ASSERT_NE(driven, nullptr) << RawOutput();
    ASSERT_NE(driven->pad, nullptr);
    EXPECT_STREQ(driven->pad->GetName(), "SCRIPT_CONTROL");
    PollInputDevices();
    Pass();
    // From here on the helpers, which call their rows on `character`, work on the script-driven
    // one.
    character = driven;
    SCENE_ARGS attack2;
    attack2.Integer(0, PAD_ATTACK2);
    EXPECT_EQ(FloatRow("_PadValue", attack2), 1.0f);
    SCENE_ARGS none;
    // Up at 0.25 x 255, truncated.
    const double up = double(float(uint8_t(0.25f * 255.0f)) / 255.0f);
    // 0.25 x 255 is 63.75, kept as 63, so the length is 63 / 255 = 0.247 and not 0.25. With x at 0
    // and y above it the heading is 0.
    EXPECT_NEAR(FloatRow("_GetPadOrientation", none), Heading(0.0, up), 1e-4);
    EXPECT_NEAR(FloatRow("_GetPadLength", none), up, 1e-6);

    // Lists made of the same functions: 15 of them, 16 with a number among
    // them, then 16 again.
    auto* control = static_cast<SCRIPT_CONTROL*>(driven->pad->GetController());
    // Builds a list of `count` functions borrowed from the pad's present controller. `numberAt` is
    // the place that gets a number instead, and -1 matches no place. With 17 the index wraps, so
    // the last item is function 0 again and the list is wrong by its length alone.
    auto functions = [&](uint32_t count, int numberAt, SCRIPT_VALUE& out) {
        LIST list;
        for (uint32_t i = 0; i < count; ++i) {
            SCRIPT_VALUE item;
            if (int(i) == numberAt)
                item.SetInteger(1);
            else
                item.Assign(control->GetFunction(int32_t(i % 16)));  // the control holds 16
            list.AddLast(item);
            item.Clear();
        }
        out.Clear();
        out.SetListCopy(&list);
    };
    PAD* before = driven->pad;
    struct CASE {
        uint32_t count;
        int numberAt;
        const char* message;
    };
    // 15 and 17 lie on either side of the required length. The third list has the right length, so
    // it gets as far as the check of its items.
    const CASE failing[] = {{15, -1, "list has not same number of params"}, {17, -1, "list has not same number of params"},
                            {16, 3, "list param not a function"}};
    for (const CASE& c : failing) {
        SCENE_ARGS args;
        functions(c.count, c.numberAt, args.values[0]);
        Lines lines;
        EXPECT_FALSE(Row("_SetVirtualPad", args, &lines)) << c.count;
        ASSERT_EQ(lines.size(), 1u) << c.count;
        // Only the start of the line is compared; whatever follows the message is left open.
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
        EXPECT_EQ(driven->pad, before);
    }
    SCENE_ARGS again;
    // The list is built while `control` still belongs to the character's pad; the call below puts
    // another pad in its place.
    functions(16, -1, again.values[0]);
    EXPECT_TRUE(Row("_SetVirtualPad", again));
    EXPECT_NE(driven->pad, before);
    EXPECT_STREQ(driven->pad->GetName(), "SCRIPT_CONTROL");
}

// A character on a virtual controller of the engine: its button presses
// reach the character's rows, and its rumble the controller's motors.
class CharacterVirtualPadTest : public CharacterPadNativesTest {
protected:
    // Plug runs before the engine starts. When it returns false the test is skipped, and SetUp
    // then stops before making a character.
    void BeforeEngine() override
    {
        if (!controllers.Plug({{0x1234, 0x0008}}, &rumble))
            GTEST_SKIP() << "a real controller is plugged in";
    }
    void Frame()
    {
        PollInputDevices();
        Pass();
    }
    // Declared before `controllers`, which was given its address in Plug: members are destroyed in
    // reverse order, so the log outlives the controllers that may write to it.
    RUMBLE_LOG rumble;
    PLUGGED_CONTROLLERS controllers;
};

TEST_F(CharacterVirtualPadTest, ACharacterReadsAndShakesItsController)
{
    PAD* pad = static_cast<PAD*>(Engine().pads[0]);
    ASSERT_EQ(pad->GetName(), controllers[0].ExpectedName());
    SCENE_ARGS give;
    give.Process(0, character->GetProcess()).Object(1, pad);
    ASSERT_TRUE(CallScene(scene, "_SetPlayerPad", give.values));
    ASSERT_EQ(character->pad, pad);

    // Device button 1 drives Jump in a controller's default map.
    controllers[0].Button(1, true);
    Frame();
    SCENE_ARGS jump;
    jump.Integer(0, PAD_JUMP);
    EXPECT_EQ(FloatRow("_PadValue", jump), 1.0f);
    // A minimum of 1.0 is met by a full press, so the limit itself counts. The button is still
    // down at the next question, but holding it makes no second click.
    EXPECT_TRUE(Click(PAD_JUMP, 1.0f));
    EXPECT_FALSE(Click(PAD_JUMP, 1.0f));
    controllers[0].Button(1, false);
    Frame();
    EXPECT_EQ(FloatRow("_PadValue", jump), 0.0f);

    // The stick pushed fully right: the heading of (1, 0).
    controllers[0].Axis(0, 32767);
    Frame();
    SCENE_ARGS none;
    EXPECT_NEAR(FloatRow("_GetPadOrientation", none), 270.0, 1e-3);
    EXPECT_FLOAT_EQ(FloatRow("_GetPadLength", none), 1.0f);
    controllers[0].Axis(0, 0);

    // Half of the largest force (10000) on both motors, then off.
    SCENE_ARGS shake;
    shake.Integer(0, 5000);
    ASSERT_TRUE(Row("_SetRumble", shake));
    Frame();
    Frame();
    ASSERT_FALSE(rumble.calls.empty());
    // 5000 / 10000 of the 16-bit range is 32767.5, cut to 32767. This is the first call in the
    // log, so nothing may reach the motors before the row sets a force.
    EXPECT_EQ(rumble.calls[0], std::make_pair(uint16_t(32767), uint16_t(32767)));
    SCENE_ARGS stop;
    stop.Integer(0, 0);
    ASSERT_TRUE(Row("_SetRumble", stop));
    Frame();
    Frame();
    EXPECT_EQ(rumble.calls.back(), std::make_pair(uint16_t(0), uint16_t(0)));
}

} // namespace
