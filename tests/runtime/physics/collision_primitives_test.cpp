// The quadratic solver and the segment-sphere test, checked against roots
// worked out in double precision in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "runtime/physics/collision_primitives.h"

namespace {

// The real roots of a t^2 + b t + c = 0 in double precision, ordered.
bool ReferenceRoots(double a, double b, double c, double& t0, double& t1)
{
    const double d = b * b - 4.0 * a * c;
    // A discriminant of exactly zero goes on and gives the same root twice. On false the outputs
    // stay unwritten, so callers read them only after true.
    if (d < 0.0)
        return false;
    // The coefficient a must not be zero.
    t0 = (-b - std::sqrt(d)) / (2.0 * a);
    t1 = (-b + std::sqrt(d)) / (2.0 * a);
    // A negative a reverses the order. For -1, 3, -2 the discriminant is 1 and the formulas give 2
    // and then 1.
    if (t0 > t1)
        std::swap(t0, t1);
    return true;
}

// The coefficients are floats, so the solver and the double reference start from the same values.
struct QUADRATIC_CASE {
    float a, b, c;
};

// The direction is the whole segment, not a unit vector: t = 0 is the origin and t = 1 the far
// end.
struct SEGMENT_CASE {
    const char* what;
    float centre[3];
    float radius;
    float origin[3];
    float direction[3];
};

} // namespace

TEST(CollisionPrimitivesTest, TheQuadraticSolverFindsOrderedRootsOrNone)
{
    const QUADRATIC_CASE cases[] = {
        {1.0f, -3.0f, 2.0f},   // 1 and 2
        {-1.0f, 3.0f, -2.0f},  // the same roots from a negative a: still ordered
        {2.0f, 1.0f, -6.0f},   // -2 and 1.5
        {1.0f, 0.0f, 1.0f},    // none
        {4.0f, 0.5f, -0.25f},
    };
    for (const QUADRATIC_CASE& q : cases) {
        double r0, r1;
        const bool expected = ReferenceRoots(q.a, q.b, q.c, r0, r1);
        // 7 is not a root of any case in the table, so finding it afterwards shows that the solver
        // wrote nothing.
        float t0 = 7.0f, t1 = 7.0f;
        ASSERT_EQ(SolveQuadratic(q.a, q.b, q.c, t0, t1), expected) << q.a << " " << q.b << " " << q.c;
        if (!expected) {
            // Left as they were.
            EXPECT_EQ(t0, 7.0f);
            EXPECT_EQ(t1, 7.0f);
            continue;
        }
        EXPECT_LE(t0, t1);
        EXPECT_NEAR(t0, r0, 1e-5);
        EXPECT_NEAR(t1, r1, 1e-5);
    }
    // A double root: (t - 1)^2.
    float t0 = 0.0f, t1 = 0.0f;
    // The discriminant is 4 - 4 = 0 without rounding in float, so the roots can be compared
    // exactly.
    ASSERT_TRUE(SolveQuadratic(1.0f, -2.0f, 1.0f, t0, t1));
    EXPECT_EQ(t0, 1.0f);
    EXPECT_EQ(t1, 1.0f);
}

