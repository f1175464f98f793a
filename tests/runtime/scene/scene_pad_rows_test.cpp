// The scene's pad, mouse and start-event rows: `_GetPadCount`, `_SetPadMap`
// (20 numbers or nothing; the keyboard pad's keys change, a script-driven
// pad keeps its functions), `_SetPadAnalogic` and `_PadsTakeAnalogic` (the
// controllers' sticks as direction buttons or not), `_IsPadStartPressed`,
// the three start-event rows in both scheduling modes (a number under mode
// 0, an event object under the others) and the events they name fired by
// the frame, `_SetMouseSensitivity` and `_GetMouse` with a mouse object and
// without one (the system's button state, left, right, middle). Pads and
// mice of the test's own stand behind the engine's; the keyboard pad is
// read through synthetic key events, controllers are SDL virtual
// joysticks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/services/input/virtual_controller.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/runtime/scene/scene_test_devices.h"
#include "tests/support/sdl_events.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kMapSize = "map size != 20!!!";
constexpr const char* kMapNumbers = "Map list must only have numeric!!!";
constexpr const char* kNoMouse = "!!! Mouse doesn't exist !!!";

// An object whose class bears the pads' name without being one.
class NAMED_LIKE_A_PAD : public NATIVE_OBJECT {
public:
    void RegisterNatives(NATIVE_FUNCTION_ARRAY&) override {}
    const char* GetClassName() const override { return "PadControl"; }
    uint32_t GetSize() const override { return 4; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }
};

// A list of numbers, with a text at `textAt` (-1 for none).
void SetMapList(SCRIPT_VALUE& value, size_t count, const std::vector<int16_t>& numbers, int textAt = -1)
{
    LIST list;
    for (size_t i = 0; i < count; ++i) {
        SCRIPT_VALUE item;
        if (int(i) == textAt)
            SetText(item, "5");
        else
            item.SetFloat(float(i < numbers.size() ? numbers[i] : 0) + 0.75f);  // truncated
        list.AddLast(item);
        item.Clear();
    }
    value.Clear();
    value.SetListCopy(&list);
}

// The keyboard pad's default keys in logical-button order (Extra none),
// then four unused entries.
std::vector<int16_t> KeyboardMap()
{
    return {platform::kVkLeft, platform::kVkRight, platform::kVkUp, platform::kVkDown, 'Z', 'Q', 'W', 'X', 'D',
            0x63, 0x64, 0x66, 0x68, 0x62, -1, platform::kVkTab, 0, 0, 0, 0};
}

class ScenePadRowsTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeScene("S", nullptr);
        ASSERT_NE(scene, nullptr);
        devices.Attach(Engine());
    }
    void TearDown() override
    {
        devices.Remove();
        SetScheduleMode(1);
        SceneTest::TearDown();
    }

    // The row's answer; `lines` receives what it wrote.
    bool Row(const char* row, SCENE_ARGS& args, Lines* lines = nullptr)
    {
        MainVMThread->result.Clear();
        const size_t before = Output().size();
        const bool answer = CallScene(scene, row, args.values);
        const Lines all = Output();
        if (lines)
            lines->assign(all.begin() + long(before), all.end());
        return answer;
    }
    // One pass of the main loop: the devices' poll, then the frame (the
    // engine's pads are sampled in it).
    void Frame()
    {
        PollInputDevices();
        Pass();
    }
    PAD* EnginePad(size_t i) { return static_cast<PAD*>(Engine().pads[i]); }
    PAD* KeyboardPad() { return EnginePad(devices.padBase - 1); }

    SCENE* scene = nullptr;
    ENGINE_TEST_DEVICES devices;
};

class ScenePadControllersRowsTest : public ScenePadRowsTest {
protected:
    void BeforeEngine() override
    {
        if (!controllers.Plug({{0x45e, 0x28e}, {0x54c, 0x268}}))
            GTEST_SKIP() << "a real controller is plugged in";
    }
    PLUGGED_CONTROLLERS controllers;
};

