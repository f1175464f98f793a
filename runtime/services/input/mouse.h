// MOUSE: the game's view of one mouse: three buttons and the movement of
// the last update as a fraction of a 1024 x 768 screen (1024 device units
// to the right give 1.0). It copies what the input manager's poll of its
// device produced, so two updates within one pass of the main loop see
// the same movement. Shared by reference counting between the game engine
// and the scenes and cameras that read it.
//
// What always holds: the device, when there is one, goes back to the input
// manager when the mouse lets go of it, and is deleted when the mouse owns
// it. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/services/input/control_interfaces.h"

class MOUSE {
public:
    MOUSE() = default;
    virtual ~MOUSE();
    MOUSE(const MOUSE&) = delete;
    MOUSE& operator=(const MOUSE&) = delete;

    void AddRef() { ++m_references; }
    // Accepts null; deletes the mouse when its count reaches 0.
    static void Release(MOUSE* mouse);

    // The current device goes back to the manager (deleted when owned);
    // the caller took the new one from the manager beforehand.
    void SetDevice(CONTROL_MOUSE_I* device, bool owned);
    CONTROL_MOUSE_I* GetDevice() const { return m_device; }
    // Buttons and movement from the device; nothing changes without one.
    void Update();

    float motionX = 0.0f;
    float motionY = 0.0f;
    float scaleX = 1024.0f;
    float scaleY = 768.0f;
    bool left = false;
    bool middle = false;
    bool right = false;

private:
    void LetGo();

    CONTROL_MOUSE_I* m_device = nullptr;
    bool m_owned = false;
    int32_t m_references = 0;
};
