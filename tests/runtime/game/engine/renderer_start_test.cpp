// Renderer start and the display settings. Starts go through the test
// renderer plug-in (kind 1), which logs the size and flags it was given,
// or through the in-process test renderer (kind -1).
#include <algorithm>

#include <SDL.h>

#include "platform/gfx/window.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/program/program_icon.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/test_renderer.h"

// Calls natives with hand-built argument arrays and reads their effect from the engine's fields,
// the script thread's result, the debug output or the test renderer's log. A start takes its
// renderer from the engine's rendererKind, so tests set the kind before they switch to runtime
// mode, and the graphics handle is null while no renderer runs. Tests with a window of their own
// hand it to the test renderer before the start. They end in the reverse order: release the
// renderer, take the window back from it, then destroy the window.
class RendererStartTest : public GameEngineTest {
protected:
    bool SetRuntime(bool runtime, bool fullScreen, int width, int height)
    {
        SCRIPT_VALUE arguments[4];
        arguments[0].SetBoolean(runtime);
        arguments[1].SetBoolean(fullScreen);
        arguments[2].SetInteger(width);
        arguments[3].SetInteger(height);
        return Call(game_natives::SetRuntime, arguments);
    }
    // The cursor in a 320 x 240 window whose view the renderer reports at the
    // window's place on the screen: `_GetCursorPos` answers the pointer's
    // place in the view (the window's place taken off once, not twice) and
    // `_SetCursorPos` puts it back there.
    void ExpectTheCursorMapsToTheView(void* window)
    {
        struct CASE {
            int windowX, windowY;  // the pointer in the window
            float x, y;            // its place in the view: window / (320, 240)
        };
        // With the window at (200, 150), the pointer at (160, 60) in it is at (360, 210) on the
        // screen, and (360 - 200) / 320 gives 0.5. Taking the window's place off twice would give
        // (160 - 200) / 320 = -0.125. The fractions are exact in binary, so the way back lands on
        // whole pixels.
        for (const CASE& c : {CASE{0, 0, 0.0f, 0.0f}, CASE{160, 60, 0.5f, 0.25f}, CASE{240, 180, 0.75f, 0.75f}}) {
            SCOPED_TRACE(std::to_string(c.windowX) + " " + std::to_string(c.windowY));
            platform::SetCursorInWindow(window, c.windowX, c.windowY);
            ASSERT_TRUE(Call(game_natives::GetCursorPos));
            ASSERT_EQ(MainVMThread->result.type, TYPE_LIST);
            // This refers to the list inside the thread's result, so it is read before the next
            // native call can replace that result.
            const LIST& position = *MainVMThread->result.GetList();
            EXPECT_FLOAT_EQ(position.At(0).AsFloat(), c.x);
            EXPECT_FLOAT_EQ(position.At(1).AsFloat(), c.y);
            SCRIPT_VALUE arguments[4];
            arguments[0].SetFloat(c.x);
            arguments[1].SetFloat(c.y);
            // Moves the pointer away first. Otherwise it would still be at the expected place and
            // the check would pass even if SetCursorPos did nothing.
            platform::SetCursorInWindow(window, 1, 1);
            ASSERT_TRUE(Call(game_natives::SetCursorPos, arguments));
            // Starts outside the window, so that coordinates left unwritten fail the comparison,
            // also in the (0, 0) case.
            float x = -1.0f, y = -1.0f;
            platform::GetCursorInWindow(window, x, y);
            EXPECT_EQ(x, float(c.windowX));
            EXPECT_EQ(y, float(c.windowY));
        }
    }
    bool Logged(const std::string& line) const
    {
        // Compares whole lines, so a line with the right size but other flags does not count.
        const std::vector<std::string> output = Output();
        return std::find(output.begin(), output.end(), line) != output.end();
    }
};

