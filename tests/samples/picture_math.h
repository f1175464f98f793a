// What the sample games' picture tests compute their expected pixels with:
// colours as red, green, blue bytes, the largest channel difference of two,
// and vectors in double for the tests' own ray casting.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

using Rgb = std::array<int, 3>;

inline int Distance(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

struct VEC {
    double x, y, z;
    VEC operator+(const VEC& o) const { return {x + o.x, y + o.y, z + o.z}; }
    VEC operator-(const VEC& o) const { return {x - o.x, y - o.y, z - o.z}; }
    VEC operator*(double k) const { return {x * k, y * k, z * k}; }
    double Dot(const VEC& o) const { return x * o.x + y * o.y + z * o.z; }
    VEC Cross(const VEC& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    VEC Unit() const { return *this * (1.0 / std::sqrt(Dot(*this))); }
};
