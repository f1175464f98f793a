// Virtual game controllers for the input tests: SDL's virtual joysticks,
// which the input manager finds and reads through SDL's joystick interface
// like any plugged-in device, and the input manager started and released
// around each test.
//
// What always holds: a test starts with no controller attached (a machine
// with a real one skips the tests that count controllers), every virtual
// controller it attached is detached at its end, and the manager is
// released then.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services/input/control_manager.h"

// The rumble requests one virtual controller received.
struct RUMBLE_LOG {
    std::vector<std::pair<uint16_t, uint16_t>> calls;
};

class VIRTUAL_CONTROLLER {
public:
    // 8 axes (X, Y, Z, Rx, Ry, Rz, two sliders), 32 buttons, 1 hat; with
    // rumble motors when a log is given. Its axes rest centred, except that
    // a game-controller kind rests Ry and Rz (SDL's trigger axes 4 and 5)
    // at their low end, as Linux reports analogue triggers.
    VIRTUAL_CONTROLLER(uint16_t vendor, uint16_t product, RUMBLE_LOG* rumble = nullptr,
                       SDL_JoystickType kind = SDL_JOYSTICK_TYPE_UNKNOWN);
    ~VIRTUAL_CONTROLLER();
    VIRTUAL_CONTROLLER(const VIRTUAL_CONTROLLER&) = delete;
    VIRTUAL_CONTROLLER& operator=(const VIRTUAL_CONTROLLER&) = delete;

    bool IsAttached() const { return m_joystick != nullptr; }
    // The name the system gives a controller of these ids, worked out here
    // from the product identifier's fields.
    std::string ExpectedName() const { return NameOf(m_vendor, m_product); }
    static std::string NameOf(uint16_t vendor, uint16_t product);

    // Values take effect at the next poll of the input manager.
    void Axis(int axis, int16_t value);
    void Button(int button, bool down);
    void Hat(uint8_t position);
    // Unplugs the controller (the destructor does it too).
    void Unplug();

private:
    uint16_t m_vendor, m_product;
    SDL_Joystick* m_joystick = nullptr;
};

// Virtual controllers plugged in before a game engine is made, found by the
// input manager as the program finds devices when it starts (the manager
// started and polled once); unplugged, and SDL's joysticks stopped, when
// this goes (after the engine and the manager were released).
class PLUGGED_CONTROLLERS {
public:
    ~PLUGGED_CONTROLLERS();
    // Starts SDL's joysticks and plugs in a controller of each (vendor,
    // product) pair; false, with nothing plugged in, when a real controller
    // is plugged in (its tests skip). With a log, every one has rumble
    // motors that write their requests there.
    bool Plug(const std::vector<std::pair<uint16_t, uint16_t>>& ids, RUMBLE_LOG* rumble = nullptr);
    VIRTUAL_CONTROLLER& operator[](size_t index) { return *m_controllers[index]; }

private:
    std::vector<std::unique_ptr<VIRTUAL_CONTROLLER>> m_controllers;
    bool m_started = false;
};

class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Skips the test on a machine with a real controller plugged in.
    bool HasRealControllers() const { return m_realControllers; }

    CONTROL_MANAGER& Manager() { return CONTROL_MANAGER::Get(); }
    // Init of the manager, then one poll.
    void StartManager();
    void Poll() { Manager().Poll(); }
    // StartManager, then the pad of the device, or null.
    CONTROL_PAD* StartWith(const VIRTUAL_CONTROLLER& device);
    // The manager's pad of that name, or null.
    CONTROL_PAD* PadNamed(const std::string& name);
    size_t PadCount();

private:
    bool m_realControllers = false;
};