TEST(CollisionPrimitivesTest, ASegmentMeetsASphereAtBothCrossingsWithoutARangeTest)
{
    const SEGMENT_CASE cases[] = {
        {"through the centre", {0, 0, 0}, 1.0f, {-2, 0, 0}, {4, 0, 0}},
        {"off centre", {1, 2, 3}, 2.0f, {1, -5, 3.5f}, {0.5f, 14, 0}},
        {"starting inside", {0, 0, 0}, 3.0f, {1, 1, 0}, {10, 0, 0}},
        {"sphere behind the origin", {0, 0, -10}, 1.0f, {0, 0, 0}, {0, 0, 2}},
        {"sphere past the end", {0, 100, 0}, 5.0f, {0, 0, 0}, {0, 1, 0}},
        {"missing", {0, 0, 0}, 1.0f, {-2, 1.5f, 0}, {4, 0, 0}},
    };
    for (const SEGMENT_CASE& s : cases) {
        // The vector from the centre to the origin, subtracted in double so the reference is not
        // rounded to float on the way.
        const double wx = double(s.origin[0]) - s.centre[0], wy = double(s.origin[1]) - s.centre[1],
                     wz = double(s.origin[2]) - s.centre[2];
        const double dx = s.direction[0], dy = s.direction[1], dz = s.direction[2];
        double r0, r1;
        // The coefficients come from |w + t d|^2 = r^2. For the segment through the centre they
        // are 16, -16 and 3, which gives the roots 0.25 and 0.75.
        const bool expected = ReferenceRoots(dx * dx + dy * dy + dz * dz, 2.0 * (dx * wx + dy * wy + dz * wz),
                                             wx * wx + wy * wy + wz * wz - double(s.radius) * s.radius, r0, r1);
        qzsSphere sphere;
        sphere.center = qzsPoint3f(s.centre[0], s.centre[1], s.centre[2]);
        sphere.radius = s.radius;
        const qzsPoint3f origin(s.origin[0], s.origin[1], s.origin[2]);
        const qzsPoint3f direction(s.direction[0], s.direction[1], s.direction[2]);
        float t0 = -7.0f, t1 = -7.0f;
        ASSERT_EQ(IntersectSegmentSphere(sphere, origin, direction, t0, t1), expected) << s.what;
        if (!expected) {
            EXPECT_EQ(t0, -7.0f) << s.what;
            continue;
        }
        // Roots outside 0 to 1 are expected as they are: the sphere behind the origin gives -5.5
        // and -4.5, the one past the end 95 and 105. A caller that wants only the segment must
        // check the range itself.
        EXPECT_NEAR(t0, r0, 1e-4) << s.what;
        EXPECT_NEAR(t1, r1, 1e-4) << s.what;
    }
}

