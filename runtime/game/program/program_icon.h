// The program's icons, found by resource id as the system's program finds
// its icon resources in its own module. Id 127 is the icon the renderer's
// own window takes.
//
// What always holds: an icon's pixels are built once and live until the
// program ends; they are 32-bit, bytes red, green, blue, alpha, rows top to
// bottom.
#pragma once

#include <cstdint>

struct PROGRAM_ICON {
    int32_t width;
    int32_t height;
    const uint8_t* rgba;
};

constexpr uint32_t kRendererWindowIconId = 127;

// The icon of that id, or null.
const PROGRAM_ICON* FindProgramIcon(uint32_t id);
