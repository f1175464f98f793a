// The start events a playable scene fires in its update: a pad whose Start
// button (button 15) reads strictly above 0.1 and a mouse whose left
// button is down send the scene's numbered start events (pads, then mice)
// with the pad's or mouse's index as parameter, then emit its start event
// objects the same way; a scene whose process is not alive does nothing, not even
// the mouse update. The test's pads are "PadControl" objects with a
// controller of the test's own, appended to the game engine's pad list
// after the pads the engine made itself; its mouse is a MOUSE with a device
// of the test's own, appended likewise. The restore event goes once, in
// the frame after the game window came back from minimised.
#include <SDL.h>

#include "platform/window.h"
#include "runtime/script/objects/event.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_test_devices.h"

namespace {

using Trace = std::vector<std::string>;

// Receivers print what they got: "<kind> <parameter>".
const char* const kStartEventsScript =
    "to byId p [ _Print [\"id \" p] ]\n"
    "to byObject p [ _Print [\"object \" p] ]\n"
    "to mouseId p [ _Print [\"mouse id \" p] ]\n"
    "to mouseObject p [ _Print [\"mouse object \" p] ]\n"
    "set po _CreateEventNamed \"padStart\"\n"
    "_AttachToEvent po processid @byObject\n"
    "set mo _CreateEventNamed \"mouseStart\"\n"
    "_AttachToEvent mo processid @mouseObject\n"
    "_SetScheduleMode 0\n"
    "_CreateEvent 7\n"
    "_AttachToEvent 7 processid @byId\n"
    "_CreateEvent 8\n"
    "_AttachToEvent 8 processid @mouseId\n"
    "_SetScheduleMode 1\n";

} // namespace

class SceneStartEventTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeSceneWith("S", kStartEventsScript);
        ASSERT_NE(scene, nullptr) << RawOutput();
        ApplyPendingReceivers();
        devices.Attach(Engine());
        padBase = devices.padBase;
        mouseBase = devices.mouseBase;
        for (int i = 0; i < 2; ++i) {
            controls[i] = devices.AddPad();
            ASSERT_NE(controls[i], nullptr);
        }
        mouseDevice = devices.AddMouse();
    }
    void TearDown() override
    {
        // Only what the test added goes; the engine releases its own.
        devices.Remove();
        SceneTest::TearDown();
    }

    // One frame, the pads sampled first as the frame's input step does.
    Trace Frame()
    {
        for (size_t i = 0; i < Engine().pads.size(); ++i)
            static_cast<PAD*>(Engine().pads[i])->Update();
        const size_t before = Output().size();
        Pass();
        const Trace all = Output();
        Trace trace(all.begin() + long(before), all.end());
        trace.pop_back();  // the render
        return trace;
    }

    void UseIds()
    {
        scene->padStart.id = 7;
        scene->mouseStart.id = 8;
    }
    void UseObjects()
    {
        ASSERT_EQ(GetEventObjectList().size(), 2u);
        scene->padStart.object = GetEventObjectList()[0];
        scene->mouseStart.object = GetEventObjectList()[1];
    }

    // "<kind> <index in the engine's list>" of the test's pad or mouse i.
    std::string Pad(const char* kind, size_t i) const { return std::string(kind) + " " + std::to_string(padBase + i); }
    std::string Mouse(const char* kind) const { return std::string(kind) + " " + std::to_string(mouseBase); }

    SCENE* scene = nullptr;
    size_t padBase = 0;
    size_t mouseBase = 0;
    ENGINE_TEST_DEVICES devices;
    TEST_PAD_CONTROL* controls[2] = {};
    TEST_MOUSE_DEVICE* mouseDevice = nullptr;
};

TEST_F(SceneStartEventTest, StartFiresAbovePointOneOnEveryFrameItIsHeld)
{
    UseIds();
    controls[1]->values[PAD_START] = 25;  // 0.098
    EXPECT_EQ(Frame(), Trace{});
    controls[1]->values[PAD_START] = 26;  // 0.102
    EXPECT_EQ(Frame(), Trace{Pad("id", 1)});
    EXPECT_EQ(Frame(), Trace{Pad("id", 1)});
    controls[0]->values[PAD_START] = 255;
    EXPECT_EQ(Frame(), (Trace{Pad("id", 0), Pad("id", 1)}));
    controls[0]->values[PAD_START] = controls[1]->values[PAD_START] = 0;
    EXPECT_EQ(Frame(), Trace{});
}

TEST_F(SceneStartEventTest, IdsGoFirstThenObjectsPadsBeforeMice)
{
    UseIds();
    UseObjects();
    controls[0]->values[PAD_START] = 200;
    mouseDevice->left = true;
    EXPECT_EQ(Frame(), (Trace{Pad("id", 0), Mouse("mouse id"), Pad("object", 0), Mouse("mouse object")})) << RawOutput();
}

TEST_F(SceneStartEventTest, NoEventWithoutAnIdOrAnObject)
{
    controls[0]->values[PAD_START] = 255;
    mouseDevice->left = true;
    EXPECT_EQ(Frame(), Trace{});
    scene->padStart.id = 99;  // no event has it: nothing is delivered
    EXPECT_EQ(Frame(), Trace{});
}

TEST_F(SceneStartEventTest, ASceneWhoseProcessIsNotAliveDoesNotEvenUpdateTheMice)
{
    UseIds();
    mouseDevice->left = true;
    EXPECT_EQ(Frame(), Trace{Mouse("mouse id")});
    EXPECT_EQ(mouseDevice->polls, 1);
    scene->GetProcess()->flags &= ~PROCESS_ID::kAlive;
    EXPECT_EQ(Frame(), Trace{});
    EXPECT_EQ(mouseDevice->polls, 1);
    scene->GetProcess()->flags |= PROCESS_ID::kAlive;
}

TEST_F(SceneStartEventTest, TheNativeCallMarkIsClearAfterTheUpdate)
{
    UseObjects();
    controls[0]->values[PAD_START] = 255;
    Frame();
    EXPECT_FALSE(scene->IsInNativeCall());
}

namespace {

void PushWindowEvent(void* window, uint8_t kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    event.window.event = kind;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

} // namespace

TEST_F(SceneStartEventTest, TheRestoreEventGoesOnceAfterTheWindowCameBackFromMinimised)
{
    void* window = platform::CreateWindow("game", 64, 48, true, false);
    ASSERT_NE(window, nullptr);
    void* const saved = Engine().renderWindow;
    Engine().renderWindow = window;
    scene->restore.id = 7;
    scene->restore.object = GetEventObjectList()[0];
    EXPECT_EQ(Frame(), Trace{});
    PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(Frame(), Trace{});
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(Frame(), (Trace{"id 0", "object 0"})) << RawOutput();
    EXPECT_EQ(Frame(), Trace{});
    // With neither an id nor an object nothing goes.
    scene->restore = SCENE::START_EVENT();
    PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(Frame(), Trace{});
    Engine().renderWindow = saved;
    platform::DestroyWindow(window);
}
