// PAD: the script class "PadControl", the pad as scripts and game objects
// see it. It sits on one CONTROL_PAD_I (a game controller, the keyboard
// pad or a script-driven pad), samples its 16 logical buttons once per
// frame and turns presses into clicks: a press is remembered in a ring of
// clicks until a script consumes it, so that a tap between two checks is
// not lost.
//
// The ring holds 128 entries and so at most 127 clicks (it is empty when
// tail = head, full when head + 1 = tail); a press that finds it full drops
// the oldest click. Clicks from the tail up to the visible end are the ones
// ConsumeClick may take; the visible end catches up with the head at every
// update.
//
// What always holds: the pad lives in the script arena, so it is moved by
// copying its bytes (no pointer into itself); the controller lives on the
// heap, is given back to the input manager when the pad lets go of it and
// deleted when the pad owns it; tail, head and the visible end lie in
// 0..127 with the visible end between tail and head. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/services/input/control_interfaces.h"
#include "runtime/script/objects/native_row.h"

class LIST;
struct CLASS_REGISTRATION;

struct PAD_CLICK {
    uint32_t button;
    uint8_t value;     // strength of the press
    uint8_t consumed;  // a script took it
};

class PAD : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 288;
    static constexpr int32_t kRingSize = 128;

    PAD() = default;
    ~PAD() override;

    // A new pad in the arena without a controller; null when the arena is
    // full.
    static PAD* Create();

    // The old controller goes back to the input manager (and is deleted
    // when owned); the caller took the new one from the manager already
    // when it is a device pad.
    void SetController(CONTROL_PAD_I* controller, bool owned);
    CONTROL_PAD_I* GetController() const { return m_controller; }
    bool OwnsController() const { return m_owned; }

    // Once per frame. A script-driven controller runs script functions
    // here, which may move this pad in the arena: callers must not use
    // `this` after the call without a root.
    void Update();

    // value / 255; 0 for a number outside 0..15.
    float GetValue(int32_t button) const;
    uint8_t GetButtonValue(int32_t button) const { return IsPadButton(button) ? m_values[button] : 0; }
    // Takes the first visible click of the button at least minimum x 255
    // strong, dropping every older click; false when there is none.
    bool ConsumeClick(int32_t button, float minimum);
    // The first visible click of the button becomes the last visible one
    // for the rest of the frame.
    void LimitClicksTo(int32_t button);
    // Every pending click is forgotten.
    void ClearClicks();
    void SetVibration(uint16_t magnitude) { m_vibration = magnitude; }
    // The controller's name, or "UNKNOWN" without one.
    const char* GetName() const;
    // Passed to the controller, whose map it is.
    void SetMap(const int16_t map[kPadMapSize]);

    // The direction of a stick's four buttons (the direction buttons, or
    // the camera buttons): an angle in degrees (Up 0, Left 90, Down 180,
    // Right 270; 0 when centred) and a length of at most 1.
    enum STICK { kMoveStick, kCameraStick };
    float GetOrientation(STICK stick = kMoveStick) const;
    float GetLength(STICK stick = kMoveStick) const;

    // Clicks kept in the ring, and those a script may take now.
    uint32_t GetPendingClickCount() const;
    uint32_t GetVisibleClickCount() const;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "PadControl"; }
    // The size every description of a pad has always reported.
    uint32_t GetSize() const override { return 4; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // 'DAT_', then 'YCP_' and the controller's name ('NCP_' without one),
    // a script-driven controller's record after its name, 'END_'.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // Answers the engine's pad of the saved controller's name in place of
    // this one; a name no engine pad has binds this pad to the input
    // manager's pad of that name, present or not.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

private:
    void DropConsumedClicks();
    void Press(int32_t button, uint8_t value);
    // Right - Left and Up - Down of the stick, each quotient in single
    // precision.
    void Direction(STICK stick, float& x, float& y) const;

    uint8_t m_values[kPadButtonCount] = {};
    uint8_t m_pressLevels[kPadButtonCount] = {};
    CONTROL_PAD_I* m_controller = nullptr;
    PAD_CLICK m_clicks[kRingSize] = {};
    int32_t m_head = 0;
    int32_t m_tail = 0;
    int32_t m_visibleEnd = 0;
    bool m_owned = false;
    uint16_t m_vibration = 0;
};

// The 20 entries of a map list, each a number truncated to 16 bits, into
// `map`; false after "map size != 20!!!\n" for another count, or "Map list
// must only have numeric!!!\n" at the first item that is not a number (the
// caller then applies nothing).
bool ReadPadMap(const LIST& items, int16_t map[kPadMapSize]);

// The "PadControl" table, its descriptor and class registration.
extern const NATIVE_ROW PadNatives[];
NATIVE_FUNCTION& PadDescriptor();
void ReleasePadDescriptor();
extern CLASS_REGISTRATION PadRegistration;

// The button-number natives, which the tables of levels, interactive
// objects, characters and interfaces share: each answers the integer number
// of its button (_Start 15; no native answers Extra).
namespace pad_natives {
bool Left(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Right(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Up(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Down(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Attack1(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Attack2(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Jump(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Block(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LeftStrafe(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RightStrafe(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CameraLeft(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CameraRight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CameraUp(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CameraDown(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Start(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
} // namespace pad_natives