namespace {

struct EDGE_CASE {
    const char* what;
    std::function<testing::AssertionResult()> check;
};

// The shift binds tighter than the conditional, so the message is attached to the failure only.
testing::AssertionResult Holds(bool condition, const char* message)
{
    return condition ? testing::AssertionSuccess() : testing::AssertionFailure() << message;
}

COLLISION_TRIANGLE Triangle(qzsPoint3f a, qzsPoint3f b, qzsPoint3f c)
{
    COLLISION_TRIANGLE t;
    t.Set(a, b, c);
    return t;
}

// The tolerance is absolute and amounts to only a few float steps near 1, so it suits freshly
// normalised vectors and not accumulated results.
bool IsUnit(const qzsPoint3f& v) { return std::fabs(v.norm() - 1.0f) < 1e-6f; }

// A floor triangle in z = 0 facing up, and the same with the other winding.
const COLLISION_TRIANGLE kFloor = Triangle({0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f});
const COLLISION_TRIANGLE kFloorReversed = Triangle({0.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, {10.0f, 0.0f, 0.0f});

// The lambdas capture nothing and run only when the EdgeCases test calls them, after the floor
// triangles above have been built. Each one declares its own outputs, so the entries do not depend
// on their order.
const EDGE_CASE kEdgeCases[] = {
    {"the front-only plane test refuses an origin behind the plane, even crossing it",
     [] {
         float t = 7.0f;
         // The segment runs from z = -1 to z = 1 and does cross the plane halfway, yet it must be
         // refused and t must keep its 7.
         const bool hit = IntersectSegmentPlaneFront({0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 2.0f}, qzsPlane(0.0f, 0.0f, 1.0f, 0.0f), t);
         return Holds(!hit && t == 7.0f, "hit from behind");
     }},
    {"the front-only plane test meets the plane from the front",
     [] {
         float t = 7.0f;
         // The origin is 1 in front and the segment covers 4 towards the plane, so t = 1/4, which
         // float holds exactly.
         const bool hit = IntersectSegmentPlaneFront({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -4.0f}, qzsPlane(0.0f, 0.0f, 1.0f, 0.0f), t);
         return Holds(hit && t == 0.25f, "no hit at 0.25");
     }},
    {"a segment parallel to the plane gives false and t = -1",
     [] {
         float t = 7.0f;
         // The segment is not exactly parallel: n . direction is 0.00005, and a value that small
         // must already count as parallel. Unlike the front-only test, this one overwrites t when
         // it refuses.
         const bool hit = IntersectSegmentPlane({0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.00005f}, qzsPlane(0.0f, 0.0f, 1.0f, 0.0f), t);
         return Holds(!hit && t == -1.0f, "not refused with t = -1");
     }},
    {"the side of a plane crossing is n . direction",
     [] {
         float t = 0.0f, side = 0.0f;
         const bool hit =
             IntersectSegmentPlaneSide({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -2.0f}, qzsPlane(0.0f, 0.0f, 1.0f, 0.0f), t, side);
         // The direction is not normalised, so side is 1 * -2 = -2, and its sign tells that the
         // crossing goes against the normal.
         return Holds(hit && t == 0.5f && side == -2.0f, "wrong crossing or side");
     }},
    {"an origin inside the box gives t = 0",
     [] {
         float t = 7.0f;
         // AABB takes a centre and half sizes. The way out would be at (1 - 0.5) / 10 = 0.05, but
         // from inside the answer is the start, not the exit.
         const bool hit = IntersectSegmentAabb(AABB({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), {0.5f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, t);
         return Holds(hit && t == 0.0f, "not t = 0");
     }},
    {"a segment ending inside the box gives the time it crosses the entered face",
     [] {
         float t = 7.0f;
         // The segment goes from x = -3 to x = 0.5 and enters through the face at x = -1, after 2
         // of its 3.5 units.
         const bool hit = IntersectSegmentAabb(AABB({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), {-3.0f, 0.5f, 0.0f}, {3.5f, 0.0f, 0.0f}, t);
         return Holds(hit && std::fabs(t - 2.0f / 3.5f) < 1e-6f, "not the entry time");
     }},
    {"SolveQuadratic(1.0f, -2.0f, 1.0f) has the double root 1",
     [] {
         float t0 = 0.0f, t1 = 0.0f;
         double d0 = 0.0, d1 = 0.0;
         // Checks the float and the double overload, both exactly, since the discriminant is zero
         // without rounding.
         return Holds(SolveQuadratic(1.0f, -2.0f, 1.0f, t0, t1) && t0 == 1.0f && t1 == 1.0f &&
                          SolveQuadratic(1.0, -2.0, 1.0, d0, d1) && d0 == 1.0 && d1 == 1.0,
                      "not the double root 1");
     }},
    {"PointInTriangle accepts inner points and points on an edge in both windings",
     [] {
         bool all = true;
         // The points are one inside, one on each of the three edges and one corner. The same list
         // runs through both windings, so the answer may not depend on which way the normal
         // points.
         for (const COLLISION_TRIANGLE* t : {&kFloor, &kFloorReversed})
             for (const qzsPoint3f p : {qzsPoint3f(2.0f, 2.0f, 0.0f), qzsPoint3f(5.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 5.0f, 0.0f),
                                        qzsPoint3f(5.0f, 5.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 0.0f)})
                 all &= PointInTriangle(*t, p);
         return Holds(all, "a point inside or on an edge refused");
     }},
    {"PointInTriangle refuses outer points in both windings",
     [] {
         bool any = false;
         // (6, 6) lies beyond the slanted edge, where x + y = 10, and the last point misses the
         // edge y = 0 by only 0.001, so the acceptance of edge points must not come from a wide
         // tolerance.
         for (const COLLISION_TRIANGLE* t : {&kFloor, &kFloorReversed})
             for (const qzsPoint3f p : {qzsPoint3f(6.0f, 6.0f, 0.0f), qzsPoint3f(-1.0f, 2.0f, 0.0f), qzsPoint3f(2.0f, -0.001f, 0.0f)})
                 any |= PointInTriangle(*t, p);
         return Holds(!any, "a point outside accepted");
     }},
    {"PointInTriangle projects a steep triangle on the plane that drops its normal's largest axis",
     [] {
         // A wall facing +x: the test works in y and z.
         const COLLISION_TRIANGLE wall = Triangle({0.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 10.0f});
         // In y and z the wall covers y + z <= 10, so (2, 2) is in and (8, 8) out. The last point
         // is 3 off the wall and still accepted: the distance from the plane is not tested, so a
         // caller must bring a point that already lies on it.
         return Holds(PointInTriangle(wall, {0.0f, 2.0f, 2.0f}) && !PointInTriangle(wall, {0.0f, 8.0f, 8.0f}) &&
                          PointInTriangle(wall, {3.0f, 2.0f, 2.0f}),
                      "not projected along x");
     }},
    {"a zero-area triangle keeps its zero normal and accepts only points on its line",
     [] {
         // The corners are on one line, so their cross product is zero. The normal must stay zero
         // rather than become NaN from a division by its length.
         const COLLISION_TRIANGLE flat = Triangle({0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
         return Holds(flat.normal == qzsPoint3f(0.0f, 0.0f, 0.0f) && PointInTriangle(flat, {3.0f, 0.0f, 0.0f}) &&
                          !PointInTriangle(flat, {3.0f, 1.0f, 0.0f}),
                      "normal not zero or an off-line point accepted");
     }},
    {"BuildBasis of a zero direction is refused",
     [] {
         qzsPoint3f d, u, w;
         // A zero vector has no direction to normalise, so callers must look at the result before
         // they use d, u and w.
         return Holds(!BuildBasis({0.0f, 0.0f, 0.0f}, d, u, w), "accepted");
     }},
    {"BuildBasis along -x and -y gives an orthonormal basis",
     [] {
         bool all = true;
         // The directions are not of unit length, so d must come back normalised. For -x and -y
         // the component rule checked in the next case would give a zero vector for u, so these
         // two need a different perpendicular to pass.
         for (const qzsPoint3f dir : {qzsPoint3f(-3.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, -2.0f, 0.0f), qzsPoint3f(1.0f, 2.0f, 3.0f),
                                      qzsPoint3f(-1.0f, -2.0f, 0.5f), qzsPoint3f(4.0f, 0.0f, 0.0f)}) {
             qzsPoint3f d, u, w;
             // The product of two points is the dot product here, which is zero for perpendicular
             // axes.
             all &= BuildBasis(dir, d, u, w) && IsUnit(d) && IsUnit(u) && IsUnit(w) && std::fabs(d * u) < 1e-6f &&
                    std::fabs(d * w) < 1e-6f && std::fabs(u * w) < 1e-6f;
         }
         return Holds(all, "not orthonormal");
     }},
    {"BuildBasis keeps the comparison of the components themselves",
     [] {
         qzsPoint3f d, u, w;
         // d.y < d.x: (d.z, 0, -d.x); otherwise (0, d.z, -d.y).
         BuildBasis({1.0f, 0.0f, 0.0f}, d, u, w);
         const bool first = u == qzsPoint3f(0.0f, 0.0f, -1.0f);
         // Along x, d.y < d.x holds and the first form gives (0, 0, -1). Along y it does not hold,
         // and the second form gives the same vector.
         BuildBasis({0.0f, 1.0f, 0.0f}, d, u, w);
         return Holds(first && u == qzsPoint3f(0.0f, 0.0f, -1.0f), "another perpendicular chosen");
     }},
    {"a sphere moving away from the front face never hits, even passing through from the back",
     [] {
         PHYSIC_HIT hit;
         // Starts 3 above the floor and rises, so the distance only grows. The three calls share
         // one record, whose time must still be 1 at the end.
         const bool away = SweepSphereTriangle(kFloor, qzsSphere({2.0f, 2.0f, 3.0f}, 1.0f), {0.0f, 0.0f, 5.0f}, hit);
         // Goes from z = -3 to z = 3 straight through the triangle, but along its normal, so the
         // front-face rule refuses it.
         const bool through = SweepSphereTriangle(kFloor, qzsSphere({2.0f, 2.0f, -3.0f}, 1.0f), {0.0f, 0.0f, 6.0f}, hit);
         // Slides at height 3 with radius 1, parallel to the floor, so it never comes within
         // reach.
         const bool along = SweepSphereTriangle(kFloor, qzsSphere({2.0f, 2.0f, 3.0f}, 1.0f), {5.0f, 0.0f, 0.0f}, hit);
         return Holds(!away && !through && !along && hit.timeOfImpact == 1.0f, "a contact reported");
     }},
    {"a sphere overlapping the triangle reports time 0 with its depth on either side",
     [] {
         PHYSIC_HIT front, back;
         // The depth is the radius less the height, 1 - 0.25 = 0.75. The velocity leads away from
         // the face, so an initial overlap must be reported whatever the direction of the motion.
         const bool f = SweepSphereTriangle(kFloor, qzsSphere({2.0f, 2.0f, 0.25f}, 1.0f), {0.0f, 0.0f, 5.0f}, front);
         // The same from behind: the depth is 1 - 0.5 = 0.5, again with a velocity that leads
         // away.
         const bool b = SweepSphereTriangle(kFloor, qzsSphere({2.0f, 2.0f, -0.5f}, 1.0f), {0.0f, 0.0f, -5.0f}, back);
         return Holds(f && front.timeOfImpact == 0.0f && front.depth == 0.75f &&
                          front.point == qzsPoint3f(2.0f, 2.0f, 0.0f) && b && back.timeOfImpact == 0.0f &&
                          back.depth == 0.5f && back.point == qzsPoint3f(2.0f, 2.0f, 0.0f),
                      "not time 0 with the depth at the foot");
     }},
    {"a sphere overlapping a tilted triangle from behind reports its foot on the plane",
     [] {
         const COLLISION_TRIANGLE slope = Triangle({0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}, {0.0f, 10.0f, 0.0f});
         PHYSIC_HIT hit;
         // 0.5 behind the plane x = z, above (2.0f, 4.0f, 2.0f).
         const float s = 0.5f / std::sqrt(2.0f);
         const bool got = SweepSphereTriangle(slope, qzsSphere({2 + s, 4.0f, 2 - s}, 1.0f), {0.0f, 0.0f, 0.0f}, hit);
         return Holds(got && std::fabs(hit.point.x - 2.0f) < 1e-5f && std::fabs(hit.point.z - 2.0f) < 1e-5f &&
                          std::fabs(hit.depth - 0.5f) < 1e-5f,
                      "the contact point is not on the plane");
     }},
    {"a sphere overlapping only an edge gets the edge's normal and depth",
     [] {
         PHYSIC_HIT hit;
         // The centre's foot on the floor plane is at y = -0.6, outside the triangle, so the
         // nearest point is on the edge y = 0. Its distance is sqrt(0.36 + 0.64) = 1, so the depth
         // is 0.5 and the normal (0, -0.6, 0.8). Measured against the plane the depth would
         // wrongly be 0.7.
         const bool got = SweepSphereTriangle(kFloor, qzsSphere({5.0f, -0.6f, 0.8f}, 1.5f), {0.0f, 0.0f, 0.0f}, hit);
         return Holds(got && hit.point == qzsPoint3f(5.0f, 0.0f, 0.0f) && std::fabs(hit.depth - 0.5f) < 1e-6f &&
                          std::fabs(hit.normal.y + 0.6f) < 1e-6f && std::fabs(hit.normal.z - 0.8f) < 1e-6f,
                      "not the edge contact");
     }},
    {"a sweep that would start in the face's interior reports the plane contact",
     [] {
         PHYSIC_HIT hit;
         // The lowest point of the sphere starts 4 above the floor and the sweep covers 8, so
         // contact comes at 4 / 8 = 0.5.
         const bool got = SweepSphereTriangle(kFloor, qzsSphere({2.0f, 2.0f, 5.0f}, 1.0f), {0.0f, 0.0f, -8.0f}, hit);
         return Holds(got && hit.timeOfImpact == 0.5f && hit.point == qzsPoint3f(2.0f, 2.0f, 0.0f) &&
                          hit.normal == qzsPoint3f(0.0f, 0.0f, 1.0f),
                      "not t = 0.5 at the foot");
     }},
    {"a sphere beyond an edge's end, within the reach of its line, does not touch the edge",
     [] {
         PHYSIC_HIT hit;
         // 20 beyond the end of the edge (0, 0, 0) - (10, 0, 0), 0.7 from its
         // line, moving on along it and slightly down.
         const bool got = SweepSphereTriangle(kFloor, qzsSphere({30.0f, 0.5f, 0.5f}, 1.0f), {200.0f, 0.0f, -3.0f}, hit);
         // The distance to the edge's unbounded line is sqrt(0.5), about 0.71 and less than the
         // radius, so a test that ignored the ends of the edge would report an overlap at once. A
         // refusal leaves the time at 1.
         return Holds(!got && hit.timeOfImpact == 1.0f, "a contact at time 0 far from the triangle");
     }},
    {"two spheres moving in parallel at the same velocity never meet",
     [] {
         PHYSIC_HIT hit;
         // The relative velocity is zero, so the squared term of the distance equation vanishes
         // and there is no quadratic to solve. The gap stays at 3 - 2 = 1.
         return Holds(!SweepSphereSphere(qzsSphere({0.0f, 0.0f, 0.0f}, 1.0f), {10.0f, 0.0f, 0.0f}, qzsSphere({3.0f, 0.0f, 0.0f}, 1.0f),
                                         {10.0f, 0.0f, 0.0f}, hit),
                      "met");
     }},
    {"overlapping spheres report time 0, depth sqrt(-c0) x 0.5 and the normal from B towards A",
     [] {
         PHYSIC_HIT hit;
         // |d| = 1.5, R = 2.5: -c0 = 6.25 - 2.25 = 4, depth 1.
         const bool got =
             SweepSphereSphere(qzsSphere({0.0f, 0.0f, 0.0f}, 1.0f), {0.0f, 0.0f, 0.0f}, qzsSphere({1.5f, 0.0f, 0.0f}, 1.5f), {0.0f, 0.0f, 0.0f}, hit);
         // B lies on the +x side, so the normal from B towards A is -x. The point is A's centre
         // less the normal times A's radius of 1, which is (1, 0, 0) on A's surface.
         return Holds(got && hit.timeOfImpact == 0.0f && hit.depth == 1.0f && hit.startedInContact == 1 &&
                          hit.normal == qzsPoint3f(-1.0f, 0.0f, 0.0f) && hit.point == qzsPoint3f(1.0f, 0.0f, 0.0f),
                      "not the pinned overlap");
     }},
    {"an overlap no deeper than the record's is not taken",
     [] {
         PHYSIC_HIT hit;
         // The record can come in holding a contact, and its depth is then the one to beat.
         // Equality is not enough, so with several overlaps of the same depth the first one stays.
         hit.depth = 2.0f;  // -c0 = 4 <= 2^2
         return Holds(!SweepSphereSphere(qzsSphere({0.0f, 0.0f, 0.0f}, 1.0f), {0.0f, 0.0f, 0.0f}, qzsSphere({1.5f, 0.0f, 0.0f}, 1.5f),
                                         {0.0f, 0.0f, 0.0f}, hit),
                      "taken");
     }},
    {"two triangles in one plane set coplanar and give no segment",
     [] {
         const float v0[3] = {0.0f, 0.0f, 0.0f}, v1[3] = {4.0f, 0.0f, 0.0f}, v2[3] = {0.0f, 4.0f, 0.0f};
         const float u0[3] = {1.0f, 1.0f, 0.0f}, u1[3] = {5.0f, 1.0f, 0.0f}, u2[3] = {1.0f, 5.0f, 0.0f};
         // In the same plane as the first triangle but well away from it, while the corner (1, 1)
         // of the second triangle lies inside the first.
         const float w0[3] = {10.0f, 10.0f, 0.0f}, w1[3] = {14.0f, 10.0f, 0.0f}, w2[3] = {10.0f, 14.0f, 0.0f};
         int coplanar = 0, apart = 0;
         float out1[3] = {9.0f, 9.0f, 9.0f}, out2[3] = {9.0f, 9.0f, 9.0f};
         const int meet = TriTriIntersectSegment(v0, v1, v2, u0, u1, u2, &coplanar, out1, out2);
         const int far = TriTriIntersectSegment(v0, v1, v2, w0, w1, w2, &apart, out1, out2);
         // The flag is set whether or not the triangles overlap, and the return value alone tells
         // which. The 9s must survive both calls, so a caller has to look at coplanar before it
         // reads the segment.
         return Holds(meet == 1 && coplanar == 1 && far == 0 && apart == 1 && out1[0] == 9.0f && out2[2] == 9.0f,
                      "not the coplanar answer");
     }},
    {"the moving-box tests meet at the entry time and not beyond the step",
     [] {
         float t = 7.0f;
         // The sweeps take the inverse of the velocity for each axis. Infinity stands for an axis
         // without motion, where a gap can never close.
         const qzsPoint3f inverse(1.0f / 10.0f, INFINITY, INFINITY);
         // B at x in [-6, -4] moving +10 meets A at x in [-1, 1] at 0.3.
         const bool meet = SweepBoxCube(AABB({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), {-5.0f, 0.0f, 0.0f}, 1.0f, inverse, t);
         // The cubes reach to x = 1 and from x = 0.5, so they overlap already and the time is 0.
         const bool now = SweepCubeCube({0.0f, 0.0f, 0.0f}, 1.0f, {1.5f, 0.0f, 0.0f}, 1.0f, inverse, t);
         // Copied at once, because the calls below are handed the same t.
         const float nowT = t;
         // The gap from x = -14 to x = -1 is 13, which at speed 10 takes 1.3 steps, so there is no
         // meeting within this one.
         const bool late = SweepBoxBox(AABB({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), AABB({-15.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), inverse, t);
         // B starts at x = 5 and moves further along +x, so the meeting would lie in the past.
         const bool away = SweepCubeCube({0.0f, 0.0f, 0.0f}, 1.0f, {5.0f, 0.0f, 0.0f}, 1.0f, inverse, t);
         // The gap of 3 is along y, where nothing moves, so the motion in x cannot bring the cubes
         // together.
         const bool still = SweepCubeCube({0.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 5.0f, 0.0f}, 1.0f, inverse, t);
         float entry = 0.0f;
         // Repeats the first sweep into a variable of its own, since t has been reused by now. The
         // gap from -4 to -1 is 3, and 3 / 10 = 0.3.
         SweepBoxCube(AABB({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), {-5.0f, 0.0f, 0.0f}, 1.0f, inverse, entry);
         return Holds(meet && std::fabs(entry - 0.3f) < 1e-6f && now && nowT == 0.0f && !late && !away && !still,
                      "wrong meeting");
     }},
    {"boxes and triangles that only touch overlap",
     [] {
         // Lies in the plane x = 1, which is the box's face, while the next one is moved out by
         // 0.001. The pair pins the limit: equal counts as overlap, and no slack may hide a small
         // gap.
         const COLLISION_TRIANGLE touching = Triangle({1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {1.0f, 0.0f, 1.0f});
         const COLLISION_TRIANGLE apart = Triangle({1.001f, -1.0f, -1.0f}, {1.001f, 1.0f, -1.0f}, {1.001f, 0.0f, 1.0f});
         const AABB box({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
         return Holds(AabbOverlap(box, AABB({2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f})) && !AabbOverlap(box, AABB({2.01f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f})) &&
                          TriangleBoxOverlap(touching, box) && !TriangleBoxOverlap(apart, box),
                      "touching refused or a gap accepted");
     }},
};

} // namespace

TEST(CollisionPrimitivesTest, EdgeCases)
{
    // EXPECT rather than ASSERT, so one failing entry does not keep the rest of the table from
    // running.
    for (const EDGE_CASE& c : kEdgeCases)
        EXPECT_TRUE(c.check()) << c.what;
}

TEST(CollisionPrimitivesTest, AFaceIsCutIntoFanTrianglesAndCrossedFromEitherSide)
{
    FACE square;
    // The corners are filled in directly and run anticlockwise seen from +z, which is why the
    // normal checked below, after IntersectSegment has run, is (0, 0, 1).
    square.points = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, {0.0f, 10.0f, 0.0f}};
    float t = 7.0f;
    // Comes from below, along the normal, so a face is not limited to its front as
    // IntersectSegmentPlaneFront is. It goes from z = -2 to z = 2 and crosses at 0.5. The point
    // (8, 8) lies on the diagonal shared by both fan triangles, which must not leave a gap.
    ASSERT_TRUE(square.IntersectSegment({8.0f, 8.0f, -2.0f}, {0.0f, 0.0f, 4.0f}, t));
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(square.normal, qzsPoint3f(0.0f, 0.0f, 1.0f));
    // On the border edge x = 10, which belongs to the face.
    EXPECT_TRUE(PointInFace(square, {10.0f, 5.0f, 0.0f}));
    EXPECT_FALSE(PointInFace(square, {11.0f, 5.0f, 0.0f}));
    EXPECT_FALSE(square.IntersectSegment({12.0f, 8.0f, -2.0f}, {0.0f, 0.0f, 4.0f}, t));

    // The far fan triangle (p0, p2, p3) holds the first contact.
    PHYSIC_HIT record;
    // At (2, 8) y is larger than x, so the contact is on the far side of the diagonal and a sweep
    // that stopped after the first triangle would miss it. The time is (5 - 1) / 8 = 0.5.
    ASSERT_TRUE(SweepSphereFace(square, qzsSphere({2.0f, 8.0f, 5.0f}, 1.0f), {0.0f, 0.0f, -8.0f}, record));
    EXPECT_EQ(record.timeOfImpact, 0.5f);
    EXPECT_EQ(record.point, qzsPoint3f(2.0f, 8.0f, 0.0f));
    // A record already holding an earlier contact is kept.
    PHYSIC_HIT earlier;
    // Earlier than the 0.5 this same sweep found above, so the sweep has nothing better to offer
    // and must leave the record unchanged.
    earlier.timeOfImpact = 0.25f;
    EXPECT_FALSE(SweepSphereFace(square, qzsSphere({2.0f, 8.0f, 5.0f}, 1.0f), {0.0f, 0.0f, -8.0f}, earlier));
    EXPECT_EQ(earlier.timeOfImpact, 0.25f);
    FACE line;
    // Two points make no fan triangle. The sphere sits right on the line, so only the lack of a
    // triangle can explain the refusal.
    line.points = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    EXPECT_FALSE(SweepSphereFace(line, qzsSphere({0.0f, 0.0f, 0.0f}, 1.0f), {0.0f, 0.0f, -1.0f}, record));
    FACE_LIST list;
    list.faces.resize(3, square);
    // Free must give the memory back as well: clear() alone would empty the vector but leave its
    // capacity, which the last check rules out.
    list.Free();
    EXPECT_TRUE(list.faces.empty());
    EXPECT_EQ(list.faces.capacity(), 0u);
}
