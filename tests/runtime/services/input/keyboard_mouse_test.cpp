// The keyboard pad, typed text and the mouse through synthetic SDL events:
// key, text, motion and button events pushed into SDL's queue reach the
// key state and the pointer through SDL's event watch, as a window's
// events do.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/keys.h"
#include "runtime/services/input/control_keyboard.h"
#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/key_control.h"
#include "runtime/services/input/mouse.h"
#include "tests/runtime/services/input/pad_buttons.h"
#include "tests/support/sdl_events.h"

namespace {

// A key press as a layout delivers it: the key, then the text it typed.
void Type(SDL_Scancode code, const char* utf8)
{
    PushKey(code, true);
    if (utf8)
        PushText(utf8);
}

std::u16string Typed(CONTROL_KEYBOARD_I& keyboard)
{
    uint32_t count = 99;
    const uint16_t* units = keyboard.GetTypedText(&count);
    return std::u16string(units, units + count);
}

std::vector<int> Only(int32_t button)
{
    std::vector<int> values(16, 0);
    values[size_t(button)] = 255;
    return values;
}

} // namespace

class KeyboardMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CONTROL_MANAGER::Get().Init(nullptr));
        // Leave no held key or latch from an earlier test.
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&focus);
        for (int key = 1; key < 256; ++key)
            platform::AsyncKeyState(key);
        CONTROL_MANAGER::Get().Poll();
        CONTROL_MANAGER::Get().Poll();
    }
    void TearDown() override
    {
        CONTROL_MANAGER::Get().Release();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    CONTROL_KEYBOARD_I& Keyboard() { return *CONTROL_MANAGER::Get().GetKeyboard(); }
    void Poll() { CONTROL_MANAGER::Get().Poll(); }
};

TEST_F(KeyboardMouseTest, KeyboardPadReadsOneKeyPerButton)
{
    KEY_CONTROL pad;
    EXPECT_STREQ(pad.GetName(), "KEY_CONTROL");
    EXPECT_EQ(Buttons(pad), std::vector<int>(16, 0));
    // Default keys in logical-button order.
    struct CASE {
        SDL_Scancode key;
        int32_t button;
    };
    const CASE cases[] = {
        {SDL_SCANCODE_LEFT, PAD_LEFT},        {SDL_SCANCODE_RIGHT, PAD_RIGHT},
        {SDL_SCANCODE_UP, PAD_UP},            {SDL_SCANCODE_DOWN, PAD_DOWN},
        {SDL_SCANCODE_Z, PAD_ATTACK1},        {SDL_SCANCODE_Q, PAD_ATTACK2},
        {SDL_SCANCODE_W, PAD_JUMP},           {SDL_SCANCODE_X, PAD_BLOCK},
        {SDL_SCANCODE_D, PAD_LEFT_STRAFE},    {SDL_SCANCODE_KP_3, PAD_RIGHT_STRAFE},
        {SDL_SCANCODE_KP_4, PAD_CAMERA_LEFT}, {SDL_SCANCODE_KP_6, PAD_CAMERA_RIGHT},
        {SDL_SCANCODE_KP_8, PAD_CAMERA_UP},   {SDL_SCANCODE_KP_2, PAD_CAMERA_DOWN},
        {SDL_SCANCODE_TAB, PAD_START},
    };
    for (const CASE& c : cases) {
        PushKey(c.key, true);
        EXPECT_EQ(Buttons(pad), Only(c.button)) << SDL_GetScancodeName(c.key);
        PushKey(c.key, false);
        EXPECT_EQ(Buttons(pad), std::vector<int>(16, 0)) << SDL_GetScancodeName(c.key);
    }
}

TEST_F(KeyboardMouseTest, KeyHeldAcrossFramesReadsPressedEveryFrame)
{
    KEY_CONTROL pad;
    PushKey(SDL_SCANCODE_Z, true);
    for (int frame = 0; frame < 4; ++frame) {
        Poll();
        EXPECT_EQ(pad.Attack1(), 255) << "frame " << frame;
        EXPECT_EQ(pad.Jump(), 0);
    }
    PushKey(SDL_SCANCODE_Z, false);
    Poll();
    EXPECT_EQ(pad.Attack1(), 0);
    // A tap between two frames still reads pressed once.
    PushKey(SDL_SCANCODE_W, true);
    PushKey(SDL_SCANCODE_W, false);
    Poll();
    EXPECT_EQ(pad.Jump(), 255);
    EXPECT_EQ(pad.Jump(), 0);
}

