// The frame step's order, traced: a main script with an on-frame function,
// a timer and posted events, an active scene with a script and debug lines,
// and the test renderer, run frame by frame under constant time. Every
// expected trace is written out from the order of a frame: the engine's
// scripts (on-frame function, then timers), the scene's update (its own
// trace, then its scripts), the pending removal and switch, the delivery
// of events, the render, and the end of the frame's debug lines (seen by
// the next update).
#include <SDL.h>

#include <algorithm>

#include "platform/keys.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/test_renderer.h"

namespace {

// Counts frames and posts an event each frame, caught by a handler; runs a
// timer; prints at the end of the game.
const char* const kEventsTimerAndEndMain =
    "set n 0\n"
    "set ping _CreateEventNamed \"ping\"\n"
    "to got p [ _Print [\"event \" p] ]\n"
    "to frame [ set n n + 1 _Print [\"engine frame \" n] _PostEvent ping n ]\n"
    "to tick [ _Print \"timer\" ]\n"
    "to bye [ _Print \"bye\" ]\n"
    "_AttachToEvent ping processid @got\n"
    "_SetOnFrame @frame\n"
    "_SetOnEnd @bye\n"
    "set t _CreateTimer 0.05\n"
    "_SetTimerFunction t @tick\n"
    "_StartTimer t\n"
    "_Print \"main done\"\n";

const char* const kScenePrintingFramesScript =
    "to frame [ _Print \"scene frame\" ]\n"
    "_SetOnFrame @frame\n";

using Trace = std::vector<std::string>;

} // namespace

class FrameOrderTest : public GameEngineTest {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        test_renderer::SetTrace([](const std::string& line) { DebugPrintTrace(line); });
        WriteScript("scene.logo", kScenePrintingFramesScript);
    }
    static void DebugPrintTrace(const std::string& line);

    TEST_SCENE* MakeActiveScene(const char* name)
    {
        TEST_SCENE* scene = TEST_SCENE::Create(Engine(), name, "scene.logo");
        if (scene && !Engine().activeScene)
            Engine().activeScene = scene;
        return scene;
    }
};

void FrameOrderTest::DebugPrintTrace(const std::string& line) { DebugPrint(line.c_str()); }

TEST_F(FrameOrderTest, ThreeFramesRunInTheFrameOrder)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* scene = MakeActiveScene("S");
    ASSERT_NE(scene, nullptr) << RawOutput();
    scene->linesPerFrame = 2;
    Passes(3);
    const Trace expected = {
        "engine frame 1", "update S lines 0", "scene frame", "event 1", "render S",
        "engine frame 2", "timer", "update S lines 0", "scene frame", "event 2", "render S",
        "engine frame 3", "update S lines 0", "scene frame", "event 3", "render S",
    };
    EXPECT_EQ(OutputAfter("main done"), expected) << RawOutput();
    EXPECT_EQ(test_renderer::Log().renders, 3);
    EXPECT_TRUE(test_renderer::Log().lastRenderHadStatistics);
    // The lines of the last frame are gone as well.
    EXPECT_EQ(scene->GetDebugLines()->GetLineList().count, 0);
}

TEST_F(FrameOrderTest, RemovalAndSwitchTakeEffectAfterTheSceneUpdate)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* first = MakeActiveScene("S");
    TEST_SCENE* second = MakeActiveScene("T");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->onUpdate = [this, second](TEST_SCENE& scene, int update) {
        if (update == 2) {
            Engine().RemoveScene(scene.GetName());
            Engine().SetPendingSwitch(second);
            EXPECT_EQ(Engine().activeScene, nullptr);  // detached at once
            EXPECT_EQ(Engine().pendingRemoval, &scene);
        }
    };
    Passes(3);
    const Trace expected = {
        "engine frame 1", "update S lines 0", "scene frame", "event 1", "render S",
        "engine frame 2", "timer", "update S lines 0", "scene frame", "deleted S", "event 2", "render T",
        "engine frame 3", "update T lines 0", "scene frame", "event 3", "render T",
    };
    EXPECT_EQ(OutputAfter("main done"), expected) << RawOutput();
    EXPECT_EQ(Engine().activeScene, second);
    EXPECT_EQ(Engine().FindScene(STRING("S")), nullptr);
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
}

