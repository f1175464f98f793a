// The user window and the host mouse state. In edit mode without an editor
// a script can open a visible window of its own (`_CreateUserWindow`),
// which the editor link then offers as the render window; that window's
// mouse messages become a process-wide cursor state (position as fractions
// of the client area, button bits with press edges, three drag deltas for
// orbiting, zooming and panning a camera), which the natives `_SetCursor`
// and `_SetCursorDelta` can also write.
//
// What always holds: everything here runs on the main thread (messages are
// dispatched by the main loop); the cursor state lives for the whole
// process and is never reset.
#pragma once

#include <cstdint>

namespace platform {
struct WindowEvent;
}

// Takes one message meant for the user window (the main loop hands it every
// message whose window is the user window).
void HandleUserWindowEvent(const platform::WindowEvent& event);

void SetUserCursorState(float x, float y, uint32_t buttons);
void SetUserCursorDelta(float x, float y, float z);
// One part at a time (the natives store each argument as they read it).
void SetUserCursorX(float x);
void SetUserCursorY(float y);
void ApplyUserCursorButtons(uint32_t buttons);
// Component 0, 1 or 2 of the drag deltas.
void SetUserCursorDeltaComponent(int component, float value);
void SetUserCursorActive(bool active);
// The position; answers the active flag.
bool GetUserCursorPosition(float& x, float& y);
bool GetUserCursorDelta(float& x, float& y, float& z);
// The right button's pressed edge, cleared by the reading.
bool TakeUserCursorRightClick();
// The left button's pressed edge (not cleared).
bool GetUserCursorLeftClick();
// The button bits the window procedure keeps: bit 0 left, 1 right, 2 middle.
uint32_t GetUserCursorButtons();
