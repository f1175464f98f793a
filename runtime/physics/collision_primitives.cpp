// Collision primitives: the quadratic solver and the segment-sphere test.
#include "runtime/physics/collision_primitives.h"

#include <cmath>
#include <utility>

bool SolveQuadratic(float a, float b, float c, float& t0, float& t1)
{
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return false;
    if (discriminant == 0.0f) {
        t0 = t1 = -b / (2.0f * a);
        return true;
    }
    const float root = std::sqrt(discriminant);
    float r0 = (-b - root) / (2.0f * a);
    float r1 = (-b + root) / (2.0f * a);
    if (r0 > r1)
        std::swap(r0, r1);
    t0 = r0, t1 = r1;
    return true;
}

bool IntersectSegmentSphere(const qzsSphere& sphere, const qzsPoint3f& origin, const qzsPoint3f& direction,
                            float& t0, float& t1)
{
    const qzsPoint3f w = origin - sphere.center;
    return SolveQuadratic(direction * direction, 2.0f * (direction * w), w * w - sphere.radius * sphere.radius, t0,
                          t1);
}

void COLLISION_TRIANGLE::Set(const qzsPoint3f& p0, const qzsPoint3f& p1, const qzsPoint3f& p2)
{
    corners[0] = p0, corners[1] = p1, corners[2] = p2;
    edges[0] = p1 - p0, edges[1] = p2 - p1, edges[2] = p0 - p2;
    normal = edges[0] ^ (p2 - p0);
    normal.normalize();
}

bool IntersectSegmentPlaneFront(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane,
                                float& t)
{
    const float height = plane.distance(origin);
    if (height < 0.0f)
        return false;
    const float along = plane.normal * direction;
    if (std::fabs(along) < 1e-4f)
        return false;
    const float at = -height / along;
    if (at < 0.0f || at > 1.0f)
        return false;
    t = at;
    return true;
}

bool PointInTriangle(const COLLISION_TRIANGLE& triangle, const qzsPoint3f& point)
{
    for (int i = 0; i < 3; ++i)
        if (((triangle.edges[i] ^ (point - triangle.corners[i])) * triangle.normal) < 0.0f)
            return false;
    return true;
}