TEST_F(ScenePadRowsTest, PadCountIsTheEnginesListWithTheKeyboardsPad)
{
    SCENE_ARGS none;
    ASSERT_TRUE(Row("_GetPadCount", none));
    // No controller: the keyboard's pad alone.
    EXPECT_EQ(MainVMThread->result.type, TYPE_NUMERIC);
    EXPECT_TRUE(MainVMThread->result.IsInteger());
    EXPECT_EQ(MainVMThread->result.AsInteger(), 1);
    ASSERT_NE(devices.AddPad(), nullptr);
    ASSERT_TRUE(Row("_GetPadCount", none));
    EXPECT_EQ(MainVMThread->result.AsInteger(), 2);
}

TEST_F(ScenePadControllersRowsTest, PadCountCountsTheControllersAndTheKeyboard)
{
    SCENE_ARGS none;
    ASSERT_TRUE(Row("_GetPadCount", none));
    EXPECT_EQ(MainVMThread->result.AsInteger(), 3);
}

// Argument checks first: a pad recognised by its class registration, a
// list of exactly 20 numbers; nothing reaches the pad unless all is right.
TEST_F(ScenePadRowsTest, SetPadMapTakesTwentyNumbersOrChangesNothing)
{
    TEST_PAD_CONTROL* control = devices.AddPad();
    ASSERT_NE(control, nullptr);
    PAD* pad = EnginePad(devices.padBase);
    NAMED_LIKE_A_PAD impostor;
    std::vector<int16_t> numbers;
    for (int16_t i = 0; i < 21; ++i)
        numbers.push_back(int16_t(i * 3 - 1));
    struct CASE {
        const char* what;
        NATIVE_OBJECT* object;  // null: a number instead
        size_t count;
        int textAt;
        bool notAList;
        bool answer;
        Lines lines;
    };
    const CASE cases[] = {
        {"a number for the pad", nullptr, 20, -1, false, false, {}},
        {"an object named like a pad", &impostor, 20, -1, false, false, {}},
        {"a number for the map", pad, 20, -1, true, false, {}},
        {"19 items", pad, 19, -1, false, false, {kMapSize}},
        {"21 items", pad, 21, -1, false, false, {kMapSize}},
        {"a text fifth", pad, 20, 4, false, false, {kMapNumbers}},
        {"a text last", pad, 20, 19, false, false, {kMapNumbers}},
        {"20 numbers", pad, 20, -1, false, true, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCENE_ARGS args;
        if (c.object)
            args.Object(0, c.object);
        else
            args.Integer(0, 0);
        if (c.notAList)
            args.Integer(1, 3);
        else
            SetMapList(args.values[1], c.count, numbers, c.textAt);
        const size_t mapsBefore = control->maps.size();
        Lines lines;
        EXPECT_EQ(Row("_SetPadMap", args, &lines), c.answer);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(control->maps.size(), mapsBefore + (c.answer ? 1 : 0));
    }
    // The 20 values, truncated toward zero, in order.
    std::vector<int16_t> truncated;
    for (size_t i = 0; i < 20; ++i)
        truncated.push_back(int16_t(std::trunc(float(numbers[i]) + 0.75f)));
    ASSERT_EQ(control->maps.size(), 1u);
    EXPECT_EQ(control->maps[0], truncated);
    SCRIPT_VALUE cleared;
    cleared.Clear();
    EXPECT_EQ(MainVMThread->result.type, cleared.type);
}

// The keyboard's pad reads the keys of its map: after a map that moves
// Attack1 from Z to E, E presses Attack1 and Z no longer does; a map that
// fails leaves the keys as they were.
TEST_F(ScenePadRowsTest, SetPadMapChangesTheKeyboardPadsKeys)
{
    PAD* keyboard = KeyboardPad();
    ASSERT_STREQ(keyboard->GetName(), "KEY_CONTROL");
    // The key state watches SDL's events from its first read on; no key is
    // held or latched from an earlier test.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    for (int key = 1; key < 256; ++key)
        platform::AsyncKeyState(key);
    // A key pressed since its last read counts once more: both keys are
    // read first, so that only the key pushed now can press.
    auto attack1With = [&](SDL_Scancode key) {
        platform::AsyncKeyState('Z');
        platform::AsyncKeyState('E');
        PushKey(key, true);
        Frame();
        const float value = KeyboardPad()->GetValue(PAD_ATTACK1);
        PushKey(key, false);
        Frame();
        return value;
    };
    EXPECT_EQ(attack1With(SDL_SCANCODE_Z), 1.0f);

    std::vector<int16_t> map = KeyboardMap();
    map[PAD_ATTACK1] = 'E';
    SCENE_ARGS broken;
    broken.Object(0, keyboard);
    SetMapList(broken.values[1], 20, map, 7);
    Lines lines;
    EXPECT_FALSE(Row("_SetPadMap", broken, &lines));
    EXPECT_EQ(lines, Lines{kMapNumbers});
    EXPECT_EQ(attack1With(SDL_SCANCODE_Z), 1.0f);
    EXPECT_EQ(attack1With(SDL_SCANCODE_E), 0.0f);

    SCENE_ARGS args;
    args.Object(0, KeyboardPad());
    SetMapList(args.values[1], 20, map);
    EXPECT_TRUE(Row("_SetPadMap", args));
    EXPECT_EQ(attack1With(SDL_SCANCODE_Z), 0.0f);
    EXPECT_EQ(attack1With(SDL_SCANCODE_E), 1.0f);
    // The default keys back, for whoever comes next.
    SCENE_ARGS back;
    back.Object(0, KeyboardPad());
    SetMapList(back.values[1], 20, KeyboardMap());
    EXPECT_TRUE(Row("_SetPadMap", back));
}

// A script-driven pad has no map: the row answers true and the pad goes
// on reading its functions (here a character's, made by its own script;
// a function's 0.5 reads 0.5 x 255 truncated).
TEST_F(ScenePadRowsTest, SetPadMapLeavesAScriptDrivenPadAsItWas)
{
    std::string functions;
    for (int i = 0; i < 16; ++i)
        functions += i == PAD_JUMP ? "@half " : "@zero ";
    WriteScript("P.logo", "to zero [ return 0 ]\n"
                          "to half [ return 0.5 ]\n"
                          "_SetVirtualPad [ " + functions + "]\n");
    SCENE* owner = MakeSceneWith("Owner", "_CreatePlayer \"P\" \"P.logo\" true\n_Print \"scene done\"\n");
    ASSERT_NE(owner, nullptr) << RawOutput();
    Engine().activeScene = owner;
    ASSERT_EQ(owner->characters.size(), 1u) << RawOutput();
    auto* character = static_cast<PLAYER*>(owner->characters[0]);
    const uint8_t half = uint8_t(0.5f * 255.0f);
    Frame();
    ASSERT_NE(character->pad, nullptr);
    ASSERT_STREQ(character->pad->GetName(), "SCRIPT_CONTROL");
    EXPECT_EQ(character->pad->GetButtonValue(PAD_JUMP), half);
    SCENE_ARGS args;
    args.Object(0, character->pad);
    SetMapList(args.values[1], 20, KeyboardMap());
    Lines lines;
    EXPECT_TRUE(Row("_SetPadMap", args, &lines));
    EXPECT_TRUE(lines.empty());
    Frame();
    EXPECT_STREQ(character->pad->GetName(), "SCRIPT_CONTROL");
    for (int32_t b = 0; b < kPadButtonCount; ++b)
        EXPECT_EQ(character->pad->GetButtonValue(b), b == PAD_JUMP ? half : 0) << b;
}

TEST_F(ScenePadRowsTest, AnalogicRowsReachEveryControllerThatHasOne)
{
    TEST_PAD_CONTROL* first = devices.AddPad();
    TEST_PAD_CONTROL* second = devices.AddPad();
    ASSERT_TRUE(first && second);
    NAMED_LIKE_A_PAD impostor;
    struct CASE {
        const char* what;
        NATIVE_OBJECT* pad;
        bool boolean;
        bool answer;
        std::vector<bool> first;
    };
    PAD* pad = EnginePad(devices.padBase);
    const CASE cases[] = {
        {"an object named like a pad", &impostor, true, false, {}},
        {"a number for the switch", pad, false, false, {}},
        {"off", pad, true, true, {false}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCENE_ARGS args;
        args.Object(0, c.pad);
        if (c.boolean)
            args.Boolean(1, false);
        else
            args.Integer(1, 0);
        Lines lines;
        EXPECT_EQ(Row("_SetPadAnalogic", args, &lines), c.answer);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(first->analogic, c.first);
        EXPECT_TRUE(second->analogic.empty());
    }
    // A pad without a controller is left alone.
    PAD* bare = PAD::Create();
    ASSERT_NE(bare, nullptr);
    SCENE_ARGS alone;
    alone.Object(0, bare).Boolean(1, true);
    EXPECT_TRUE(Row("_SetPadAnalogic", alone));

    SCENE_ARGS all;
    all.Boolean(0, true);
    EXPECT_TRUE(Row("_PadsTakeAnalogic", all));
    EXPECT_EQ(first->analogic, (std::vector<bool>{false, true}));
    EXPECT_EQ(second->analogic, std::vector<bool>{true});
    SCENE_ARGS number;
    number.Integer(0, 1);
    EXPECT_FALSE(Row("_PadsTakeAnalogic", number));
    EXPECT_EQ(second->analogic, std::vector<bool>{true});
}

// A real controller: pushed fully left, its stick reads Left while its
// axes are directions, and not once the switch is off (its hat still
// does).
TEST_F(ScenePadControllersRowsTest, TheSwitchDecidesWhetherTheStickPressesTheDirections)
{
    VIRTUAL_CONTROLLER& device = controllers[0];
    PAD* pad = nullptr;
    for (size_t i = 0; i < 2; ++i)
        if (device.ExpectedName() == EnginePad(i)->GetName())
            pad = EnginePad(i);
    ASSERT_NE(pad, nullptr);
    device.Axis(0, -32768);
    Frame();
    EXPECT_GT(pad->GetValue(PAD_LEFT), 0.9f);

    SCENE_ARGS off;
    off.Object(0, pad).Boolean(1, false);
    ASSERT_TRUE(Row("_SetPadAnalogic", off));
    Frame();
    EXPECT_EQ(pad->GetValue(PAD_LEFT), 0.0f);

    SCENE_ARGS on;
    on.Boolean(0, true);
    ASSERT_TRUE(Row("_PadsTakeAnalogic", on));
    Frame();
    EXPECT_GT(pad->GetValue(PAD_LEFT), 0.9f);
    device.Axis(0, 0);
}

TEST_F(ScenePadRowsTest, IsPadStartPressedAnswersTheFirstPadWhoseStartReadsAboveZero)
{
    TEST_PAD_CONTROL* first = devices.AddPad();
    TEST_PAD_CONTROL* second = devices.AddPad();
    ASSERT_TRUE(first && second);
    const int32_t base = int32_t(devices.padBase);
    struct CASE {
        uint8_t first, second;
        int32_t answer;
    };
    // 1 / 255 is above 0 (the start event itself needs more than 0.1).
    const CASE cases[] = {{0, 0, -1}, {0, 1, base + 1}, {255, 1, base}, {26, 0, base}};
    for (const CASE& c : cases) {
        first->values[PAD_START] = c.first;
        second->values[PAD_START] = c.second;
        Frame();
        SCENE_ARGS none;
        ASSERT_TRUE(Row("_IsPadStartPressed", none));
        EXPECT_TRUE(MainVMThread->result.IsInteger());
        EXPECT_EQ(MainVMThread->result.AsInteger(), c.answer) << int(c.first) << " " << int(c.second);
    }
}

// Mode 0 takes the id, truncated; the other modes an event object; the
// other kind fails and leaves the pair.
TEST_F(ScenePadRowsTest, StartEventRowsFollowTheSchedulingMode)
{
    ASSERT_TRUE(RunMain("set ev _CreateEventNamed \"start\"\n_Print \"made\"\n", "Events.logo"));
    ASSERT_EQ(GetEventObjectList().size(), 1u);
    EVENT_OBJECT* event = GetEventObjectList()[0];
    NAMED_LIKE_A_PAD other;
    struct ROW {
        const char* name;
        SCENE::START_EVENT SCENE::*pair;
    };
    const ROW rows[] = {{"_SetPadStartEvent", &SCENE::padStart},
                        {"_SetMouseStartEvent", &SCENE::mouseStart},
                        {"_SetOnRestoreEvent", &SCENE::restore}};
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        SCENE::START_EVENT& pair = scene->*row.pair;
        SetScheduleMode(0);
        SCENE_ARGS id;
        id.Number(0, 12.9f);
        EXPECT_TRUE(Row(row.name, id));
        EXPECT_EQ(pair.id, 12);
        SCENE_ARGS object;
        object.Object(0, event);
        EXPECT_FALSE(Row(row.name, object));
        EXPECT_EQ(pair.object, nullptr);
        SCENE_ARGS none;
        none.Integer(0, -1);
        EXPECT_TRUE(Row(row.name, none));
        EXPECT_EQ(pair.id, -1);

        SetScheduleMode(1);
        EXPECT_FALSE(Row(row.name, id));
        EXPECT_EQ(pair.id, -1);
        SCENE_ARGS wrong;
        wrong.Object(0, &other);
        EXPECT_FALSE(Row(row.name, wrong));
        EXPECT_EQ(pair.object, nullptr);
        Lines lines;
        EXPECT_TRUE(Row(row.name, object, &lines));
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(pair.object, event);
        EXPECT_EQ(pair.id, -1);
        SetScheduleMode(2);
        EXPECT_TRUE(Row(row.name, object));
        EXPECT_EQ(pair.object, event);
        EXPECT_FALSE(Row(row.name, id));
        EXPECT_EQ(pair.object, event);
    }
}

// The scene's script names its start events through the rows, numbered
// under mode 0 and as event objects under mode 1; a held Start and a
// pressed left button fire both kinds in the frame.
TEST_F(ScenePadRowsTest, StartEventsNamedByTheRowsFireInBothModes)
{
    TEST_PAD_CONTROL* pad = devices.AddPad();
    TEST_MOUSE_DEVICE* mouse = devices.AddMouse();
    ASSERT_TRUE(pad && mouse);
    const std::string source = "to byId p [ _Print [\"id \" p] ]\n"
                               "to byObject p [ _Print [\"object \" p] ]\n"
                               "set po _CreateEventNamed \"starts\"\n"
                               "_AttachToEvent po processid @byObject\n"
                               "_SetScheduleMode 0\n"
                               "_CreateEvent 7\n"
                               "_AttachToEvent 7 processid @byId\n"
                               "_SetPadStartEvent 7\n"
                               "_SetMouseStartEvent 7\n"
                               "_SetScheduleMode 1\n"
                               "_SetPadStartEvent po\n"
                               "_SetMouseStartEvent po\n"
                               "_Print \"scene done\"\n";
    SCENE* starts = MakeSceneWith("Starts", source);
    ASSERT_NE(starts, nullptr) << RawOutput();
    ApplyPendingReceivers();
    Engine().activeScene = starts;
    EXPECT_EQ(starts->padStart.id, 7);
    EXPECT_EQ(starts->mouseStart.id, 7);
    ASSERT_NE(starts->padStart.object, nullptr);
    EXPECT_EQ(starts->mouseStart.object, starts->padStart.object);

    pad->values[PAD_START] = 255;
    mouse->left = true;
    const size_t before = Output().size();
    Frame();
    const Lines all = Output();
    Lines fired;
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].rfind("render", 0) != 0)
            fired.push_back(all[i]);
    const std::string padIndex = std::to_string(devices.padBase);
    const std::string mouseIndex = std::to_string(devices.mouseBase);
    EXPECT_EQ(fired, (Lines{"id " + padIndex, "id " + mouseIndex, "object " + padIndex, "object " + mouseIndex}))
        << RawOutput();
}

