// Headings of horizontal directions (see heading.h).
#include "runtime/scene/character/heading.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/types.h"

float HeadingOfUnit(float x, float y)
{
    // Rounding can push y just past 1, where acos would give NaN.
    const float angle = std::acos(std::clamp(y, -1.0f, 1.0f)) * qzDEGREES_PER_RADIAN;
    // (-1, 0) gives 90 and (1, 0) gives 270.
    return x > 0.0f ? 360.0f - angle : angle;
}

float HeadingDegrees(const qzsPoint3f& from, const qzsPoint3f& to)
{
    float x = to.x - from.x;
    float y = to.y - from.y;
    const float length = std::sqrt(x * x + y * y);
    // Equal points skip the division by zero.
    if (length > 0.0f) {
        x /= length;
        y /= length;
    }
    return HeadingOfUnit(x, y);
}
