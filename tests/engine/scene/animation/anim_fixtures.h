// Helpers for the animation tests: tracks built from plain key lists, named
// nodes, and reference values worked out in double precision, independent
// of the engine's own arithmetic.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "tests/engine/scene/scene_fixtures.h"

template <class Track, class Key>
Track* MakeTrack(std::initializer_list<Key> keys)
{
    Track* track = New<Track>();
    track->SetKeys(keys.begin(), int32_t(keys.size()));
    return track;
}

inline qzcNode* NamedNode(const char* name)
{
    qzcNode* node = New<qzcNode>();
    node->SetName(name);
    return node;
}

// (1 - f) a + f b in double.
inline double Lerp(double a, double b, double f) { return (1.0 - f) * a + f * b; }

struct Quatd {
    double x, y, z, w;
};

inline Quatd Normalised(Quatd q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Spherical interpolation of unit quaternions along the arc from a to b.
inline Quatd Slerp(Quatd a, Quatd b, double f)
{
    const double c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const double angle = std::acos(c);
    const double s = std::sin(angle);
    const double ka = std::sin((1.0 - f) * angle) / s, kb = std::sin(f * angle) / s;
    return {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z, ka * a.w + kb * b.w};
}

// The rotation of a unit quaternion as rows i, j, k (row vectors,
// right-handed), from the textbook formula.
inline Affine RotationRows(Quatd q, double ox = 0, double oy = 0, double oz = 0)
{
    q = Normalised(q);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Affine a;
    const double rows[4][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
        {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
        {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)},
        {ox, oy, oz},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            a.m[r][c] = rows[r][c];
    return a;
}