TEST_F(KeyboardMouseTest, KeyboardPadMapAndRawKeys)
{
    KEY_CONTROL pad;
    int16_t map[kPadMapSize] = {0x25, 0x27, 0x26, 0x28, -1, 0x51, 0x57, 0x58, 0x44, 0x63,
                                0x64, 0x66, 0x68, 0x62, 'E', 0x09, 0, 0, 0, 0};
    pad.SetMap(map);
    PushKey(SDL_SCANCODE_Z, true);
    PushKey(SDL_SCANCODE_E, true);
    EXPECT_EQ(pad.Attack1(), 0);  // -1: no key
    EXPECT_EQ(pad.Extra(), 255);

    uint8_t bytes[300];
    uint32_t count = 300;
    pad.GetRawButtons(&count, bytes);
    ASSERT_EQ(count, 256u);
    for (uint32_t key = 0; key < 256; ++key)
        EXPECT_EQ(bytes[key], (key == 'Z' || key == 'E') ? 255 : 0) << key;
    PushKey(SDL_SCANCODE_Z, false);
    PushKey(SDL_SCANCODE_E, false);
}

TEST_F(KeyboardMouseTest, TypedTextOnePressPerPoll)
{
    Type(SDL_SCANCODE_A, "a");
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"a");
    // Held: no more text, however long.
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");
    PushKey(SDL_SCANCODE_A, true, KMOD_NONE, true);  // a key repeat types into no key
    PushText("a");
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");
    PushKey(SDL_SCANCODE_A, false);
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");  // a release types nothing

    // Shifted text is what the layout typed.
    PushKey(SDL_SCANCODE_LSHIFT, true);
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");
    Type(SDL_SCANCODE_A, "A");
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"A");
    PushKey(SDL_SCANCODE_A, false);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    Poll();
}

TEST_F(KeyboardMouseTest, SpecialAndControlKeysTypeTheirCodes)
{
    struct CASE {
        SDL_Scancode key;
        uint16_t modifiers;
        std::u16string typed;
    };
    const CASE cases[] = {
        {SDL_SCANCODE_END, KMOD_NONE, u"\x03"},    {SDL_SCANCODE_HOME, KMOD_NONE, u"\x02"},
        {SDL_SCANCODE_LEFT, KMOD_NONE, u"\x11"},   {SDL_SCANCODE_RIGHT, KMOD_NONE, u"\x12"},
        {SDL_SCANCODE_UP, KMOD_NONE, u"\x13"},     {SDL_SCANCODE_DOWN, KMOD_NONE, u"\x14"},
        {SDL_SCANCODE_DELETE, KMOD_NONE, u"\x7F"}, {SDL_SCANCODE_RETURN, KMOD_NONE, u"\r"},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, u"\b"}, {SDL_SCANCODE_TAB, KMOD_NONE, u"\t"},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, u"\x1B"}, {SDL_SCANCODE_C, KMOD_LCTRL, u"\x03"},
        {SDL_SCANCODE_F5, KMOD_NONE, u""},
    };
    for (const CASE& c : cases) {
        PushKey(c.key, true, c.modifiers);
        Poll();
        EXPECT_EQ(Typed(Keyboard()), c.typed) << SDL_GetScancodeName(c.key);
        PushKey(c.key, false);
        Poll();
    }
}

