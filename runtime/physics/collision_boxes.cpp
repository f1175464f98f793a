// Collision primitives on boxes: the box helpers, the box overlap, the
// segment against a box, the moving-box tests and the triangle/box
// separating-axis test.
#include <cmath>

#include "runtime/physics/float_order.h"
#include "runtime/physics/collision_primitives.h"

namespace {

// The box's six face planes with outward normals: -x at min x, +x at max x,
// then y and z.
void FacePlanes(const AABB& box, qzsPlane planes[6])
{
    for (int axis = 0; axis < 3; ++axis) {
        qzsPoint3f normal(0.0f, 0.0f, 0.0f);
        normal[axis] = -1.0f;
        planes[2 * axis] = qzsPlane(normal, box.centre[axis] - box.half[axis]);
        normal[axis] = 1.0f;
        planes[2 * axis + 1] = qzsPlane(normal, -(box.centre[axis] + box.half[axis]));
    }
}

bool PointInBox(const AABB& box, const qzsPoint3f& p)
{
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < box.centre[axis] - box.half[axis] || p[axis] > box.centre[axis] + box.half[axis])
            return false;
    return true;
}

// Box B ([minB, maxB]) moving against box A at rest, by the velocity whose
// per-component inverse is given.
bool SweepBounds(const qzsPoint3f& minA, const qzsPoint3f& maxA, const qzsPoint3f& minB, const qzsPoint3f& maxB,
                 const qzsPoint3f& inverseVelocity, float& t)
{
    if (maxB >= minA && minB <= maxA) {
        t = 0.0f;
        return true;
    }
    float entry = 0.0f, exit = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        const float inverse = inverseVelocity[axis];
        const bool moving = std::isfinite(inverse);
        float axisEntry, axisExit;
        if (maxB[axis] < minA[axis]) {
            if (!moving || inverse <= 0.0f)
                return false;
            axisEntry = (minA[axis] - maxB[axis]) * inverse;
            axisExit = (maxA[axis] - minB[axis]) * inverse;
        } else if (minB[axis] > maxA[axis]) {
            if (!moving || inverse >= 0.0f)
                return false;
            axisEntry = (maxA[axis] - minB[axis]) * inverse;
            axisExit = (minA[axis] - maxB[axis]) * inverse;
        } else {
            axisEntry = 0.0f;
            if (!moving)
                axisExit = 1.0f;
            else if (inverse > 0.0f)
                axisExit = (maxA[axis] - minB[axis]) * inverse;
            else
                axisExit = (minA[axis] - maxB[axis]) * inverse;
        }
        entry = Larger(entry, axisEntry);
        exit = Smaller(exit, axisExit);
    }
    if (entry > exit || entry > 1.0f)
        return false;
    t = entry;
    return true;
}

// The corners' interval and the box's interval on one axis; true when a
// strict gap separates them.
bool SeparatedOn(const qzsPoint3f& axis, const COLLISION_TRIANGLE& triangle, const AABB& box)
{
    const float p0 = axis * triangle.corners[0], p1 = axis * triangle.corners[1], p2 = axis * triangle.corners[2];
    const float low = Smaller(p0, Smaller(p1, p2)), high = Larger(p0, Larger(p1, p2));
    const float centre = axis * box.centre;
    const float reach =
        std::fabs(axis.x * box.half.x) + std::fabs(axis.y * box.half.y) + std::fabs(axis.z * box.half.z);
    return low > centre + reach || high < centre - reach;
}

} // namespace

AABB AabbFromCorners(const qzsPoint3f& min, const qzsPoint3f& max)
{
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

AABB AabbEnclosingSpheres(const qzsPoint3f& centre0, float radius0, const qzsPoint3f& centre1, float radius1)
{
    qzsPoint3f min, max;
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = Smaller(centre0[axis] - radius0, centre1[axis] - radius1);
        max[axis] = Larger(centre0[axis] + radius0, centre1[axis] + radius1);
    }
    return AabbFromCorners(min, max);
}