TEST_F(RendererStartTest, RuntimeModeStartsTheChosenRendererWithItsSize)
{
    Engine().rendererKind = 1;
    ASSERT_TRUE(SetRuntime(true, false, 1024, 768));
    EXPECT_TRUE(EDITOR_LINK::Get()->IsRuntime());
    ASSERT_NE(qzGetGfxHandle(), nullptr);
    // Flags: resizable and multithreaded by default, with vsync,
    // anisotropic filtering and antialiasing: 0x6E, windowed.
    EXPECT_TRUE(Logged("QZ TestRenderer -> init 1024x768 flags 110")) << RawOutput();
    // A renderer that runs is never started again.
    ASSERT_TRUE(SetRuntime(true, true, 800, 600));
    // Full screen adds 1 to the default flags 110, so this is the line a second start would have
    // logged. The call still succeeds; it just leaves the running renderer as it is.
    EXPECT_FALSE(Logged("QZ TestRenderer -> init 800x600 flags 111"));
}

TEST_F(RendererStartTest, FullScreenSetsTheFirstFlag)
{
    Engine().rendererKind = 1;
    ASSERT_TRUE(SetRuntime(true, true, 640, 480));
    EXPECT_TRUE(Logged("QZ TestRenderer -> init 640x480 flags 111")) << RawOutput();
}

TEST_F(RendererStartTest, EditModeOnlySwitchesTheFlag)
{
    Engine().rendererKind = 1;
    ASSERT_TRUE(SetRuntime(true, false, 320, 200));
    // Takes away the renderer of the first start, so that a null handle at the end shows that edit
    // mode started none.
    qzReleaseRenderer();
    ASSERT_TRUE(SetRuntime(false, false, 1024, 768));
    EXPECT_FALSE(EDITOR_LINK::Get()->IsRuntime());
    EXPECT_EQ(qzGetGfxHandle(), nullptr);
}

TEST_F(RendererStartTest, WrongArgumentsChangeNothingAndAFailedStartFails)
{
    for (int wrong = 0; wrong < 4; ++wrong) {
        SCRIPT_VALUE arguments[4];
        arguments[0].SetBoolean(1);
        arguments[1].SetBoolean(0);
        arguments[2].SetInteger(640);
        arguments[3].SetInteger(480);
        // The slot holds a boolean or a number from the lines above and is emptied before it takes
        // a text.
        arguments[wrong].Clear();
        SetText(arguments[wrong], "x");
        EXPECT_FALSE(Call(game_natives::SetRuntime, arguments)) << wrong;
        // In rounds 1 to 3 the first argument is a valid true. The flag staying off shows that all
        // four arguments are checked before the mode is switched.
        EXPECT_FALSE(EDITOR_LINK::Get()->IsRuntime()) << wrong;
    }
    Engine().rendererKind = 4;  // no plug-in of that kind
    EXPECT_FALSE(SetRuntime(true, false, 640, 480));
    EXPECT_EQ(qzGetGfxHandle(), nullptr);
}

TEST_F(RendererStartTest, LittleVideoMemoryHalvesTexturesOnUpload)
{
    // The engine cannot tell the video memory here, which counts as little.
    ASSERT_LT(qzGetInstalledVideoMemory(), 128u);
    ASSERT_TRUE(StartRenderer());
    EXPECT_EQ(qzGetGfxHandle()->GetTextureResizeLevel(), 1);
    EXPECT_EQ(qzGetGfxHandle()->GetTextureResizeMin(), 64);
    EXPECT_EQ(qzGetGfxHandle()->GetFreeBitmaps(), 0);  // the base keeps what the device sets
}

TEST_F(RendererStartTest, RendererKindNatives)
{
    struct CASE {
        NATIVE_FN native;
        int32_t kind;
    };
    // The old-school row comes last because its kind, 0, is also the default: it has to bring the
    // kind back from 3 to pass.
    const CASE cases[] = {{game_natives::DirectxShaderRenderer, 2}, {game_natives::DeferredRenderer, 3},
                          {game_natives::OldSchoolRenderer, 0}};
    for (const CASE& c : cases) {
        ASSERT_TRUE(Call(c.native));
        EXPECT_EQ(Engine().rendererKind, c.kind);
    }
    SCRIPT_VALUE arguments[4];
    arguments[0].SetFloat(2.7f);
    ASSERT_TRUE(Call(game_natives::SetRenderer, arguments));
    EXPECT_EQ(Engine().rendererKind, 2);  // truncated
    arguments[0].Clear();
    SetText(arguments[0], "3");
    // A text is refused even when it reads as a number, and the kind set before it stays.
    EXPECT_FALSE(Call(game_natives::SetRenderer, arguments));
    EXPECT_EQ(Engine().rendererKind, 2);
    ASSERT_TRUE(Call(game_natives::Software));
    EXPECT_EQ(Engine().softwareVertexFlag, 1);
}

