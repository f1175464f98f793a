// Node matrices for the renderer tests: a light's, any right-handed frame
// whose z axis is the given unit vector (the direction toward a directional
// light, the way a spot light's cone opens against), at a position; a
// node's at a position, unturned.
#pragma once

#include <cmath>

#include "engine/Halvek.h"

inline qzsMatrix3x4 LightFrame(const qzsPoint3f& z, const qzsPoint3f& position)
{
    const qzsPoint3f helper = std::fabs(z.x) < 0.9f ? qzsPoint3f(1.0f, 0.0f, 0.0f) : qzsPoint3f(0.0f, 1.0f, 0.0f);
    qzsPoint3f y(z.y * helper.z - z.z * helper.y, z.z * helper.x - z.x * helper.z, z.x * helper.y - z.y * helper.x);
    y = y * (1.0f / std::sqrt(y * y));
    const qzsPoint3f x(y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x);
    qzsMatrix3x4 world(1.0f);
    world.setRow(0, x);
    world.setRow(1, y);
    world.setRow(2, z);
    world.setPosition(position);
    return world;
}

inline qzsMatrix3x4 At(float x, float y, float z)
{
    qzsMatrix3x4 world(1.0f);
    world.setPosition(qzsPoint3f(x, y, z));
    return world;
}
