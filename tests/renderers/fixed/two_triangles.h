// Two triangles side by side for the pictures of the mesh and sector
// tests, corners x, y counter-clockwise on screen (front-facing under the
// default culling), drawn on a target cleared to kClear; and the colours
// expected of them, compared channel by channel within 2 (alpha aside).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/d3d9.h"

namespace two_triangles {

constexpr D3DCOLOR kClear = 0xFF102030u;

inline uint8_t Channel(double value) { return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0)); }

inline D3DCOLOR Color(double r, double g, double b)
{
    return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

inline bool Near(D3DCOLOR a, D3DCOLOR b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

inline const std::array<float, 6> kLeft = {-0.9f, -0.8f, -0.1f, -0.8f, -0.5f, 0.8f};
inline const std::array<float, 6> kRight = {0.1f, -0.8f, 0.9f, -0.8f, 0.5f, 0.8f};

} // namespace two_triangles