TEST_F(RendererStartTest, SwitchNatives)
{
    struct CASE {
        NATIVE_FN native;
        // A pointer to member lets one loop check each native against the field it should switch.
        uint8_t GAME_ENGINE::*field;
    };
    const CASE cases[] = {{game_natives::SetConstantTime, &GAME_ENGINE::constantTime},
                          {game_natives::Render, &GAME_ENGINE::renderOn},
                          {game_natives::Simulate, &GAME_ENGINE::simulateOn}};
    for (const CASE& c : cases) {
        SCRIPT_VALUE arguments[4];
        arguments[0].SetInteger(0);
        // The integer 0 does not pass for false. The field still holds its default 1, which shows
        // that the refused call wrote nothing.
        EXPECT_FALSE(Call(c.native, arguments));
        EXPECT_EQ(Engine().*c.field, 1);
        arguments[0].Clear();
        arguments[0].SetBoolean(0);
        ASSERT_TRUE(Call(c.native, arguments));
        EXPECT_EQ(Engine().*c.field, 0);
    }
    ASSERT_TRUE(Call(game_natives::IsConstantTime));
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    // The loop above switched constant time off, so false is the expected answer; the type check
    // keeps an unset result from passing for it.
    EXPECT_EQ(MainVMThread->result.GetBoolean(), 0);
}

TEST_F(RendererStartTest, TheTitleKeepsAtMost254Characters)
{
    SCRIPT_VALUE arguments[4];
    SetText(arguments[0], std::string(300, 'x').c_str());
    ASSERT_TRUE(Call(game_natives::SetTitle, arguments));
    // Of the 300 characters the first 254 stay; a longer title is cut, not refused.
    EXPECT_EQ(std::string(Engine().windowTitle), std::string(254, 'x'));
    arguments[0].Clear();
    SetText(arguments[0], "Caf\xC3\xA9 \xE2\x82\xAC");  // é kept as one byte, the euro sign dropped
    ASSERT_TRUE(Call(game_natives::SetTitle, arguments));
    // The two bytes C3 A9 become the single byte E9 and the three bytes of the euro sign vanish,
    // while the space before it stays: five bytes in all.
    EXPECT_EQ(std::string(Engine().windowTitle), "Caf\xE9 ");
}

// Before the window exists the title waits for it; once it stands, the
// window takes a new title at once (its characters in UTF-8).
TEST_F(RendererStartTest, ATitleSetAfterTheWindowExistsChangesTheWindow)
{
    void* window = platform::CreateWindow("first", 64, 64, false, false);
    ASSERT_NE(window, nullptr);
    test_renderer::SetWindow(window);
    // The in-process renderer works on the window handed over above, so the test can read the
    // title from that same window.
    Engine().rendererKind = -1;
    SCRIPT_VALUE arguments[4];
    SetText(arguments[0], "Before");
    ASSERT_TRUE(Call(game_natives::SetTitle, arguments));
    EXPECT_EQ(platform::GetWindowTitle(window), "first");  // no renderer yet
    ASSERT_TRUE(SetRuntime(true, false, 64, 64));
    arguments[0].Clear();
    SetText(arguments[0], "Caf\xC3\xA9 level 2");
    ASSERT_TRUE(Call(game_natives::SetTitle, arguments));
    // The title is kept with one byte for é, as the test above shows, and is turned back into the
    // two UTF-8 bytes for the window.
    EXPECT_EQ(platform::GetWindowTitle(window), "Caf\xC3\xA9 level 2");
    // The renderer goes first because it still uses the window; the test renderer then forgets the
    // pointer before the window is destroyed.
    qzReleaseRenderer();
    test_renderer::SetWindow(nullptr);
    platform::DestroyWindow(window);
}

