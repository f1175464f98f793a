// MOUSE: reference counting, the device and the per-frame update.
#include "runtime/services/input/mouse.h"

#include "runtime/services/input/control_manager.h"

MOUSE::~MOUSE() { LetGo(); }

// The count starts at 0, so the first Release of a mouse nobody called AddRef on takes it to -1
// and still deletes it.
void MOUSE::Release(MOUSE* mouse)
{
    if (mouse && --mouse->m_references <= 0)
        delete mouse;
}

void MOUSE::LetGo()
{
    if (!m_device)
        return;
    // The manager is handed the device first, while the object still exists; an owned one is
    // deleted only afterwards.
    CONTROL_MANAGER::Get().ReleaseMouse(m_device);
    if (m_owned)
        delete m_device;
    m_device = nullptr;
}

void MOUSE::SetDevice(CONTROL_MOUSE_I* device, bool owned)
{
    // Setting the current device again must not let go of it, or an owned one would be deleted and
    // then stored; only the ownership flag changes.
    if (device != m_device)
        LetGo();
    m_device = device;
    m_owned = owned;
}

void MOUSE::Update()
{
    if (!m_device)
        return;
    left = m_device->LeftButton();
    middle = m_device->MiddleButton();
    right = m_device->RightButton();
    int32_t dx = 0, dy = 0;
    m_device->GetDelta(&dx, &dy);
    // With the default scale, 512 units to the right give 0.5.
    motionX = float(dx) / scaleX;
    motionY = float(dy) / scaleY;
}