void SweptSphereBounds(const qzsSphere& sphere, const qzsPoint3f& v, qzsPoint3f& low, qzsPoint3f& high)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float from = sphere.center[axis], to = sphere.center[axis] + v[axis];
        const float slack = 1e-4f * (1.0f + std::fabs(from) + std::fabs(v[axis]) + sphere.radius);
        low[axis] = Smaller(from, to) - sphere.radius - slack;
        high[axis] = Larger(from, to) + sphere.radius + slack;
    }
}

AABB AabbOfTriangle(const COLLISION_TRIANGLE& triangle)
{
    const qzsPoint3f* c = triangle.corners;
    qzsPoint3f min, max;
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = Smaller(c[0][axis], Smaller(c[1][axis], c[2][axis]));
        max[axis] = Larger(c[0][axis], Larger(c[1][axis], c[2][axis]));
    }
    return AabbFromCorners(min, max);
}

bool AabbOverlap(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(a.centre[axis] - b.centre[axis]) > a.half[axis] + b.half[axis])
            return false;
    return true;
}

bool IntersectSegmentAabb(const AABB& box, const qzsPoint3f& origin, const qzsPoint3f& segment, float& t)
{
    if (PointInBox(box, origin)) {
        t = 0.0f;
        return true;
    }
    qzsPlane planes[6];
    FacePlanes(box, planes);
    bool entered = false, exited = false;
    float latestEntry = 0.0f, earliestExit = 1.0f;
    for (const qzsPlane& plane : planes) {
        float at, side;
        if (!IntersectSegmentPlaneSide(origin, segment, plane, at, side))
            continue;
        if (side <= 0.0f) {
            latestEntry = entered ? Larger(latestEntry, at) : at;
            entered = true;
        } else {
            earliestExit = Smaller(earliestExit, at);
            exited = true;
        }
    }
    if (PointInBox(box, origin + segment)) {
        t = latestEntry;
        return true;
    }
    if (!entered || !exited)
        return false;
    t = latestEntry;
    return PointInBox(box, origin + segment * ((latestEntry + earliestExit) * 0.5f));
}

bool SweepBoxBox(const AABB& a, const AABB& b, const qzsPoint3f& inverseVelocity, float& t)
{
    return SweepBounds(a.centre - a.half, a.centre + a.half, b.centre - b.half, b.centre + b.half, inverseVelocity, t);
}

bool SweepBoxCube(const AABB& a, const qzsPoint3f& centreB, float halfB, const qzsPoint3f& inverseVelocity, float& t)
{
    return SweepBounds(a.centre - a.half, a.centre + a.half, centreB - halfB, centreB + halfB, inverseVelocity, t);
}

bool SweepCubeCube(const qzsPoint3f& centreA, float halfA, const qzsPoint3f& centreB, float halfB,
                   const qzsPoint3f& inverseVelocity, float& t)
{
    return SweepBounds(centreA - halfA, centreA + halfA, centreB - halfB, centreB + halfB, inverseVelocity, t);
}

bool TriangleBoxOverlap(const COLLISION_TRIANGLE& triangle, const AABB& box)
{
    // The triangle's plane: the box's interval against the single value.
    const qzsPoint3f& n = triangle.normal;
    const float plane = n * triangle.corners[0], centre = n * box.centre;
    const float reach = std::fabs(n.x * box.half.x) + std::fabs(n.y * box.half.y) + std::fabs(n.z * box.half.z);
    if (plane < centre - reach || plane > centre + reach)
        return false;
    const qzsPoint3f boxAxes[3] = {qzsPoint3f(1.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 1.0f, 0.0f),
                                   qzsPoint3f(0.0f, 0.0f, 1.0f)};
    for (const qzsPoint3f& axis : boxAxes)
        if (SeparatedOn(axis, triangle, box))
            return false;
    for (const qzsPoint3f& e : triangle.edges) {
        const qzsPoint3f crosses[3] = {qzsPoint3f(0.0f, -e.z, e.y), qzsPoint3f(e.z, 0.0f, -e.x),
                                       qzsPoint3f(-e.y, e.x, 0.0f)};
        for (const qzsPoint3f& axis : crosses)
            if (SeparatedOn(axis, triangle, box))
                return false;
    }
    return true;
}