TEST_F(RendererStartTest, OptionsWaitForARendererAndGoStraightToARunningOne)
{
    SCRIPT_VALUE arguments[4];
    LIST options;
    SCRIPT_VALUE item;
    // Options travel as a flat list in which a name is followed by its value.
    SetText(item, "shadowmapsize");
    options.AddLast(item);
    item.Clear();
    item.SetInteger(1024);
    options.AddLast(item);
    arguments[0].SetList(&options);  // a copy
    ASSERT_TRUE(Call(game_natives::SetQZOptions, arguments));
    EXPECT_TRUE(test_renderer::Log().options.empty());
    ASSERT_TRUE(StartRenderer());
    // The start delivered the waiting pair, in order and with the number written as text.
    EXPECT_EQ(test_renderer::Log().options, (std::vector<std::string>{"shadowmapsize", "1024"}));
    ASSERT_TRUE(Call(game_natives::SetQZOptions, arguments));
    // The second call adds its two entries to the two from the start, without another start in
    // between.
    EXPECT_EQ(test_renderer::Log().options.size(), 4u);
    SCRIPT_VALUE wrong[4];
    wrong[0].SetInteger(1);
    EXPECT_FALSE(Call(game_natives::SetQZOptions, wrong));
}

TEST_F(RendererStartTest, APurgeRunsNowAndAgainAfterTheNextRender)
{
    ASSERT_TRUE(Call(game_natives::PurgeTextures));  // no renderer: nothing to purge
    // The request is noted even with no renderer to purge.
    EXPECT_EQ(PurgeRequested, 1);
    // Dropped by hand, so that the purges counted below come only from the second call.
    PurgeRequested = 0;
    WriteScript("scene.logo", "");
    ASSERT_TRUE(RunMain(""));
    ASSERT_TRUE(StartRenderer());
    Engine().activeScene = TEST_SCENE::Create(Engine(), "S", "scene.logo");
    ASSERT_TRUE(Call(game_natives::PurgeTextures));
    EXPECT_EQ(test_renderer::Log().purges, 1);
    Pass();
    // One purge came from the call itself and one from the frame after it. That frame also clears
    // the request, so the following Pass leaves the count at 2.
    EXPECT_EQ(test_renderer::Log().purges, 2);
    EXPECT_EQ(PurgeRequested, 0);
    Pass();
    EXPECT_EQ(test_renderer::Log().purges, 2);
}

TEST_F(RendererStartTest, TheCursorMapsToTheRenderView)
{
    void* window = platform::CreateWindow("view", 640, 480, true, false);
    ASSERT_NE(window, nullptr);
    test_renderer::SetWindow(window);
    ASSERT_TRUE(StartRenderer());
    WriteScript("scene.logo", "");
    ASSERT_TRUE(RunMain(""));
    Pass();  // the view rectangle is read from the renderer each frame
    // No viewport was set, so the view has the window's own size. This also shows that the frame
    // has filled in the rectangle the cursor natives work with.
    EXPECT_EQ(Engine().viewRect.x1, 640.0f);
    struct CASE {
        float x, y;
    };
    // In a view of 640 x 480 these places fall on whole pixels, for example (0.5, 0.25) on (320,
    // 120), so rounding to a pixel loses nothing on the way back.
    for (const CASE& c : {CASE{0.0f, 0.0f}, CASE{0.5f, 0.25f}, CASE{0.75f, 0.5f}}) {
        SCRIPT_VALUE arguments[4];
        arguments[0].SetFloat(c.x);
        arguments[1].SetFloat(c.y);
        ASSERT_TRUE(Call(game_natives::SetCursorPos, arguments));
        ASSERT_TRUE(Call(game_natives::GetCursorPos));
        ASSERT_EQ(MainVMThread->result.type, TYPE_LIST);
        const LIST& position = *MainVMThread->result.GetList();
        ASSERT_EQ(position.Count(), 2u);
        EXPECT_FLOAT_EQ(position.At(0).AsFloat(), c.x);
        EXPECT_FLOAT_EQ(position.At(1).AsFloat(), c.y);
    }
    SCRIPT_VALUE wrong[4];
    wrong[0].SetFloat(0.5f);
    // The first argument is valid and only the second is wrong, so the call fails only if both are
    // checked.
    SetText(wrong[1], "y");
    EXPECT_FALSE(Call(game_natives::SetCursorPos, wrong));
    qzReleaseRenderer();
    test_renderer::SetWindow(nullptr);
    platform::DestroyWindow(window);
}

