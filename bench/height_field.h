// The static mesh of the physics benchmarks: a height field of about a
// given number of triangles (two per quad of 100 x 100), rolling hills with
// noise, the same for every run.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "runtime/physics/collision_grid.h"

// With hills false, the same field flat at height 0.
inline std::vector<STATIC_TRIANGLE> HeightField(int64_t triangles, bool hills = true)
{
    constexpr float kSpacing = 100.0f;
    const int side = int(std::sqrt(double(triangles) / 2.0));
    std::mt19937 random(7);
    const float bumps = hills ? 20.0f : 0.0f;
    std::uniform_real_distribution<float> noise(-bumps, bumps);
    std::vector<float> h(size_t(side + 1) * (side + 1));
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            h[size_t(y) * (side + 1) + x] =
                hills ? 300.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f) + noise(random) : 0.0f;
    const auto at = [&](int x, int y) {
        return qzsPoint3f(x * kSpacing, y * kSpacing, h[size_t(y) * (side + 1) + x]);
    };
    std::vector<STATIC_TRIANGLE> out;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            STATIC_TRIANGLE a, b;
            a.corners[0] = at(x, y), a.corners[1] = at(x + 1, y), a.corners[2] = at(x + 1, y + 1);
            b.corners[0] = at(x, y), b.corners[1] = at(x + 1, y + 1), b.corners[2] = at(x, y + 1);
            out.push_back(a), out.push_back(b);
        }
    return out;
}

// The field's extent along x and y.
inline float Extent(const std::vector<STATIC_TRIANGLE>& t) { return t.back().corners[1].x; }
