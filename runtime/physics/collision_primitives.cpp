// Collision primitives: the quadratic solvers, the collision triangle and
// faces, the segment tests, point containment and the orthonormal basis.
#include "runtime/physics/collision_primitives.h"

#include <cmath>
#include <utility>

namespace {

// Solves the geometry beneath the collision tests: where a line or segment crosses a sphere, a
// plane or a convex polygon, whether a point lies within a triangle or polygon, and perpendicular
// axes around a direction. Containment is decided in 2D: the normal's dominant axis is dropped and
// the signs of the edge cross products are compared, so the normal must be set first.
// FACE::IntersectSegment joins these parts: plane, crossing, then containment.
template <typename REAL>
bool SolveQuadraticIn(REAL a, REAL b, REAL c, REAL& t0, REAL& t1)
{
    const REAL discriminant = b * b - REAL(4) * a * c;
    if (discriminant < REAL(0))
        return false;
    if (discriminant == REAL(0)) {
        t0 = t1 = -b / (REAL(2) * a);
        return true;
    }
    const REAL root = std::sqrt(discriminant);
    REAL r0 = (-b - root) / (REAL(2) * a);
    REAL r1 = (-b + root) / (REAL(2) * a);
    // A negative a turns the order round: for -t^2 + 1 the formula gives r0 = 1 and r1 = -1.
    if (r0 > r1)
        std::swap(r0, r1);
    t0 = r0, t1 = r1;
    return true;
}

// The two coordinates that remain when the axis of the normal's largest
// absolute component is dropped.
struct PROJECTION {
    int u, v;
};

// Dropping the dominant axis keeps the projected polygon from collapsing to a line. Ties go to the
// later axis, and a zero normal drops z.
PROJECTION ProjectionFor(const qzsPoint3f& normal)
{
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax > ay && ax > az)
        return {1, 2};
    if (ay > az)
        return {0, 2};
    return {0, 1};
}

// The 2D cross product of the edge a -> b and of a -> point.
float ProjectedCross(const PROJECTION& p, const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& point)
{
    return (b[p.u] - a[p.u]) * (point[p.v] - a[p.v]) - (b[p.v] - a[p.v]) * (point[p.u] - a[p.u]);
}

} // namespace

bool SolveQuadratic(float a, float b, float c, float& t0, float& t1) { return SolveQuadraticIn(a, b, c, t0, t1); }

bool SolveQuadratic(double a, double b, double c, double& t0, double& t1)
{
    return SolveQuadraticIn(a, b, c, t0, t1);
}

void COLLISION_TRIANGLE::Set(const qzsPoint3f& p0, const qzsPoint3f& p1, const qzsPoint3f& p2)
{
    corners[0] = p0, corners[1] = p1, corners[2] = p2;
    edges[0] = p1 - p0, edges[1] = p2 - p1, edges[2] = p0 - p2;
    normal = edges[0] ^ (p2 - p0);
    const float length = normal.norm();
    if (length != 0.0f)
        normal *= 1.0f / length;
}

void FACE_LIST::Free()
{
    faces.clear();
    faces.shrink_to_fit();
}

bool IntersectSegmentSphere(const qzsSphere& sphere, const qzsPoint3f& origin, const qzsPoint3f& direction,
                            float& t0, float& t1)
{
    // Putting origin + t x direction into the sphere's equation gives the quadratic. From 5 units
    // before a unit sphere, with a direction of length 10 through its centre, the times are 0.4
    // and 0.6.
    const qzsPoint3f w = origin - sphere.center;
    return SolveQuadratic(direction * direction, 2.0f * (direction * w), w * w - sphere.radius * sphere.radius, t0,
                          t1);
}

bool IntersectSegmentPlaneFront(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane,
                                float& t)
{
    const float along = plane.normal * direction;
    // The product grows with the direction's length, so a very short segment is rejected here as
    // well as a parallel one.
    if (std::fabs(along) < 1e-4f)
        return false;
    const float height = plane.distance(origin);
    if (height < 0.0f)
        return false;
    // The height is not negative here, so a segment leaving the front gets a negative time and
    // fails below. Height 2 with along -4 gives 0.5.
    const float at = -height / along;
    if (at < 0.0f || at > 1.0f)
        return false;
    t = at;
    return true;
}

bool IntersectSegmentPlaneSide(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane,
                               float& t, float& side)
{
    const float along = plane.normal * direction;
    side = along;
    if (std::fabs(along) < 1e-4f) {
        t = -1.0f;
        return false;
    }
    // Stored before its range is checked, so t may lie outside [0, 1] when the answer is false.
    t = -plane.distance(origin) / along;
    return t >= 0.0f && t <= 1.0f;
}

bool IntersectSegmentPlane(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane, float& t)
{
    float side;
    return IntersectSegmentPlaneSide(origin, direction, plane, t, side);
}

bool PointInTriangle(const COLLISION_TRIANGLE& triangle, const qzsPoint3f& point)
{
    const PROJECTION p = ProjectionFor(triangle.normal);
    const qzsPoint3f* c = triangle.corners;
    const float c0 = ProjectedCross(p, c[0], c[1], point);
    const float c1 = ProjectedCross(p, c[1], c[2], point);
    const float c2 = ProjectedCross(p, c[2], c[0], point);
    return (c0 >= 0.0f && c1 >= 0.0f && c2 >= 0.0f) || (c0 <= 0.0f && c1 <= 0.0f && c2 <= 0.0f);
}

bool PointInFace(const FACE& face, const qzsPoint3f& point)
{
    const size_t count = face.points.size();
    if (count < 3)
        return false;
    const PROJECTION p = ProjectionFor(face.normal);
    // The closing edge, last point to first, sets the sign which the loop then expects of the
    // other edges.
    bool previousNegative = ProjectedCross(p, face.points[count - 1], face.points[0], point) < 0.0f;
    for (size_t i = 0; i + 1 < count; ++i) {
        const bool negative = ProjectedCross(p, face.points[i], face.points[i + 1], point) < 0.0f;
        if (negative != previousNegative)
            return false;
        previousNegative = negative;
    }
    return true;
}

bool FACE::IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& direction, float& t)
{
    if (points.size() < 3)
        return false;
    qzsPlane plane;
    plane.create(points[0], points[1], points[2]);
    // PointInFace projects by this normal, so it is stored before the call, and it stays stored
    // when the segment misses.
    normal = plane.normal;
    float at;
    if (!IntersectSegmentPlane(origin, direction, plane, at) || !PointInFace(*this, origin + direction * at))
        return false;
    t = at;
    return true;
}

bool BuildBasis(const qzsPoint3f& direction, qzsPoint3f& unit, qzsPoint3f& u, qzsPoint3f& w)
{
    if (direction.norm2() == 0.0f)
        return false;
    qzsPoint3f d = direction;
    d.normalize();
    const qzsPoint3f acrossY(d.z, 0.0f, -d.x), acrossX(0.0f, d.z, -d.y);
    // The comparison is signed, so it can pick a zero vector: (-1, 0, 0) picks acrossX = (0, 0,
    // 0), and acrossY = (0, 0, 1) takes over.
    qzsPoint3f across = d.y < d.x ? acrossY : acrossX;
    // Along -x (and -y) the chosen perpendicular is zero: the other one is not.
    if (across.norm2() == 0.0f)
        across = d.y < d.x ? acrossX : acrossY;
    across.normalize();
    unit = d, u = across, w = d ^ across;
    return true;
}