// A window away from the screen's origin: the device reports its rectangle
// on the screen, (200, 150) to (520, 390); the platform gives the cursor in
// the window.
TEST_F(RendererStartTest, TheCursorOfAWindowAwayFromTheOriginMapsToItsView)
{
    void* window = platform::CreateWindow("view", 320, 240, true, false);
    ASSERT_NE(window, nullptr);
    test_renderer::SetWindow(window);
    // Has to come before the frame below, which copies the rectangle into the engine's view.
    test_renderer::SetDisplayViewport(qzsRect(200.0f, 150.0f, 520.0f, 390.0f));
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(RunMain(""));
    Pass();
    // Makes sure that the offset arrived. With a view at the origin, the mapping checks could not
    // tell whether the window's place is taken off.
    ASSERT_EQ(Engine().viewRect.x0, 200.0f);
    ExpectTheCursorMapsToTheView(window);
    qzReleaseRenderer();
    test_renderer::SetWindow(nullptr);
    platform::DestroyWindow(window);
}

// The same with a real X window moved to (200, 150) on an X server (the
// test's Xvfb registration) and the real pointer: the view is the window's
// rectangle as the window system reports it.
TEST_F(RendererStartTest, UnderXTheCursorOfAWindowAwayFromTheOriginMapsToItsView)
{
    // Other video drivers have no X window to move, so the test is skipped there, not failed.
    if (platform::VideoDriverName() != "x11")
        GTEST_SKIP() << "needs an X server (the test's Xvfb registration)";
    void* window = platform::CreateWindow("view", 320, 240, true, false);
    ASSERT_NE(window, nullptr);
    gfx::SetWindowPosition(static_cast<HWND>(window), 200, 150);
    RECT rect{};
    // A window manager or server may carry out a move later than it is asked for, so events are
    // pumped until the new place is reported: at most 200 rounds of 5 ms, about a second.
    for (int round = 0; round < 200; ++round) {
        platform::PumpEventsForKeys();
        if (gfx::GetWindowRect(static_cast<HWND>(window), &rect) && rect.left == 200 && rect.top == 150)
            break;
        SDL_Delay(5);
    }
    // If the move never arrived, the test ends here; the rectangle starts at zero, so a query that
    // never succeeded is caught too.
    ASSERT_EQ(rect.left, 200);
    ASSERT_EQ(rect.top, 150);
    test_renderer::SetWindow(window);
    // Uses the rectangle as reported and not the constants, so the view and the real pointer share
    // one coordinate system.
    test_renderer::SetDisplayViewport(
        qzsRect(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)));
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(RunMain(""));
    Pass();
    ExpectTheCursorMapsToTheView(window);
    qzReleaseRenderer();
    test_renderer::SetWindow(nullptr);
    platform::DestroyWindow(window);
}

TEST_F(RendererStartTest, TheRenderersWindowTakesTheProgramIcon)
{
    const PROGRAM_ICON* icon = FindProgramIcon(kRendererWindowIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 32);
    // An id without an icon answers null; there is no fallback to another icon.
    EXPECT_EQ(FindProgramIcon(1), nullptr);
    void* window = platform::CreateWindow("icon", 64, 64, false, false);
    test_renderer::SetWindow(window);
    Engine().rendererKind = -1;
    // The id is set before the start, so the engine already has it when the renderer's window
    // comes into use.
    Engine().SetWindowIconId(kRendererWindowIconId);
    ASSERT_TRUE(SetRuntime(true, false, 64, 64));
    qzReleaseRenderer();
    test_renderer::SetWindow(nullptr);
    platform::DestroyWindow(window);
}
