// A game controller for tests: the 16 button values, the name and the raw
// buttons are the test's to set; it counts its deletions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/services/input/control_interfaces.h"

// A controller whose 16 button values, name and raw buttons the test sets.
class FAKE_CONTROLLER : public CONTROL_PAD_I {
public:
    // Controllers of this class deleted so far.
    static inline int destroyed = 0;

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
