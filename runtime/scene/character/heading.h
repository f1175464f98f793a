// Headings of the character code: the angle in degrees, in [0, 360), of a
// horizontal direction, measured from +y: acos(y) of the unit direction,
// or 360 minus that when x > 0. A zero direction has the heading 90
// (acos 0), as a unit vector's y of 0 gives.
#pragma once

#include "engine/foundation/point.h"

// The heading of a direction already of unit length (x and y used).
float HeadingOfUnit(float x, float y);

// The heading of the horizontal direction from one point to another: the
// difference with z = 0, scaled to unit length.
float HeadingDegrees(const qzsPoint3f& from, const qzsPoint3f& to);
