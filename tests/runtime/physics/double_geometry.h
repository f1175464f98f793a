// Reference geometry in double precision for the collision tests: vectors,
// the closest point of a triangle and the first time a moving distance
// falls to zero, found by sampling then bisection. Independent of the code
// under test.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/Halvek.h"

namespace reference {

struct D3 {
    double x = 0.0, y = 0.0, z = 0.0;

    D3() = default;
    D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit D3(const qzsPoint3f& p) : x(p.x), y(p.y), z(p.z) {}
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
};

inline D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 Cross(const D3& a, const D3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const D3& a) { return std::sqrt(Dot(a, a)); }
inline D3 Unit(const D3& a) { return a * (1.0 / Length(a)); }
inline qzsPoint3f ToFloat(const D3& a) { return qzsPoint3f(a.x, a.y, a.z); }

// The point of triangle (a, b, c) nearest to p, by its Voronoi regions.
inline D3 ClosestOnTriangle(const D3& p, const D3& a, const D3& b, const D3& c)
{
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    const D3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return a + ab * (d1 / (d1 - d3));
    const D3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The first t in [0, 1] where gap(t) <= 0, by 4096 samples and then
// bisection; also the smallest sampled gap. False when the gap stays
// positive.
inline bool FirstContact(const std::function<double(double)>& gap, double& t, double& smallest)
{
    const int samples = 4096;
    smallest = gap(0.0);
    double previous = 0.0;
    if (smallest <= 0.0) {
        t = 0.0;
        return true;
    }
    for (int i = 1; i <= samples; ++i) {
        const double at = double(i) / samples;
        const double g = gap(at);
        smallest = std::min(smallest, g);
        if (g <= 0.0) {
            double low = previous, high = at;
            for (int k = 0; k < 60; ++k) {
                const double mid = 0.5 * (low + high);
                (gap(mid) <= 0.0 ? high : low) = mid;
            }
            t = high;
            return true;
        }
        previous = at;
    }
    return false;
}

} // namespace reference
