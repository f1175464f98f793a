// CONTROL_MOUSE: the poll of the pointer.
#include "runtime/services/input/control_mouse.h"

#include "platform/input.h"

bool CONTROL_MOUSE::Init()
{
    Poll();
    Poll();
    return true;
}

void CONTROL_MOUSE::Poll()
{
    const platform::PointerState state = platform::ReadPointer();
    m_left = state.left;
    m_right = state.right;
    m_middle = state.middle;
    // The summed motion wraps like a device counter; so does the difference.
    m_dx = int32_t(uint32_t(state.x) - uint32_t(m_lastX));
    m_dy = int32_t(uint32_t(state.y) - uint32_t(m_lastY));
    m_lastX = state.x;
    m_lastY = state.y;
}
