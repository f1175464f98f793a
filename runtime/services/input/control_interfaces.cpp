// The one table from logical button numbers to the controller operations.
#include "runtime/services/input/control_interfaces.h"

uint8_t ReadPadButton(CONTROL_PAD_I& controller, int32_t button)
{
    using READ = uint8_t (CONTROL_PAD_I::*)();
    // The button number is the index, so the order must match PAD_BUTTON: 4 (PAD_ATTACK1) picks
    // the fifth entry, Attack1.
    static constexpr READ kReads[kPadButtonCount] = {
        &CONTROL_PAD_I::Left,        &CONTROL_PAD_I::Right,      &CONTROL_PAD_I::Up,
        &CONTROL_PAD_I::Down,        &CONTROL_PAD_I::Attack1,    &CONTROL_PAD_I::Attack2,
        &CONTROL_PAD_I::Jump,        &CONTROL_PAD_I::Block,      &CONTROL_PAD_I::LeftStrafe,
        &CONTROL_PAD_I::RightStrafe, &CONTROL_PAD_I::CameraLeft, &CONTROL_PAD_I::CameraRight,
        &CONTROL_PAD_I::CameraUp,    &CONTROL_PAD_I::CameraDown, &CONTROL_PAD_I::Extra,
        &CONTROL_PAD_I::Start,
    };
    // A number outside 0..15 reads as released and never reaches the table. The call is virtual,
    // so each kind of controller answers with its own override.
    return IsPadButton(button) ? (controller.*kReads[button])() : 0;
}