// motion = delta / scale: twice the scales give half the motion; a mouse
// that is not there, and a scale of 0 or one that is not finite, fail and
// leave the scales.
TEST_F(ScenePadRowsTest, MouseSensitivityDividesTheMotion)
{
    TEST_MOUSE_DEVICE* device = devices.AddMouse();
    ASSERT_NE(device, nullptr);
    MOUSE* mouse = Engine().mice[devices.mouseBase];
    const int32_t index = int32_t(devices.mouseBase);
    device->dx = 300;
    device->dy = -120;
    mouse->Update();
    const float before[2] = {mouse->motionX, mouse->motionY};
    EXPECT_EQ(before[0], 300.0f / 1024.0f);
    EXPECT_EQ(before[1], -120.0f / 768.0f);

    struct CASE {
        int32_t index;
        float x, y;
        bool answer;
        Lines lines;
    };
    const float inf = INFINITY;
    const CASE cases[] = {
        {index + 1, 2048.0f, 1536.0f, false, {kNoMouse}},
        {-1, 2048.0f, 1536.0f, false, {kNoMouse}},
        {index, 0.0f, 1536.0f, false, {"!!! Mouse sensitivity must be a finite number other than 0 !!!"}},
        {index, 2048.0f, inf, false, {"!!! Mouse sensitivity must be a finite number other than 0 !!!"}},
        {index, 2048.0f, NAN, false, {"!!! Mouse sensitivity must be a finite number other than 0 !!!"}},
        {index, 2048.0f, 1536.0f, true, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.index);
        SCENE_ARGS args;
        args.Integer(0, c.index).Number(1, c.x).Number(2, c.y);
        Lines lines;
        EXPECT_EQ(Row("_SetMouseSensitivity", args, &lines), c.answer);
        EXPECT_EQ(lines, c.lines);
        if (!c.answer) {
            EXPECT_TRUE(mouse->scaleX == 1024.0f && mouse->scaleY == 768.0f);
        }
    }
    mouse->Update();
    EXPECT_EQ(mouse->motionX, before[0] / 2.0f);
    EXPECT_EQ(mouse->motionY, before[1] / 2.0f);
    SCENE_ARGS text;
    text.Integer(0, index).Text(1, "2").Number(2, 1.0f);
    Lines lines;
    EXPECT_FALSE(Row("_SetMouseSensitivity", text, &lines));
    EXPECT_TRUE(lines.empty());
}

