// CONTROL_MOUSE: the pointer as a CONTROL_MOUSE_I: its three buttons and
// its movement between two polls. SDL merges every pointing device into
// one pointer, so the manager makes exactly one.
//
// What always holds: the movement is the difference of two readings of the
// pointer's summed motion, so the first movement after Init is 0. Main
// thread only.
#pragma once

#include <cstdint>

#include "runtime/services/input/control_interfaces.h"

class CONTROL_MOUSE : public CONTROL_MOUSE_I {
public:
    bool LeftButton() override { return m_left; }
    bool MiddleButton() override { return m_middle; }
    bool RightButton() override { return m_right; }
    void GetDelta(int32_t* dx, int32_t* dy) override
    {
        *dx = m_dx;
        *dy = m_dy;
    }

    // Two polls, so that the game's first movement is 0. Always true.
    bool Init();
    void Poll();

    CONTROL_MOUSE* next = nullptr;  // the manager's list
    bool free = true;

private:
    int32_t m_dx = 0, m_dy = 0;
    int32_t m_lastX = 0, m_lastY = 0;
    bool m_left = false, m_middle = false, m_right = false;
};
