// CONTROL_PAD: one game controller as a CONTROL_PAD_I. It keeps the
// controller's reading of the last poll and 20 values computed from it: the
// device buttons named by its map, the stick as direction buttons and the
// first hat as a direction pad; it drives the controller's force feedback.
//
// Values are kept in an order of the pad's own (value index), which is also
// the order of its map; the button operations below say which value each
// reads. Values 16 to 19 are mapped and filled but never read.
//
// What always holds: a pad always has its name; it has a device while its
// controller is plugged in and none after it was unplugged (or when it was
// made for a save naming an absent controller): without a device every
// value keeps its last reading. Main thread only.
#pragma once

#include <cstdint>

#include "platform/input.h"
#include "runtime/services/input/control_interfaces.h"

class CONTROL_PAD : public CONTROL_PAD_I {
public:
    static constexpr uint32_t kNameSize = 256;
    // Axes count as directions strictly beyond this.
    static constexpr int32_t kAxisDeadZone = 10;

    // Takes the device (owned; may be null) and the name.
    CONTROL_PAD(platform::CONTROLLER* device, const char* name);
    ~CONTROL_PAD() override;

    uint8_t Left() override { return m_values[0]; }
    uint8_t Right() override { return m_values[1]; }
    uint8_t Up() override { return m_values[2]; }
    uint8_t Down() override { return m_values[3]; }
    uint8_t Attack1() override { return m_values[9]; }
    uint8_t Attack2() override { return m_values[10]; }
    uint8_t Jump() override { return m_values[11]; }
    uint8_t Block() override { return m_values[12]; }
    uint8_t LeftStrafe() override { return m_values[13]; }
    uint8_t RightStrafe() override { return m_values[14]; }
    uint8_t CameraLeft() override { return m_values[4]; }
    uint8_t CameraRight() override { return m_values[5]; }
    uint8_t CameraUp() override { return m_values[6]; }
    uint8_t CameraDown() override { return m_values[7]; }
    uint8_t Extra() override { return m_values[8]; }
    uint8_t Start() override { return m_values[15]; }
    // The map is in value-index order.
    void SetMap(const int16_t map[kPadMapSize]) override;
    void SetAxesAsDirections(bool on) override { m_axesAsDirections = on; }
    // Takes effect at the next poll.
    void SetVibration(int32_t magnitude) override { m_vibration = magnitude; }
    const char* GetName() override { return m_name; }
    void GetRawButtons(uint32_t* count, uint8_t* values) override;

    void Poll();

    // The device: given when a controller of this pad's name is plugged in,
    // dropped (closed) when it is unplugged.
    platform::CONTROLLER* GetDevice() const { return m_device; }
    void AttachDevice(platform::CONTROLLER* device);
    void DropDevice();

    CONTROL_PAD* next = nullptr;  // the manager's list
    bool free = true;             // no game object has taken the pad

    // For tests and the manager.
    uint8_t GetValue(int index) const { return m_values[index]; }
    bool IsVibrating() const { return m_playing; }

private:
    void ApplyAxesAndHat();

    platform::CONTROLLER* m_device;
    platform::ControllerState m_state;
    int32_t m_vibration = 0;
    char m_name[kNameSize];
    int16_t m_map[kPadMapSize];
    uint8_t m_values[kPadMapSize] = {};
    bool m_playing = false;
    bool m_axesAsDirections = true;
};
