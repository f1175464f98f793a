// CONTROL_KEYBOARD: typed text as a CONTROL_KEYBOARD_I. Each poll compares
// the keyboard state with the previous poll's: the lowest key whose state
// changed, when the change is a press, types its text (a few keys type a
// code of their own: End 3, Home 2, the arrows 17 to 20, Delete 127). At
// most one key press gives text per poll, that is per frame; holding a key
// types once.
//
// What always holds: the previous state is the whole 256-byte keyboard
// state of the last poll that saw a change. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/services/input/control_interfaces.h"

class CONTROL_KEYBOARD : public CONTROL_KEYBOARD_I {
public:
    CONTROL_KEYBOARD();

    const uint16_t* GetTypedText(uint32_t* count) override
    {
        *count = m_count;
        return m_characters;
    }

    void Poll();

private:
    uint8_t m_previous[256];
    uint32_t m_count = 0;
    uint16_t m_characters[kMaxTyped] = {};
};