// The list a `_GetMouse` answered, as text: floats with their value,
// integers as "i<n>", booleans as "true"/"false".
std::string Describe(const SCRIPT_VALUE& result)
{
    if (result.type != TYPE_LIST || !result.GetList())
        return "not a list";
    const LIST& list = *result.GetList();
    std::string text;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const SCRIPT_VALUE& item = list.At(i);
        if (item.type == TYPE_BOOLEAN)
            text += item.GetBoolean() ? "true " : "false ";
        else if (item.IsInteger())
            text += "i" + std::to_string(item.AsInteger()) + " ";
        else if (item.type == TYPE_NUMERIC)
            text += std::to_string(item.AsFloat()) + " ";
        else
            text += "? ";
    }
    return text;
}

TEST_F(ScenePadRowsTest, GetMouseOfAMouseObjectAnswersItsMotionAndButtonsLeftMiddleRight)
{
    TEST_MOUSE_DEVICE* device = devices.AddMouse();
    ASSERT_NE(device, nullptr);
    device->dx = 512;
    device->dy = 192;
    device->middle = true;
    Engine().mice[devices.mouseBase]->Update();
    SCENE_ARGS args;
    args.Integer(0, int32_t(devices.mouseBase));
    ASSERT_TRUE(Row("_GetMouse", args));
    EXPECT_EQ(Describe(MainVMThread->result), std::to_string(0.5f) + " " + std::to_string(0.25f) +
                                                  " false true false ");
    SCENE_ARGS text;
    text.Text(0, "0");
    EXPECT_FALSE(Row("_GetMouse", text));
}

