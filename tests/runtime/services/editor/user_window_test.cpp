// The user window and the host mouse state: positions as fractions of the
// window's client size, press edges that need a release seen first, the
// right click taken once, the middle-button drag deltas (orbit and zoom,
// pan while the left button is held), and the two deprecated natives.
// Messages reach the window through SDL's queue and the platform's pump.
#include <SDL.h>

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/editor/user_window.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "tests/runtime/services/editor/user_window_events.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

class UserWindowTest : public GameEngineTest, protected USER_WINDOW_EVENTS {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        OpenUserWindow();
    }
    void Deltas(float& x, float& y, float& z) { GetUserCursorDelta(x, y, z); }
};

// The cursor state lives for the whole process: this test sees the first
// presses of its buttons.
TEST_F(UserWindowTest, PositionsAreFractionsOfTheClientAreaAndPressesNeedARelease)
{
    EDITOR_LINK::Get()->CreateUserWindow();  // once per link
    EXPECT_EQ(EDITOR_LINK::Get()->GetUserWindow(), window);
    EXPECT_EQ(EDITOR_LINK::Get()->GetWindow(), window);
    int width = 0, height = 0;
    platform::GetWindowClientSize(window, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);

    // The first presses after start: no edge, for neither button.
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    float x = -1.0f, y = -1.0f;
    Move(160, 360);
    EXPECT_FALSE(GetUserCursorPosition(x, y));  // only `_SetCursor` makes it active
    EXPECT_FLOAT_EQ(x, 160.0f / 640.0f);
    EXPECT_FLOAT_EQ(y, 360.0f / 480.0f);
    EXPECT_FALSE(GetUserCursorLeftClick());
    EXPECT_FALSE(TakeUserCursorRightClick());

    // Later presses after a release seen have one, once.
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_RIGHT, false);
    Move(162, 360);
    Button(SDL_BUTTON_LEFT, true);
    Move(163, 360);
    EXPECT_TRUE(GetUserCursorLeftClick());
    Move(164, 360);
    EXPECT_FALSE(GetUserCursorLeftClick());  // still held: no new edge
    Button(SDL_BUTTON_LEFT, false);

    Button(SDL_BUTTON_RIGHT, true);
    Move(100, 100);
    EXPECT_TRUE(TakeUserCursorRightClick());
    EXPECT_FALSE(TakeUserCursorRightClick());  // taken
    Button(SDL_BUTTON_RIGHT, false);
    EXPECT_EQ(GetUserCursorButtons(), 0u);
}

TEST_F(UserWindowTest, AMiddleDragOrbitsZoomsAndPans)
{
    float dx, dy, dz;
    Move(320, 240);  // the anchor while no drag runs
    Button(SDL_BUTTON_MIDDLE, true);
    Move(384, 288);  // orbit and zoom, from where the drag began
    Deltas(dx, dy, dz);
    EXPECT_FLOAT_EQ(dx, (384.0f / 640.0f - 320.0f / 640.0f) * 1000.0f);
    EXPECT_FLOAT_EQ(dy, 0.0f);
    EXPECT_FLOAT_EQ(dz, (288.0f / 480.0f - 240.0f / 480.0f) * 10.0f);
    Move(448, 336);  // from the start of the drag, not from the last step
    Deltas(dx, dy, dz);
    EXPECT_FLOAT_EQ(dx, (448.0f / 640.0f - 320.0f / 640.0f) * 1000.0f);
    EXPECT_FLOAT_EQ(dz, (336.0f / 480.0f - 240.0f / 480.0f) * 10.0f);
    const float zoom = dz;
    Button(SDL_BUTTON_LEFT, true);  // pan: z stays, y from the last vertical position
    Move(448, 384);
    Deltas(dx, dy, dz);
    EXPECT_FLOAT_EQ(dz, zoom);
    EXPECT_FLOAT_EQ(dy, (384.0f / 480.0f - 336.0f / 480.0f) * 1000.0f);
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_MIDDLE, false);
    Deltas(dx, dy, dz);
    EXPECT_NE(dx, 0.0f);  // cleared only at the next move
    Move(10, 10);
    Deltas(dx, dy, dz);
    EXPECT_FLOAT_EQ(dx, 0.0f);
    EXPECT_FLOAT_EQ(dz, 0.0f);
    Button(SDL_BUTTON_MIDDLE, true);
    Move(100, 10);
    CaptureLost();
    Deltas(dx, dy, dz);
    EXPECT_FLOAT_EQ(dx, 0.0f);
    Button(SDL_BUTTON_MIDDLE, false);
}

TEST_F(UserWindowTest, TheDeprecatedNativesWriteTheSameStateArgumentByArgument)
{
    SCRIPT_VALUE arguments[4];
    arguments[0].SetBoolean(1);
    arguments[1].SetFloat(0.25f);
    arguments[2].SetInteger(1);
    arguments[3].SetInteger(0);
    ASSERT_TRUE(Call(game_natives::SetCursor, arguments));
    float x, y;
    EXPECT_TRUE(GetUserCursorPosition(x, y));
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // A wrong third argument: the first two are kept.
    arguments[0].Clear();
    arguments[0].SetBoolean(0);
    arguments[1].Clear();
    arguments[1].SetFloat(0.5f);
    arguments[2].Clear();
    SetText(arguments[2], "y");
    EXPECT_FALSE(Call(game_natives::SetCursor, arguments));
    EXPECT_FALSE(GetUserCursorPosition(x, y));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    SCRIPT_VALUE deltas[4];
    deltas[0].SetFloat(1.5f);
    deltas[1].SetFloat(2.5f);
    SetText(deltas[2], "z");
    EXPECT_FALSE(Call(game_natives::SetCursorDelta, deltas));
    float dx, dy, dz;
    GetUserCursorDelta(dx, dy, dz);
    EXPECT_FLOAT_EQ(dx, 1.5f);
    EXPECT_FLOAT_EQ(dy, 2.5f);
    deltas[2].Clear();
    deltas[2].SetInteger(3);
    ASSERT_TRUE(Call(game_natives::SetCursorDelta, deltas));
    GetUserCursorDelta(dx, dy, dz);
    EXPECT_FLOAT_EQ(dz, 3.0f);
}
