// CONTROL_PAD: the poll of one game controller.
#include "runtime/services/input/control_pad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/types.h"

namespace {

// Device button of each value index; -1 for none.
constexpr int16_t kDefaultMap[kPadMapSize] = {5, 1, 4, 0, -1, -1, -1, -1, 9, 2, 3, 1, 0, 10, 11, 6, -1, -1, -1, -1};

// The single-precision pi the hat angle has always been computed with.

// An axis beyond the dead zone on one side, as a button value.
uint8_t Beyond(int32_t axis, int32_t sign)
{
    const int32_t toward = axis * sign;
    return toward > CONTROL_PAD::kAxisDeadZone ? uint8_t(std::min(toward, 255)) : 0;
}

} // namespace

CONTROL_PAD::CONTROL_PAD(platform::CONTROLLER* device, const char* name) : m_device(device)
{
    std::strncpy(m_name, name ? name : "", kNameSize - 1);
    m_name[kNameSize - 1] = 0;
    std::memcpy(m_map, kDefaultMap, sizeof m_map);
}

CONTROL_PAD::~CONTROL_PAD()
{
    // Deleting the device stops its force.
    delete m_device;
}

void CONTROL_PAD::SetMap(const int16_t map[kPadMapSize]) { std::memcpy(m_map, map, sizeof m_map); }

void CONTROL_PAD::GetRawButtons(uint32_t* count, uint8_t* values)
{
    *count = std::min<uint32_t>(*count, platform::kControllerButtons);
    std::memcpy(values, m_state.buttons, *count);
}

void CONTROL_PAD::AttachDevice(platform::CONTROLLER* device)
{
    delete m_device;
    m_device = device;
    m_playing = false;
}

void CONTROL_PAD::DropDevice() { AttachDevice(nullptr); }

void CONTROL_PAD::Poll()
{
    // A pad without a device, or whose device cannot be read, keeps every
    // value of its last reading; the next poll tries again.
    if (!m_device || !m_device->Read(m_state))
        return;
    for (int i = 0; i < 8; ++i)
        m_values[i] = 0;
    for (int i = 0; i < kPadMapSize; ++i) {
        // A map may name any number; the device has 128 buttons, and one
        // past them is never pressed.
        if (m_map[i] >= 0)
            m_values[i] = m_map[i] < platform::kControllerButtons && m_state.buttons[m_map[i]] ? 255 : 0;
    }
    ApplyAxesAndHat();
    if (!m_device->HasForce())
        return;
    // While the vibration is on, every poll starts the force again.
    if (m_vibration != 0) {
        m_device->StartForce(m_vibration);
        m_playing = true;
    } else if (m_playing) {
        m_device->StopForce();
        m_playing = false;
    }
}

void CONTROL_PAD::ApplyAxesAndHat()
{
    if (m_axesAsDirections) {
        m_values[0] = Beyond(m_state.x, -1);
        m_values[1] = Beyond(m_state.x, 1);
        m_values[2] = Beyond(m_state.y, -1);
        m_values[3] = Beyond(m_state.y, 1);
    }
    // The first hat as a direction pad, whether or not axes are directions;
    // a component of 0 leaves its two values as they are.
    if (m_state.hats[0] != platform::kHatCentred) {
        const float angle = float(m_state.hats[0]) * qzPI / 18000.0f;
        const int vertical = int(10.0f * std::cos(angle));
        const int horizontal = int(10.0f * std::sin(angle));
        if (vertical > 0) {
            m_values[2] = 255;
            m_values[3] = 0;
        } else if (vertical < 0) {
            m_values[3] = 255;
            m_values[2] = 0;
        }
        if (horizontal > 0) {
            m_values[1] = 255;
            m_values[0] = 0;
        } else if (horizontal < 0) {
            m_values[0] = 255;
            m_values[1] = 0;
        }
    }
    if (m_axesAsDirections) {
        m_values[4] = Beyond(m_state.rz, -1);
        m_values[5] = Beyond(m_state.rz, 1);
        m_values[6] = Beyond(m_state.sliders[0], -1);
        m_values[7] = Beyond(m_state.sliders[0], 1);
    }
}