// Without a mouse at the index, the system's buttons in the order left,
// right, middle after two integer zeros; a window that loses the focus
// forgets the held ones (a press not read yet still counts once).
void CheckSystemButtons(const std::function<bool(SCENE_ARGS&)>& row, int32_t index)
{
    struct CASE {
        uint8_t button;
        const char* expected;
    };
    const CASE cases[] = {
        {SDL_BUTTON_LEFT, "i0 i0 true false false "},
        {SDL_BUTTON_RIGHT, "i0 i0 false true false "},
        {SDL_BUTTON_MIDDLE, "i0 i0 false false true "},
    };
    for (const CASE& c : cases) {
        PushMouseButton(c.button, true);
        SCENE_ARGS args;
        args.Integer(0, index);
        ASSERT_TRUE(row(args));
        EXPECT_EQ(Describe(MainVMThread->result), c.expected) << int(c.button);
        PushMouseButton(c.button, false);
        ASSERT_TRUE(row(args));
        EXPECT_EQ(Describe(MainVMThread->result), "i0 i0 false false false ") << int(c.button);
    }
    PushMouseButton(SDL_BUTTON_LEFT, true);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    SCENE_ARGS args;
    args.Integer(0, index);
    // The press since the last read counts once (the state's low bit),
    // then the button is no longer held.
    ASSERT_TRUE(row(args));
    EXPECT_EQ(Describe(MainVMThread->result), "i0 i0 true false false ");
    ASSERT_TRUE(row(args));
    EXPECT_EQ(Describe(MainVMThread->result), "i0 i0 false false false ");
}

