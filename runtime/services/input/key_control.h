// KEY_CONTROL: the keyboard as a game controller, one virtual key per
// logical button, read from the asynchronous key state when a button is
// asked for (there is no poll). The game engine makes one, after the pads
// of the controllers, so a game can be played without any controller.
//
// What always holds: the map is in logical-button order (unlike a
// CONTROL_PAD's); entries 16 to 19 are kept and never read; an entry of 0
// or below means no key. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/services/input/control_interfaces.h"

class KEY_CONTROL : public CONTROL_PAD_I {
public:
    KEY_CONTROL();

    uint8_t Left() override { return Key(0); }
    uint8_t Right() override { return Key(1); }
    uint8_t Up() override { return Key(2); }
    uint8_t Down() override { return Key(3); }
    uint8_t Attack1() override { return Key(4); }
    uint8_t Attack2() override { return Key(5); }
    uint8_t Jump() override { return Key(6); }
    uint8_t Block() override { return Key(7); }
    uint8_t LeftStrafe() override { return Key(8); }
    uint8_t RightStrafe() override { return Key(9); }
    uint8_t CameraLeft() override { return Key(10); }
    uint8_t CameraRight() override { return Key(11); }
    uint8_t CameraUp() override { return Key(12); }
    uint8_t CameraDown() override { return Key(13); }
    uint8_t Extra() override { return Key(14); }
    uint8_t Start() override { return Key(15); }
    // Each entry widened with its sign.
    void SetMap(const int16_t map[kPadMapSize]) override;
    void SetAxesAsDirections(bool) override {}
    void SetVibration(int32_t) override {}
    const char* GetName() override { return "KEY_CONTROL"; }
    // One byte per virtual key from 0, at most 256: 255 while the key is
    // held or was pressed since it was last asked for, else 0.
    void GetRawButtons(uint32_t* count, uint8_t* values) override;

private:
    uint8_t Key(int entry);

    int32_t m_map[kPadMapSize];
};
