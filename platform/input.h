// Input devices over SDL: game controllers through SDL's joystick interface
// (device button numbers as the device reports them, not a game-controller
// mapping), their force feedback through SDL haptics or rumble, and the
// pointer's movement.
//
// Controller readings come in the layout the system's pads read: six axes
// X, Y, Z, Rx, Ry, Rz and two sliders scaled to -255..255, four
// point-of-view hats in hundredths of degrees clockwise from north
// (0xFFFFFFFF when centred), 128 button bytes (0x80 while pressed). SDL's
// axes 0 to 7 fill X, Y, Z, Rx, Ry, Rz and the two sliders in that order.
// Analogue triggers, which Linux reports resting at their low end, read 0
// at rest and up to 255 pulled, rather than -255 at rest. Which axes are
// triggers comes from SDL's game-controller mapping of the device when it
// has one. Without one, an axis found at its low end when the device opens
// may be a trigger or a stick held there: it reads 0 until it moves, and
// where it first moves to decides (near the centre: a stick let go; else a
// trigger pulled).
//
// SDL merges every pointing device into one mouse, so there is one pointer
// reading: the sum of the relative motions SDL has delivered (an unbounded
// position, as an absolute-axis mouse reports it) and the three buttons.
//
// What always holds: everything here runs on the thread that started SDL's
// joystick subsystem (the main thread); the pointer's motion is summed by an
// SDL event watch on the thread that pumps or pushes events and read
// through atomics. A CONTROLLER stays valid after its device is unplugged:
// it then reads nothing and vibrates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _SDL_Joystick;
struct _SDL_Haptic;

namespace platform {

constexpr int kControllerButtons = 128;
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
// Force-feedback magnitudes run from -kForceMax to kForceMax.
constexpr int32_t kForceMax = 10000;

struct ControllerState {
    int32_t x = 0, y = 0, z = 0;
    int32_t rx = 0, ry = 0, rz = 0;
    int32_t sliders[2] = {0, 0};
    uint32_t hats[4] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    uint8_t buttons[kControllerButtons] = {};
};

// Starts SDL's joystick and haptic subsystems and the pointer's event watch
// (haptics are optional: without them controllers fall back to rumble).
// False when joysticks cannot be started. Safe to call again.
bool StartInputDevices();
// Closes the subsystems StartInputDevices opened.
void StopInputDevices();

// Brings every controller's reading up to date and lets SDL notice
// controllers plugged in or out.
void UpdateControllers();

// SDL's instance ids of the attached controllers, in SDL's device order.
std::vector<int32_t> AttachedControllers();

// An axis value of SDL (-32768..32767) on the scale -255..255, and a hat
// position of SDL (a mask of up 1, right 2, down 4, left 8) in hundredths
// of degrees clockwise from north.
int32_t ScaleAxis(int16_t value);
// A trigger's value (-32768 at rest) on the scale 0..255.
int32_t ScaleTrigger(int16_t value);
uint32_t HatAngle(uint8_t position);

// The name of a controller from its USB vendor and product ids, in the
// form "%x-%x-%x-%x%x" of the product identifier the system has always
// used for controllers: first word product << 16 | vendor, then zeros.
std::string ControllerProductName(uint16_t vendor, uint16_t product);

class CONTROLLER {
public:
    // Opens the attached controller with that instance id; null when it
    // is not attached or cannot be opened.
    static CONTROLLER* Open(int32_t instanceId);
    ~CONTROLLER();
    CONTROLLER(const CONTROLLER&) = delete;
    CONTROLLER& operator=(const CONTROLLER&) = delete;

    int32_t GetInstanceId() const { return m_instanceId; }
    const std::string& GetName() const { return m_name; }
    bool IsAttached() const;
    // The reading of the last UpdateControllers; false once unplugged.
    bool Read(ControllerState& state);

    // Force feedback: a constant force through haptics when the device has
    // one, else its rumble motors. Start sets the force (magnitude within
    // +-kForceMax, strength is its size) and starts it again; Stop ends it.
    bool HasForce() const { return m_force != FORCE_NONE; }
    bool StartForce(int32_t magnitude);
    void StopForce();

private:
    enum FORCE_KIND { FORCE_NONE, FORCE_CONSTANT, FORCE_HAPTIC_RUMBLE, FORCE_JOYSTICK_RUMBLE };
    // An unmapped axis found at its low end is undecided until it moves.
    enum AXIS_KIND : uint8_t { AXIS_STICK, AXIS_TRIGGER, AXIS_UNDECIDED };
    static constexpr int kAxes = 8;

    CONTROLLER(_SDL_Joystick* joystick, int32_t instanceId);
    void OpenForce();
    // The kinds of axes 0-7 from the device's mapping (device index), or
    // without one from where each axis is found.
    void FindTriggers(int deviceIndex);
    // Axis i's value on its scale, deciding an undecided axis once it moved.
    int32_t AxisValue(int i);

    _SDL_Joystick* m_joystick;
    int32_t m_instanceId;
    std::string m_name;
    _SDL_Haptic* m_haptic = nullptr;
    int m_effect = -1;
    FORCE_KIND m_force = FORCE_NONE;
    AXIS_KIND m_axisKinds[kAxes] = {};
};

// The pointer: summed motion and the three buttons.
struct PointerState {
    int32_t x = 0, y = 0;
    bool left = false, right = false, middle = false;
};
PointerState ReadPointer();

} // namespace platform
