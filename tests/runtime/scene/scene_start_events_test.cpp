// The start events a playable scene fires in its update: a pad whose Start
// button (button 15) reads strictly above 0.1 and a mouse whose left
// button is down send the scene's numbered start events (pads, then mice)
// with the pad's or mouse's index as parameter, then emit its start event
// objects the same way; a scene whose process is not alive does nothing, not even
// the mouse update. The test's pads are "PadControl" objects with a
// controller of the test's own, appended to the game engine's pad list
// after the pads the engine made itself; its mouse is a MOUSE with a device
// of the test's own, appended likewise.
#include "runtime/app/input/mouse.h"
#include "runtime/app/input/pad.h"
#include "runtime/script/objects/event.h"
#include "tests/runtime/scene/scene_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// A controller whose Start button reads what the test sets.
class START_CONTROL : public CONTROL_PAD_I {
public:
    uint8_t start = 0;
    uint8_t Left() override { return 0; }
    uint8_t Right() override { return 0; }
    uint8_t Up() override { return 0; }
    uint8_t Down() override { return 0; }
    uint8_t Attack1() override { return 0; }
    uint8_t Attack2() override { return 0; }
    uint8_t Jump() override { return 0; }
    uint8_t Block() override { return 0; }
    uint8_t LeftStrafe() override { return 0; }
    uint8_t RightStrafe() override { return 0; }
    uint8_t CameraLeft() override { return 0; }
    uint8_t CameraRight() override { return 0; }
    uint8_t CameraUp() override { return 0; }
    uint8_t CameraDown() override { return 0; }
    uint8_t Extra() override { return 0; }
    uint8_t Start() override { return start; }
    void SetMap(const int16_t[kPadMapSize]) override {}
    void SetAxesAsDirections(bool) override {}
    void SetVibration(int32_t) override {}
    const char* GetName() override { return "start pad"; }
    void GetRawButtons(uint32_t* count, uint8_t*) override { *count = 0; }
};

class BUTTON_MOUSE : public CONTROL_MOUSE_I {
public:
    bool left = false;
    int polls = 0;
    bool LeftButton() override
    {
        ++polls;
        return left;
    }
    bool MiddleButton() override { return false; }
    bool RightButton() override { return false; }
    void GetDelta(int32_t* dx, int32_t* dy) override { *dx = *dy = 0; }
};

// Receivers print what they got: "<kind> <parameter>".
const char* const kSceneScript =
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
        scene = MakeSceneWith("S", kSceneScript);
        ASSERT_NE(scene, nullptr) << RawOutput();
        ApplyPendingReceivers();
        padBase = Engine().pads.size();
        mouseBase = Engine().mice.size();
        for (int i = 0; i < 2; ++i) {
            PAD* pad = PAD::Create();
            ASSERT_NE(pad, nullptr);
            controls[i] = new START_CONTROL();
            pad->SetController(controls[i], true);
            Engine().pads.push_back(pad);
        }
        auto* mouse = new MOUSE();
        mouseDevice = new BUTTON_MOUSE();
        mouse->SetDevice(mouseDevice, true);
        mouse->AddRef();
        Engine().mice.push_back(mouse);
    }
    void TearDown() override
    {
        // Only what the test added goes; the engine releases its own.
        for (size_t i = mouseBase; i < Engine().mice.size(); ++i)
            MOUSE::Release(Engine().mice[i]);
        if (Engine().mice.size() > mouseBase)
            Engine().mice.resize(mouseBase);
        if (Engine().pads.size() > padBase)
            Engine().pads.resize(padBase);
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
    START_CONTROL* controls[2] = {};
    BUTTON_MOUSE* mouseDevice = nullptr;
};

TEST_F(SceneStartEventTest, StartFiresAbovePointOneOnEveryFrameItIsHeld)
{
    UseIds();
    controls[1]->start = 25;  // 0.098
    EXPECT_EQ(Frame(), Trace{});
    controls[1]->start = 26;  // 0.102
    EXPECT_EQ(Frame(), Trace{Pad("id", 1)});
    EXPECT_EQ(Frame(), Trace{Pad("id", 1)});
    controls[0]->start = 255;
    EXPECT_EQ(Frame(), (Trace{Pad("id", 0), Pad("id", 1)}));
    controls[0]->start = controls[1]->start = 0;
    EXPECT_EQ(Frame(), Trace{});
}

TEST_F(SceneStartEventTest, IdsGoFirstThenObjectsPadsBeforeMice)
{
    UseIds();
    UseObjects();
    controls[0]->start = 200;
    mouseDevice->left = true;
    EXPECT_EQ(Frame(), (Trace{Pad("id", 0), Mouse("mouse id"), Pad("object", 0), Mouse("mouse object")})) << RawOutput();
}

TEST_F(SceneStartEventTest, NoEventWithoutAnIdOrAnObject)
{
    controls[0]->start = 255;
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
    controls[0]->start = 255;
    Frame();
    EXPECT_FALSE(scene->IsInNativeCall());
}
