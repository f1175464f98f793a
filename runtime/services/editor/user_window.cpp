// The user window and the host mouse state.
#include "runtime/services/editor/user_window.h"

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"

namespace {

// Two sets of button fields live here: `buttons`, `middleDrag` and `leftUp` follow the window's
// button messages, while the down and was-up fields change only through ApplyUserCursorButtons.
struct CURSOR_STATE {
    float x = 0.0f;
    float y = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    float deltaZ = 0.0f;
    bool active = false;
    uint32_t buttons = 0;
    bool leftDown = false;
    bool leftWasUp = false;
    bool leftPressed = false;
    bool rightDown = false;
    bool rightWasUp = false;
    bool rightPressed = false;
    bool middleDrag = false;
    // Starts true so that a middle drag orbits and zooms until the left button goes down.
    bool leftUp = true;
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float lastY = 0.0f;
};

CURSOR_STATE g_cursor;

// One button's state and pressed edge; the edge is reported only for a
// press that follows a release seen here, so the very first press after
// start reports none.
void ApplyButton(bool down, bool& isDown, bool& wasUp, bool& pressed)
{
    isDown = down;
    if (down) {
        // Calls with up, down, down give pressed false, true, false: the edge lasts until the next
        // call.
        pressed = wasUp;
        wasUp = false;
    } else {
        pressed = false;
        wasUp = true;
    }
}

void OnMouseMove(const platform::WindowEvent& event)
{
    int width = 0, height = 0;
    platform::GetWindowClientSize(event.window, width, height);
    // The message's coordinates are unsigned 16-bit words.
    const float fx = width > 0 ? float(uint16_t(event.x)) / float(width) : 0.0f;
    const float fy = height > 0 ? float(uint16_t(event.y)) / float(height) : 0.0f;
    // Button messages change only the bits, so a press becomes an edge here, at the next move, and
    // the move after that clears it.
    SetUserCursorState(fx, fy, g_cursor.buttons);
    CURSOR_STATE& c = g_cursor;
    // Outside a drag the anchor follows the pointer, so a drag starts from deltas of 0.
    if (!c.middleDrag) {
        c.anchorX = fx;
        c.anchorY = fy;
        c.lastY = fy;
        c.deltaX = c.deltaY = c.deltaZ = 0.0f;
    } else if (c.leftUp) {
        // Orbit and zoom.
        c.deltaX = (fx - c.anchorX) * 1000.0f;
        c.deltaY = 0.0f;
        // Measured from the fixed anchor, not from the last message: from (0.5, 0.5) to (0.6,
        // 0.7), deltaX is 100 and deltaZ is 2.
        c.deltaZ = (fy - c.anchorY) * 10.0f;
        c.lastY = fy;
    } else {
        // Pan.
        c.deltaX = (fx - c.anchorX) * 1000.0f;
        // `lastY` stays still while panning, so this is the whole height moved since the left
        // button went down; deltaZ keeps its orbit value.
        c.deltaY = (fy - c.lastY) * 1000.0f;
    }
}

} // namespace

void EDITOR_LINK::CreateUserWindow()
{
    if (m_userWindow)
        return;
    m_userWindow = platform::CreateWindow("ZANT User window", 640, 480, true, true);
    platform::ShowCursor(true);
}

void HandleUserWindowEvent(const platform::WindowEvent& event)
{
    CURSOR_STATE& c = g_cursor;
    switch (event.kind) {
    case platform::WindowEvent::kMouseMove:
        OnMouseMove(event);
        break;
    case platform::WindowEvent::kButtonDown:
        if (event.button == 0) {
            // Zooming resumes from the height where panning began: with an anchor of 0.5 and a
            // press at 0.7, a later orbit move at 0.8 gives deltaZ 1, not 3.
            c.anchorY = c.lastY;
            c.buttons |= 1u;
            c.leftUp = false;
        } else if (event.button == 1) {
            c.buttons |= 2u;
        } else {
            c.buttons |= 4u;
            c.middleDrag = true;
        }
        break;
    case platform::WindowEvent::kButtonUp:
        if (event.button == 0) {
            c.buttons &= ~1u;
            c.leftUp = true;
        } else if (event.button == 1) {
            c.buttons &= ~2u;
        } else {
            c.buttons &= ~4u;
            // The deltas stay until the next move, which finds no drag and zeroes them.
            c.middleDrag = false;
        }
        break;
    case platform::WindowEvent::kCaptureLost:
        c.middleDrag = false;
        c.deltaX = c.deltaY = c.deltaZ = 0.0f;
        break;
    default:
        break;
    }
}

void SetUserCursorState(float x, float y, uint32_t buttons)
{
    SetUserCursorX(x);
    SetUserCursorY(y);
    ApplyUserCursorButtons(buttons);
}

void SetUserCursorX(float x) { g_cursor.x = x; }
void SetUserCursorY(float y) { g_cursor.y = y; }

// Takes one step of the edge detection without storing `buttons`, so GetUserCursorButtons still
// answers what the window messages set. The middle bit has no edge.
void ApplyUserCursorButtons(uint32_t buttons)
{
    CURSOR_STATE& c = g_cursor;
    ApplyButton((buttons & 1u) != 0, c.leftDown, c.leftWasUp, c.leftPressed);
    ApplyButton((buttons & 2u) != 0, c.rightDown, c.rightWasUp, c.rightPressed);
}

void SetUserCursorDeltaComponent(int component, float value)
{
    float* deltas[] = {&g_cursor.deltaX, &g_cursor.deltaY, &g_cursor.deltaZ};
    // Any other component is ignored, which also keeps the index inside the array.
    if (component >= 0 && component < 3)
        *deltas[component] = value;
}

void SetUserCursorDelta(float x, float y, float z)
{
    g_cursor.deltaX = x;
    g_cursor.deltaY = y;
    g_cursor.deltaZ = z;
}

void SetUserCursorActive(bool active) { g_cursor.active = active; }

// The position is written even when the flag is false.
bool GetUserCursorPosition(float& x, float& y)
{
    x = g_cursor.x;
    y = g_cursor.y;
    return g_cursor.active;
}

bool GetUserCursorDelta(float& x, float& y, float& z)
{
    x = g_cursor.deltaX;
    y = g_cursor.deltaY;
    z = g_cursor.deltaZ;
    return g_cursor.active;
}

bool TakeUserCursorRightClick()
{
    const bool pressed = g_cursor.rightPressed;
    g_cursor.rightPressed = false;
    return pressed;
}

bool GetUserCursorLeftClick() { return g_cursor.leftPressed; }

uint32_t GetUserCursorButtons() { return g_cursor.buttons; }