TEST_F(ScenePadRowsTest, GetMouseWithoutAMouseReadsTheSystemButtonsLeftRightMiddle)
{
    platform::AsyncKeyState(platform::kVkLeftButton);
    CheckSystemButtons([&](SCENE_ARGS& args) { return Row("_GetMouse", args); },
                       int32_t(Engine().mice.size()) + 5);
    CheckSystemButtons([&](SCENE_ARGS& args) { return Row("_GetMouse", args); }, -1);
}

// The same on a real user window under X (the test's Xvfb registration).
TEST_F(ScenePadRowsTest, UnderXGetMouseWithoutAMouseReadsTheSystemButtons)
{
    if (!std::getenv("ZANT_TEST_X11"))
        GTEST_SKIP() << "needs an X server (the test's Xvfb registration)";
    platform::StopVideo();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(platform::StartVideo());
    ASSERT_EQ(platform::VideoDriverName(), "x11");
    EDITOR_LINK::Get()->CreateUserWindow();
    ASSERT_NE(EDITOR_LINK::Get()->GetWindow(), nullptr);
    platform::AsyncKeyState(platform::kVkLeftButton);
    CheckSystemButtons([&](SCENE_ARGS& args) { return Row("_GetMouse", args); },
                       int32_t(Engine().mice.size()) + 5);
}

} // namespace