TEST_F(FrameOrderTest, ASwitchRestartsTheFrameTimer)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* first = MakeActiveScene("S");
    TEST_SCENE* second = MakeActiveScene("T");
    first->onUpdate = [this, second](TEST_SCENE&, int update) {
        if (update == 1)
            Engine().SetPendingSwitch(second);
    };
    Pass();
    EXPECT_EQ(Engine().activeScene, second);
    EXPECT_EQ(Engine().frameTimer->GetElapsedTime(), 0.0f);
    EXPECT_EQ(Engine().frameTimer->GetTotalTime(), 0.0f);
}

TEST_F(FrameOrderTest, BeforeARendererNothingRunsButAStopRequestEndsTheGame)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    MakeActiveScene("S");
    Passes(3);
    EXPECT_EQ(OutputAfter("main done"), Trace{});
    PressKey(SDL_SCANCODE_ESCAPE, true);
    Pass();
    PressKey(SDL_SCANCODE_ESCAPE, false);
    EXPECT_TRUE(Engine().IsQuitRequested());
    EXPECT_EQ(OutputAfter("main done"), Trace{"bye"});
}

TEST_F(FrameOrderTest, WithoutEscStoppingEscDoesNothing)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    EDITOR_LINK::Get()->SetEscStops(false);
    PressKey(SDL_SCANCODE_ESCAPE, true);
    Pass();
    PressKey(SDL_SCANCODE_ESCAPE, false);
    EXPECT_FALSE(Engine().IsQuitRequested());
}

TEST_F(FrameOrderTest, AFrozenSceneDrawsOnlyItsInterfacesWithoutStatistics)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* scene = MakeActiveScene("S");
    Pass();
    Engine().renderStats.renderTime = 123.0f;
    scene->frozen = true;
    Pass();
    ASSERT_EQ(test_renderer::Log().renderedScenes.size(), 2u);
    EXPECT_EQ(test_renderer::Log().renderedScenes[0], scene->GetEngineScene());
    EXPECT_EQ(test_renderer::Log().renderedScenes[1], scene->GetInterfaceScene());
    EXPECT_FALSE(test_renderer::Log().lastRenderHadStatistics);
    EXPECT_EQ(Engine().renderStats.renderTime, 123.0f);
}

TEST_F(FrameOrderTest, RenderingOffDrawsNothingAndSimulationOffSkipsTheScene)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    ASSERT_TRUE(StartRenderer());
    MakeActiveScene("S");
    Engine().renderOn = 0;
    Pass();
    EXPECT_EQ(test_renderer::Log().renders, 0);
    Engine().renderOn = 1;
    Engine().simulateOn = 0;
    Pass();
    const Trace expected = {"engine frame 1", "update S lines 0", "scene frame", "event 1",
                            "engine frame 2", "timer", "event 2", "render S"};
    EXPECT_EQ(OutputAfter("main done"), expected) << RawOutput();
}

TEST_F(FrameOrderTest, EditModeStartsTheRendererOnTheFirstFrameWithAWindow)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    Engine().rendererKind = 1;  // the test plug-in, which logs its settings
    Pass();
    EXPECT_EQ(qzGetGfxHandle(), nullptr);
    EDITOR_LINK::Get()->CreateUserWindow();
    ASSERT_NE(EDITOR_LINK::Get()->GetWindow(), nullptr);
    EXPECT_TRUE(Pass());  // the window is the render window now
    ASSERT_NE(qzGetGfxHandle(), nullptr);
    EXPECT_EQ(Engine().renderWindow, EDITOR_LINK::Get()->GetUserWindow());
    const Trace log = Output();
    EXPECT_NE(std::find(log.begin(), log.end(), "QZ TestRenderer -> init 640x480 flags 110"), log.end())
        << RawOutput();
}

TEST_F(FrameOrderTest, AFailedEditModeStartEndsTheRun)
{
    ASSERT_TRUE(RunMain(kEventsTimerAndEndMain));
    Engine().rendererKind = 4;  // no such plug-in
    EDITOR_LINK::Get()->CreateUserWindow();
    Pass();
    EXPECT_TRUE(Engine().IsQuitRequested());
}