TEST_F(KeyboardMouseTest, LayoutTextInUtf16)
{
    Type(SDL_SCANCODE_2, "\xC3\xA9");  // é on a French layout
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"\u00E9");
    PushKey(SDL_SCANCODE_2, false);
    Poll();
    Type(SDL_SCANCODE_E, "\xE2\x82\xAC");  // AltGr+E: the euro sign
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"\u20AC");
    PushKey(SDL_SCANCODE_E, false);
    Poll();
    Type(SDL_SCANCODE_K, "\xF0\x9F\x98\x80");  // beyond 16 bits: two units
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"\U0001F600");
    PushKey(SDL_SCANCODE_K, false);
    Poll();
    Type(SDL_SCANCODE_LEFTBRACKET, nullptr);  // a dead key types nothing
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");
    PushKey(SDL_SCANCODE_LEFTBRACKET, false);
    Poll();
}

TEST_F(KeyboardMouseTest, TwoChangesInOnePollTypeTheLowerKeyOnly)
{
    Type(SDL_SCANCODE_B, "b");
    Type(SDL_SCANCODE_A, "a");
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"a");  // 'A' 0x41 before 'B' 0x42
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");  // B's press was absorbed

    // The lower change a release: nothing at all.
    PushKey(SDL_SCANCODE_A, false);
    PushKey(SDL_SCANCODE_B, false);
    Poll();
    Type(SDL_SCANCODE_D, "d");
    PushKey(SDL_SCANCODE_C, true);
    PushKey(SDL_SCANCODE_C, false);
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"d");  // C went down and up before the poll
    PushKey(SDL_SCANCODE_D, false);
    Type(SDL_SCANCODE_E, "e");
    Poll();
    EXPECT_EQ(Typed(Keyboard()), u"");  // D (0x44) released below E (0x45)
    PushKey(SDL_SCANCODE_E, false);
    Poll();
}

TEST_F(KeyboardMouseTest, MouseMovesAsAFractionOfTheScreen)
{
    CONTROL_MANAGER& manager = CONTROL_MANAGER::Get();
    ASSERT_TRUE(manager.HasFreeMouse());
    auto* mouse = new MOUSE();
    mouse->SetDevice(manager.TakeFreeMouse(), false);
    mouse->AddRef();
    EXPECT_FALSE(manager.HasFreeMouse());  // one pointer on this system

    Poll();
    mouse->Update();
    EXPECT_EQ(mouse->motionX, 0.0f);
    EXPECT_EQ(mouse->motionY, 0.0f);

    PushMotion(500, -300);
    PushMotion(12, -84);
    PushMouseButton(SDL_BUTTON_LEFT, true);
    PushMouseButton(SDL_BUTTON_MIDDLE, true);
    Poll();
    mouse->Update();
    EXPECT_EQ(mouse->motionX, 0.5f);
    EXPECT_EQ(mouse->motionY, -0.5f);
    EXPECT_TRUE(mouse->left);
    EXPECT_TRUE(mouse->middle);
    EXPECT_FALSE(mouse->right);
    // Two updates in one pass see the same movement.
    mouse->Update();
    EXPECT_EQ(mouse->motionX, 0.5f);

    PushMouseButton(SDL_BUTTON_LEFT, false);
    PushMouseButton(SDL_BUTTON_MIDDLE, false);
    PushMouseButton(SDL_BUTTON_RIGHT, true);
    Poll();
    mouse->Update();
    EXPECT_EQ(mouse->motionX, 0.0f);
    EXPECT_FALSE(mouse->left);
    EXPECT_TRUE(mouse->right);
    PushMouseButton(SDL_BUTTON_RIGHT, false);

    // The last reference frees the device for the manager.
    MOUSE::Release(mouse);
    EXPECT_TRUE(manager.HasFreeMouse());
}

TEST_F(KeyboardMouseTest, MouseWithoutDeviceStaysStill)
{
    MOUSE mouse;
    PushMotion(100, 100);
    PushMouseButton(SDL_BUTTON_LEFT, true);
    Poll();
    mouse.Update();
    EXPECT_EQ(mouse.motionX, 0.0f);
    EXPECT_EQ(mouse.motionY, 0.0f);
    EXPECT_FALSE(mouse.left || mouse.middle || mouse.right);
    EXPECT_EQ(mouse.scaleX, 1024.0f);
    EXPECT_EQ(mouse.scaleY, 768.0f);
    PushMouseButton(SDL_BUTTON_LEFT, false);
}
