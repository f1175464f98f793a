// Game controllers, their force feedback and the pointer over SDL.
//
// Controllers are read through SDL_Joystick, never SDL_GameController, so
// that buttons keep the numbers the device gives them and the pads' maps
// (which name device buttons) mean what they say. A force is a constant
// force effect where SDL haptics offer one, else haptic rumble, else the
// joystick's own rumble motors; a device with none of them has no force.
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/keys.h"

namespace platform {
namespace {

// SDL limits one rumble request to this long; the pads start their force
// again at every poll, so it never runs out while it is wanted.
constexpr uint32_t kRumbleMilliseconds = 0xFFFF;

std::atomic<int32_t> g_pointerX{0};
std::atomic<int32_t> g_pointerY{0};
std::once_flag g_pointerWatch;
bool g_hapticStarted = false;
bool g_controllerStarted = false;
bool g_joystickStarted = false;

int SDLCALL WatchPointer(void*, SDL_Event* event)
{
    if (event->type == SDL_MOUSEMOTION) {
        // Sums wrap like the device counters they stand for.
        g_pointerX.store(int32_t(uint32_t(g_pointerX.load()) + uint32_t(event->motion.xrel)));
        g_pointerY.store(int32_t(uint32_t(g_pointerY.load()) + uint32_t(event->motion.yrel)));
    }
    return 1;
}

// An unmapped axis found at or below this when the device opens may be a
// trigger at rest (Linux reports -32768) or a stick held to one side.
constexpr Sint16 kTriggerRest = -32000;
// Where an undecided axis first moves to decides its kind: within a quarter
// of the range of the centre it is a stick let go (the window SDL itself
// takes for an axis re-centred after opening), elsewhere a trigger pulled.
constexpr int kCentreWindow = 32768 / 4;

int32_t ClampForce(int32_t magnitude) { return std::clamp(magnitude, -kForceMax, kForceMax); }

} // namespace

bool StartInputDevices()
{
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return false;
        g_joystickStarted = true;
    }
    // The game-controller subsystem holds the mappings that tell triggers.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        g_controllerStarted = true;
    if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0)
        g_hapticStarted = true;
    StartKeyboardState();  // the buttons of the pointer, and the events subsystem
    std::call_once(g_pointerWatch, [] { SDL_AddEventWatch(WatchPointer, nullptr); });
    return true;
}

void StopInputDevices()
{
    if (g_hapticStarted)
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (g_controllerStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (g_joystickStarted)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_hapticStarted = false;
    g_controllerStarted = false;
    g_joystickStarted = false;
}

void UpdateControllers()
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK))
        SDL_JoystickUpdate();  // also finds devices plugged in or out
}

std::vector<int32_t> AttachedControllers()
{
    std::vector<int32_t> ids;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return ids;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id >= 0)
            ids.push_back(id);
    }
    return ids;
}

int32_t ScaleAxis(int16_t value)
{
    // -32768..32767 onto 0..510 rounded to nearest, then centred: the ends
    // give -255 and 255 and 0 stays 0.
    return ((int32_t(value) + 32768) * 510 + 32767) / 65535 - 255;
}

int32_t ScaleTrigger(int16_t value) { return ((int32_t(value) + 32768) * 255 + 32767) / 65535; }

uint32_t HatAngle(uint8_t position)
{
    switch (position) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;  // centred, or opposite directions at once
    }
}

std::string ControllerProductName(uint16_t vendor, uint16_t product)
{
    char name[64];
    std::snprintf(name, sizeof name, "%x-%x-%x-%x%x", (uint32_t(product) << 16) | vendor, 0u, 0u, 0u, 0u);
    return name;
}

CONTROLLER* CONTROLLER::Open(int32_t instanceId)
{
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return nullptr;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) != instanceId)
            continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        if (!joystick)
            return nullptr;
        auto* controller = new CONTROLLER(joystick, instanceId);
        controller->FindTriggers(i);
        controller->OpenForce();
        return controller;
    }
    return nullptr;
}

CONTROLLER::CONTROLLER(SDL_Joystick* joystick, int32_t instanceId)
    : m_joystick(joystick),
      m_instanceId(instanceId),
      m_name(ControllerProductName(SDL_JoystickGetVendor(joystick), SDL_JoystickGetProduct(joystick)))
{
}

CONTROLLER::~CONTROLLER()
{
    StopForce();
    if (m_haptic) {
        if (m_effect >= 0)
            SDL_HapticDestroyEffect(m_haptic, m_effect);
        SDL_HapticClose(m_haptic);
    }
    SDL_JoystickClose(m_joystick);
}

void CONTROLLER::OpenForce()
{
    if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(m_joystick) == SDL_TRUE)
        m_haptic = SDL_HapticOpenFromJoystick(m_joystick);
    if (m_haptic && (SDL_HapticQuery(m_haptic) & SDL_HAPTIC_CONSTANT)) {
        // X and Y, direction (0, 0), no end, no envelope, no force yet.
        SDL_HapticEffect effect{};
        effect.type = SDL_HAPTIC_CONSTANT;
        effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
        effect.constant.length = SDL_HAPTIC_INFINITY;
        effect.constant.level = 0;
        m_effect = SDL_HapticNewEffect(m_haptic, &effect);
        if (m_effect >= 0) {
            m_force = FORCE_CONSTANT;
            SDL_HapticStopEffect(m_haptic, m_effect);
            return;
        }
    }
    if (m_haptic && SDL_HapticRumbleSupported(m_haptic) == SDL_TRUE && SDL_HapticRumbleInit(m_haptic) == 0) {
        m_force = FORCE_HAPTIC_RUMBLE;
        return;
    }
    if (m_haptic) {
        SDL_HapticClose(m_haptic);
        m_haptic = nullptr;
    }
    if (SDL_JoystickHasRumble(m_joystick) == SDL_TRUE)
        m_force = FORCE_JOYSTICK_RUMBLE;
}

