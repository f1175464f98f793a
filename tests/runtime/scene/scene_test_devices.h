// Input devices of the scene and character tests: a controller whose 16
// logical buttons read what the test sets and which records what it is
// handed (map, analogue switch, vibration), and a mouse device whose
// buttons and movement the test sets. Pads and mice built on them are
// appended to the game engine's lists after the engine's own and taken out
// again by ENGINE_TEST_DEVICES.
//
// What always holds: a device is owned by the pad or mouse it was given to
// (deleted with it); the engine's own pads and mice are never touched.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/services/input/control_interfaces.h"
#include "runtime/services/input/mouse.h"
#include "runtime/services/input/pad.h"
#include "runtime/game/engine/game_engine.h"

class TEST_PAD_CONTROL : public CONTROL_PAD_I {
public:
    uint8_t values[kPadButtonCount] = {};
    std::vector<std::vector<int16_t>> maps;
    std::vector<bool> analogic;
    int32_t vibration = 0;

    uint8_t Left() override { return values[PAD_LEFT]; }
    uint8_t Right() override { return values[PAD_RIGHT]; }
    uint8_t Up() override { return values[PAD_UP]; }
    uint8_t Down() override { return values[PAD_DOWN]; }
    uint8_t Attack1() override { return values[PAD_ATTACK1]; }
    uint8_t Attack2() override { return values[PAD_ATTACK2]; }
    uint8_t Jump() override { return values[PAD_JUMP]; }
    uint8_t Block() override { return values[PAD_BLOCK]; }
    uint8_t LeftStrafe() override { return values[PAD_LEFT_STRAFE]; }
    uint8_t RightStrafe() override { return values[PAD_RIGHT_STRAFE]; }
    uint8_t CameraLeft() override { return values[PAD_CAMERA_LEFT]; }
    uint8_t CameraRight() override { return values[PAD_CAMERA_RIGHT]; }
    uint8_t CameraUp() override { return values[PAD_CAMERA_UP]; }
    uint8_t CameraDown() override { return values[PAD_CAMERA_DOWN]; }
    uint8_t Extra() override { return values[PAD_EXTRA]; }
    uint8_t Start() override { return values[PAD_START]; }
    void SetMap(const int16_t map[kPadMapSize]) override { maps.emplace_back(map, map + kPadMapSize); }
    void SetAxesAsDirections(bool on) override { analogic.push_back(on); }
    void SetVibration(int32_t magnitude) override { vibration = magnitude; }
    const char* GetName() override { return "test pad"; }
    void GetRawButtons(uint32_t* count, uint8_t*) override { *count = 0; }
};

class TEST_MOUSE_DEVICE : public CONTROL_MOUSE_I {
public:
    bool left = false;
    bool middle = false;
    bool right = false;
    int32_t dx = 0;
    int32_t dy = 0;
    int polls = 0;
    bool LeftButton() override
    {
        ++polls;
        return left;
    }
    bool MiddleButton() override { return middle; }
    bool RightButton() override { return right; }
    void GetDelta(int32_t* x, int32_t* y) override { *x = dx, *y = dy; }
};

// Pads and mice of the test's own in the engine's lists, behind the
// engine's; Remove takes them out (the pads are left to the collector).
class ENGINE_TEST_DEVICES {
public:
    void Attach(GAME_ENGINE& engine)
    {
        m_engine = &engine;
        padBase = engine.pads.size();
        mouseBase = engine.mice.size();
    }
    // A new pad on a new test controller, at the end of the pad list; null
    // when the arena is full.
    TEST_PAD_CONTROL* AddPad()
    {
        PAD* pad = PAD::Create();
        if (!pad)
            return nullptr;
        auto* control = new TEST_PAD_CONTROL();
        pad->SetController(control, true);
        m_engine->pads.push_back(pad);
        return control;
    }
    TEST_MOUSE_DEVICE* AddMouse()
    {
        auto* mouse = new MOUSE();
        auto* device = new TEST_MOUSE_DEVICE();
        mouse->SetDevice(device, true);
        mouse->AddRef();
        m_engine->mice.push_back(mouse);
        return device;
    }
    void Remove()
    {
        if (!m_engine)
            return;
        for (size_t i = mouseBase; i < m_engine->mice.size(); ++i)
            MOUSE::Release(m_engine->mice[i]);
        if (m_engine->mice.size() > mouseBase)
            m_engine->mice.resize(mouseBase);
        if (m_engine->pads.size() > padBase)
            m_engine->pads.resize(padBase);
        m_engine = nullptr;
    }

    size_t padBase = 0;
    size_t mouseBase = 0;

private:
    GAME_ENGINE* m_engine = nullptr;
};
