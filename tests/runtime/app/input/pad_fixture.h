// The fixture of the script-pad tests: the script system with a small
// arena (a collection on every allocation in the stress build), pads held
// as collector roots, a controller whose button values the test sets, the
// game engine's side of the pads (its pad list, the debug output) stood in
// for, and programs compiled with the "PadControl" class and a probe table:
//   _Pad n          the held pad n
//   _VirtualPad L   a new script-driven pad over the 16 functions of L, held
//   _Tick n         counts a call of button n's function
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/app/input/control_interfaces.h"
#include "runtime/app/input/pad.h"
#include "tests/runtime/script/front/compiler_fixture.h"

// A controller whose 16 button values, name and raw buttons the test sets.
class FAKE_CONTROLLER : public CONTROL_PAD_I {
public:
    static int destroyed;

    explicit FAKE_CONTROLLER(const char* controllerName = "FAKE") : name(controllerName) {}
    ~FAKE_CONTROLLER() override { ++destroyed; }

    uint8_t Left() override { return values[0]; }
    uint8_t Right() override { return values[1]; }
    uint8_t Up() override { return values[2]; }
    uint8_t Down() override { return values[3]; }
    uint8_t Attack1() override { return values[4]; }
    uint8_t Attack2() override { return values[5]; }
    uint8_t Jump() override { return values[6]; }
    uint8_t Block() override { return values[7]; }
    uint8_t LeftStrafe() override { return values[8]; }
    uint8_t RightStrafe() override { return values[9]; }
    uint8_t CameraLeft() override { return values[10]; }
    uint8_t CameraRight() override { return values[11]; }
    uint8_t CameraUp() override { return values[12]; }
    uint8_t CameraDown() override { return values[13]; }
    uint8_t Extra() override { return values[14]; }
    uint8_t Start() override { return values[15]; }
    void SetMap(const int16_t m[kPadMapSize]) override { map.assign(m, m + kPadMapSize); }
    void SetAxesAsDirections(bool) override {}
    void SetVibration(int32_t magnitude) override { vibration = magnitude; }
    const char* GetName() override { return name.c_str(); }
    void GetRawButtons(uint32_t* count, uint8_t* out) override
    {
        if (*count > raw.size())
            *count = uint32_t(raw.size());
        for (uint32_t i = 0; i < *count; ++i)
            out[i] = raw[i];
    }

    uint8_t values[kPadButtonCount] = {};
    std::string name;
    std::vector<int16_t> map;
    std::vector<uint8_t> raw;
    int32_t vibration = -1;
};

class PadTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new pad held by the test, bound to the controller; its index.
    size_t NewPad(CONTROL_PAD_I* controller = nullptr, bool owned = false);
    // The held pad's current place in the arena.
    PAD* Pad(size_t index);
    size_t PadCount() const { return m_pads.size(); }
    // The held pads from `first` on stand for the game engine's pad list.
    void SetEnginePadsFrom(size_t first);
    // Lets go of a held pad (it stays in the arena until a collection).
    void DropPad(size_t index);
    void Collect();

    // Compiles the source with the pad class and the probe, and runs it.
    bool Run(const std::string& source);

public:
    // What went to the debug output.
    std::string debug;
    // Calls of each button's function counted by _Tick.
    std::vector<int> ticks = std::vector<int>(kPadButtonCount, 0);
    // For the probe natives and the links.
    static PadTest* current;
    size_t HoldObject(NATIVE_OBJECT* object);
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> m_pads;
    size_t m_engineFirst = size_t(-1);

private:
    std::unique_ptr<NATIVE_FUNCTION> m_probe;
    HOLDER* m_probeSelf = nullptr;
};