void CONTROLLER::FindTriggers(int deviceIndex)
{
    SDL_GameController* mapped = SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_IsGameController(deviceIndex)
                                     ? SDL_GameControllerOpen(deviceIndex)
                                     : nullptr;
    if (!mapped) {
        const int axisCount = SDL_JoystickNumAxes(m_joystick);
        for (int i = 0; i < kAxes && i < axisCount; ++i)
            if (SDL_JoystickGetAxis(m_joystick, i) <= kTriggerRest)
                m_axisKinds[i] = AXIS_UNDECIDED;
        return;
    }
    for (SDL_GameControllerAxis trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(mapped, trigger);
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS && bind.value.axis >= 0 && bind.value.axis < kAxes)
            m_axisKinds[bind.value.axis] = AXIS_TRIGGER;
    }
    SDL_GameControllerClose(mapped);
}

int32_t CONTROLLER::AxisValue(int i)
{
    const Sint16 value = SDL_JoystickGetAxis(m_joystick, i);
    if (m_axisKinds[i] == AXIS_UNDECIDED) {
        if (value <= kTriggerRest)
            return 0;  // still at its low end: at rest, whichever it is
        m_axisKinds[i] = std::abs(int(value)) < kCentreWindow ? AXIS_STICK : AXIS_TRIGGER;
    }
    return m_axisKinds[i] == AXIS_TRIGGER ? ScaleTrigger(value) : ScaleAxis(value);
}

bool CONTROLLER::IsAttached() const { return SDL_JoystickGetAttached(m_joystick) == SDL_TRUE; }

bool CONTROLLER::Read(ControllerState& state)
{
    if (!IsAttached())
        return false;
    int32_t* const axes[kAxes] = {&state.x, &state.y, &state.z, &state.rx, &state.ry, &state.rz,
                                  &state.sliders[0], &state.sliders[1]};
    const int axisCount = SDL_JoystickNumAxes(m_joystick);
    for (int i = 0; i < kAxes; ++i)
        *axes[i] = i < axisCount ? AxisValue(i) : 0;
    const int hatCount = SDL_JoystickNumHats(m_joystick);
    for (int i = 0; i < 4; ++i)
        state.hats[i] = i < hatCount ? HatAngle(SDL_JoystickGetHat(m_joystick, i)) : kHatCentred;
    const int buttonCount = SDL_JoystickNumButtons(m_joystick);
    for (int i = 0; i < kControllerButtons; ++i)
        state.buttons[i] = i < buttonCount && SDL_JoystickGetButton(m_joystick, i) ? 0x80 : 0;
    return true;
}

bool CONTROLLER::StartForce(int32_t magnitude)
{
    if (!IsAttached())
        return false;
    const int32_t force = ClampForce(magnitude);
    const int32_t size = force < 0 ? -force : force;
    switch (m_force) {
    case FORCE_CONSTANT: {
        SDL_HapticEffect effect{};
        effect.type = SDL_HAPTIC_CONSTANT;
        effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
        effect.constant.length = SDL_HAPTIC_INFINITY;
        effect.constant.level = Sint16(force * 32767 / kForceMax);
        return SDL_HapticUpdateEffect(m_haptic, m_effect, &effect) == 0 &&
               SDL_HapticRunEffect(m_haptic, m_effect, 1) == 0;
    }
    case FORCE_HAPTIC_RUMBLE:
        return SDL_HapticRumblePlay(m_haptic, float(size) / float(kForceMax), SDL_HAPTIC_INFINITY) == 0;
    case FORCE_JOYSTICK_RUMBLE: {
        const Uint16 strength = Uint16(uint32_t(size) * 65535u / uint32_t(kForceMax));
        return SDL_JoystickRumble(m_joystick, strength, strength, kRumbleMilliseconds) == 0;
    }
    case FORCE_NONE:
        break;
    }
    return false;
}

void CONTROLLER::StopForce()
{
    if (!IsAttached())
        return;
    switch (m_force) {
    case FORCE_CONSTANT: SDL_HapticStopEffect(m_haptic, m_effect); break;
    case FORCE_HAPTIC_RUMBLE: SDL_HapticRumbleStop(m_haptic); break;
    case FORCE_JOYSTICK_RUMBLE: SDL_JoystickRumble(m_joystick, 0, 0, 0); break;
    case FORCE_NONE: break;
    }
}

PointerState ReadPointer()
{
    PointerState state;
    state.x = g_pointerX.load();
    state.y = g_pointerY.load();
    state.left = IsKeyHeld(kVkLeftButton);
    state.right = IsKeyHeld(kVkRightButton);
    state.middle = IsKeyHeld(kVkMiddleButton);
    return state;
}

} // namespace platform
