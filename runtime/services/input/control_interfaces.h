// What the game sees of its input: a controller with 16 logical buttons
// (CONTROL_PAD_I), a mouse (CONTROL_MOUSE_I) and typed text
// (CONTROL_KEYBOARD_I). Game controllers, the keyboard pad and script-driven
// pads implement the first; the script pads and the game's mice sit on top.
//
// What always holds: a button value runs from 0 (released) to 255 (fully
// pressed) and counts as pressed from kPressThreshold on; logical buttons
// are numbered 0 to 15 in the order of PAD_BUTTON everywhere (natives, maps
// of the keyboard pad, saves). Only the main thread touches input.
#pragma once

#include <cstdint>

enum PAD_BUTTON : int32_t {
    PAD_LEFT = 0,
    PAD_RIGHT,
    PAD_UP,
    PAD_DOWN,
    PAD_ATTACK1,
    PAD_ATTACK2,
    PAD_JUMP,
    PAD_BLOCK,
    PAD_LEFT_STRAFE,
    PAD_RIGHT_STRAFE,
    PAD_CAMERA_LEFT,
    PAD_CAMERA_RIGHT,
    PAD_CAMERA_UP,
    PAD_CAMERA_DOWN,
    PAD_EXTRA,
    PAD_START,
};

constexpr int32_t kPadButtonCount = 16;
// Entries of a button map handed to SetMap.
constexpr int32_t kPadMapSize = 20;
constexpr uint8_t kPressThreshold = 30;

inline bool IsPadButton(int32_t button) { return button >= 0 && button < kPadButtonCount; }

class CONTROL_PAD_I {
public:
    virtual ~CONTROL_PAD_I() = default;
    // The logical buttons as of the last poll, one operation each.
    virtual uint8_t Left() = 0;
    virtual uint8_t Right() = 0;
    virtual uint8_t Up() = 0;
    virtual uint8_t Down() = 0;
    virtual uint8_t Attack1() = 0;
    virtual uint8_t Attack2() = 0;
    virtual uint8_t Jump() = 0;
    virtual uint8_t Block() = 0;
    virtual uint8_t LeftStrafe() = 0;
    virtual uint8_t RightStrafe() = 0;
    virtual uint8_t CameraLeft() = 0;
    virtual uint8_t CameraRight() = 0;
    virtual uint8_t CameraUp() = 0;
    virtual uint8_t CameraDown() = 0;
    virtual uint8_t Extra() = 0;
    virtual uint8_t Start() = 0;
    // A 20-entry map; what its entries mean is the controller's.
    virtual void SetMap(const int16_t map[kPadMapSize]) = 0;
    virtual void SetAxesAsDirections(bool on) = 0;
    // Vibration strength, 0 = off.
    virtual void SetVibration(int32_t magnitude) = 0;
    virtual const char* GetName() = 0;
    // Copies raw device button bytes: `count` is the room on entry and the
    // number copied on return.
    virtual void GetRawButtons(uint32_t* count, uint8_t* values) = 0;
};

// The logical button `button` (0..15) of a controller.
uint8_t ReadPadButton(CONTROL_PAD_I& controller, int32_t button);

class CONTROL_MOUSE_I {
public:
    virtual ~CONTROL_MOUSE_I() = default;
    virtual bool LeftButton() = 0;
    virtual bool MiddleButton() = 0;
    virtual bool RightButton() = 0;
    // Movement since the previous poll.
    virtual void GetDelta(int32_t* dx, int32_t* dy) = 0;
};

class CONTROL_KEYBOARD_I {
public:
    static constexpr uint32_t kMaxTyped = 10;

    virtual ~CONTROL_KEYBOARD_I() = default;
    // The characters typed at the last poll; `count` receives how many
    // (0..kMaxTyped).
    virtual const uint16_t* GetTypedText(uint32_t* count) = 0;
};
