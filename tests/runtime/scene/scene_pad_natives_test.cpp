// The scene's pad row `_GetPadAt`: the engine's pads fetched by their place
// in its list, game controllers first and the keyboard's pad last. Without
// a controller the first pad is the keyboard's; with two virtual SDL
// joysticks plugged in before the engine starts, places 0 and 1 are the two
// controllers and place 2 the keyboard; any other place, and an argument
// that is not a number, answer false without a message. A scene script
// reads a controller's buttons through the pad the row hands it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "runtime/services/input/pad.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/services/input/virtual_controller.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

namespace {

// The keyboard's pad bears this name whatever the machine.
constexpr const char* kKeyboardPad = "KEY_CONTROL";

// What `_GetPadAt` answered: the name of the pad it handed over, "" when the
// call failed; and the lines it wrote.
struct ANSWER {
    std::string pad;
    std::vector<std::string> lines;
};

class ScenePadNativesTest : public SceneTest {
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
    }

    ANSWER PadAt(SCENE_ARGS& args)
    {
        MainVMThread->result.Clear();
        const size_t before = Output().size();
        const bool answered = CallScene(scene, "_GetPadAt", args.values);
        ANSWER answer;
        const std::vector<std::string> out = Output();
        answer.lines.assign(out.begin() + long(before), out.end());
        if (!answered)
            return answer;
        EXPECT_EQ(MainVMThread->result.type, TYPE_OBJECT);
        if (MainVMThread->result.type != TYPE_OBJECT)
            return answer;
        NATIVE_OBJECT* object = MainVMThread->result.GetObject();
        EXPECT_TRUE(object && object->IsA("PadControl"));
        if (object && object->IsA("PadControl"))
            answer.pad = static_cast<PAD*>(object)->GetName();
        MainVMThread->result.Clear();
        return answer;
    }
    ANSWER PadAt(int32_t index)
    {
        SCENE_ARGS args;
        args.Integer(0, index);
        return PadAt(args);
    }

    SCENE* scene = nullptr;
};

// Two controllers plugged in before the engine is made, as the program
// finds them when it starts.
class ScenePadControllersTest : public ScenePadNativesTest {
protected:
    void BeforeEngine() override
    {
        if (!controllers.Plug({{0x45e, 0x28e}, {0x54c, 0x268}}))
            GTEST_SKIP() << "a real controller is plugged in";
    }
    // One pass of the main loop: the devices' poll, then the tick.
    void Frame()
    {
        PollInputDevices();
        Pass();
    }

    VIRTUAL_CONTROLLER& First() { return controllers[0]; }
    VIRTUAL_CONTROLLER& Second() { return controllers[1]; }

    PLUGGED_CONTROLLERS controllers;
};

TEST_F(ScenePadNativesTest, WithoutAControllerTheFirstPadIsTheKeyboards)
{
    struct CASE {
        float index;
        const char* pad;  // "" when the call fails
    };
    const CASE cases[] = {
        {0.0f, kKeyboardPad},
        {0.75f, kKeyboardPad},  // truncated
        {-0.5f, kKeyboardPad},  // truncated toward zero
        {1.0f, ""},             // the pad count
        {-1.0f, ""},
        {5e9f, ""},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Number(0, c.index);
        const ANSWER answer = PadAt(args);
        EXPECT_EQ(answer.pad, c.pad) << c.index;
        EXPECT_TRUE(answer.lines.empty()) << c.index;
    }
    EXPECT_EQ(PadAt(1).pad, "");
    EXPECT_EQ(PadAt(-2147483647 - 1).pad, "");
}

TEST_F(ScenePadNativesTest, AnArgumentThatIsNotANumberFailsWithoutAMessage)
{
    SCENE_ARGS text;
    text.Text(0, "0");
    SCENE_ARGS flag;
    flag.Boolean(0, false);
    SCENE_ARGS none;
    for (SCENE_ARGS* args : {&text, &flag, &none}) {
        const ANSWER answer = PadAt(*args);
        EXPECT_EQ(answer.pad, "");
        EXPECT_TRUE(answer.lines.empty());
    }
}

TEST_F(ScenePadControllersTest, TheControllersComeFirstThenTheKeyboardsPad)
{
    const std::set<std::string> controllers = {First().ExpectedName(), Second().ExpectedName()};
    const std::set<std::string> fetched = {PadAt(0).pad, PadAt(1).pad};
    EXPECT_EQ(fetched, controllers);
    EXPECT_EQ(PadAt(2).pad, kKeyboardPad);
    const ANSWER past = PadAt(3);
    EXPECT_EQ(past.pad, "");
    EXPECT_TRUE(past.lines.empty());
    EXPECT_EQ(PadAt(-1).pad, "");
}

// The scene's script takes the pads from the row and reads them through
// their own natives; a controller's button press reaches the script through
// the pad at its place.
TEST_F(ScenePadControllersTest, AScenesScriptReadsAControllerThroughThePadItFetched)
{
    const std::string source =
        "set a _GetPadAt 0\n"
        "set b _GetPadAt 1\n"
        "set c _GetPadAt 2\n"
        "_Print a._GetName\n"
        "_Print b._GetName\n"
        "_Print c._GetName\n"
        "to frame [\n"
        "  _Print [a._GetName \" \" a._PushValue a._Attack1 ]\n"
        "  _Print [b._GetName \" \" b._PushValue b._Attack1 ]\n"
        "  _Print [c._GetName \" \" c._PushValue c._Attack1 ]\n"
        "]\n"
        "_SetOnFrame @frame\n"
        "_Print \"scene done\"\n";
    SCENE* reader = MakeSceneWith("Reader", source);
    ASSERT_NE(reader, nullptr) << RawOutput();
    Engine().activeScene = reader;
    const std::vector<std::string> names = OutputAfter("main done");
    ASSERT_GE(names.size(), 4u) << RawOutput();
    const std::set<std::string> controllers = {First().ExpectedName(), Second().ExpectedName()};
    EXPECT_EQ((std::set<std::string>{names[0], names[1]}), controllers);
    EXPECT_EQ(names[2], kKeyboardPad);
    EXPECT_EQ(names[3], "scene done");

    // Button 2 drives Attack1 in a controller's default map: pressed on the
    // second controller only.
    Second().Button(2, true);
    const size_t before = Output().size();
    Frame();
    const std::vector<std::string> all = Output();
    std::vector<std::string> frame(all.begin() + long(before), all.end());
    std::vector<std::string> reads;
    for (const std::string& line : frame)
        if (line.rfind("render", 0) != 0)
            reads.push_back(line);
    const std::vector<std::string> expected = {
        names[0] + (names[0] == Second().ExpectedName() ? " 1.000000" : " 0.000000"),
        names[1] + (names[1] == Second().ExpectedName() ? " 1.000000" : " 0.000000"),
        std::string(kKeyboardPad) + " 0.000000",
    };
    EXPECT_EQ(reads, expected) << RawOutput();
}

} // namespace
