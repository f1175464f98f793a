// Collision primitives shared by the physics world, the terrain, the zones,
// the path finder, the characters and picking: the collision triangle, convex
// faces and lists of them, segment tests against planes, spheres, boxes,
// triangles and faces, swept-sphere tests against planes, triangles, faces and
// spheres, moving-box tests, the triangle/box overlap, an orthonormal basis
// from a direction and the triangle/triangle intersection segment.
//
// A segment is an origin and a direction; its points are origin + t x
// direction with t in [0, 1]. A plane is a unit normal n and d: p lies on it
// when n . p + d = 0, in front of it when n . p + d > 0. Swept tests move a
// sphere by a displacement during the step; their times are fractions of it.
//
// What always holds: the functions keep no state; arithmetic is single
// precision except the edge quadratic of SweepSphereTriangle; a segment or
// containment test that answers false leaves its outputs as they were
// (except IntersectSegmentPlane's t = -1 for a parallel segment). A sweep
// that finds a contact writes it into the record it was handed; the rule by
// which a candidate record replaces a caller's is ReplacesContact.
#pragma once

#include <vector>

#include "engine/Halvek.h"
#include "runtime/physics/aabb.h"
#include "runtime/physics/physic.h"

// The roots of a t^2 + b t + c = 0, t0 <= t1; false when there is none.
bool SolveQuadratic(float a, float b, float c, float& t0, float& t1);
bool SolveQuadratic(double a, double b, double c, double& t0, double& t1);

// A triangle of a collision test: its corners, its edges p1 - p0, p2 - p1,
// p0 - p2 and its unit normal (p1 - p0) x (p2 - p0), which faces the side
// from which the corners run counter-clockwise; a triangle of zero area
// keeps the zero normal.
class COLLISION_TRIANGLE {
public:
    void Set(const qzsPoint3f& p0, const qzsPoint3f& p1, const qzsPoint3f& p2);

    qzsPoint3f corners[3];
    qzsPoint3f edges[3];
    qzsPoint3f normal;
};

// A convex planar polygon. Producers may leave the normal unset;
// IntersectSegment writes it.
class FACE {
public:
    // The segment against the plane through the first three points (whose
    // unit normal it stores), then the crossing point against the polygon;
    // false with fewer than three points.
    bool IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& direction, float& t);

    std::vector<qzsPoint3f> points;
    qzsPoint3f normal{0.0f, 0.0f, 0.0f};
};

// A list of faces, as a zone builds them for the sweeps.
class FACE_LIST {
public:
    // Frees every face's points, then the list itself.
    void Free();

    std::vector<FACE> faces;
};

// Whether a candidate contact replaces a record under the rule of grids,
// sphere trees and faces: at time 0 only a deeper overlap wins, at any other
// time an earlier contact.
inline bool ReplacesContact(const PHYSIC_HIT& candidate, const PHYSIC_HIT& record)
{
    return (candidate.timeOfImpact == 0.0f && record.depth < candidate.depth) ||
           candidate.timeOfImpact < record.timeOfImpact;
}

// --- Segment tests ---

// Both times at which the line through the segment crosses the sphere's
// surface (t0 <= t1, no range test); false when it misses the sphere.
bool IntersectSegmentSphere(const qzsSphere& sphere, const qzsPoint3f& origin, const qzsPoint3f& direction,
                            float& t0, float& t1);
// Seen from the front only: false when |n . direction| < 1e-4 or when the
// origin lies behind the plane; true when the crossing t is in [0, 1].
bool IntersectSegmentPlaneFront(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane,
                                float& t);
// From either side; a parallel segment gives t = -1 and false.
bool IntersectSegmentPlane(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane, float& t);
// As IntersectSegmentPlane, also giving side = n . direction (written first):
// negative when the segment enters the plane's front.
bool IntersectSegmentPlaneSide(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane,
                               float& t, float& side);
// The time at which the segment enters the box: 0 when the origin is inside.
bool IntersectSegmentAabb(const AABB& box, const qzsPoint3f& origin, const qzsPoint3f& segment, float& t);

// --- Containment and overlap ---

// Whether a point of the triangle's plane lies inside it or on an edge, in
// the coordinate plane that drops the normal's largest axis; either winding.
bool PointInTriangle(const COLLISION_TRIANGLE& triangle, const qzsPoint3f& point);
// The same for a convex face, projected by its normal.
bool PointInFace(const FACE& face, const qzsPoint3f& point);
// Touching boxes overlap.
bool AabbOverlap(const AABB& a, const AABB& b);
// The separating-axis test over 13 axes; touching overlaps.
bool TriangleBoxOverlap(const COLLISION_TRIANGLE& triangle, const AABB& box);
// The sphere at rest against the triangle: on an overlap the record gets
// time 0, the normal, the point and the depth.
bool SphereTriangleOverlap(const COLLISION_TRIANGLE& triangle, const qzsSphere& sphere, PHYSIC_HIT& record);

// --- Boxes ---

AABB AabbFromCorners(const qzsPoint3f& min, const qzsPoint3f& max);
AABB AabbEnclosingSpheres(const qzsPoint3f& centre0, float radius0, const qzsPoint3f& centre1, float radius1);
AABB AabbOfTriangle(const COLLISION_TRIANGLE& triangle);
// The box a sphere sweeps moving by v, as corners, widened on each axis by
// 1e-4 of its size there so that rounding never lets it part from a
// triangle the sweep touches.
void SweptSphereBounds(const qzsSphere& sphere, const qzsPoint3f& v, qzsPoint3f& low, qzsPoint3f& high);
// Whether the boxes given by corners lie apart (touching boxes meet).
inline bool BoundsApart(const qzsPoint3f& lowA, const qzsPoint3f& highA, const qzsPoint3f& lowB,
                        const qzsPoint3f& highB)
{
    return highA.x < lowB.x || lowA.x > highB.x || highA.y < lowB.y || lowA.y > highB.y || highA.z < lowB.z ||
           lowA.z > highB.z;
}

// --- Bases ---

// The unit direction and two unit axes u, w = d x u perpendicular to it;
// false for a zero direction.
bool BuildBasis(const qzsPoint3f& direction, qzsPoint3f& unit, qzsPoint3f& u, qzsPoint3f& w);

// --- Swept tests ---

// The times t0 <= t1, clamped to [0, 1], during which the moving sphere
// touches the plane; distance is the centre's signed distance at the start.
bool SweepSpherePlane(const qzsPoint3f& normal, float d, const qzsSphere& sphere, const qzsPoint3f& displacement,
                      float& distance, float& t0, float& t1);
// The first contact of the moving sphere with the triangle's front (or an
// overlap now, on either side).
bool SweepSphereTriangle(const COLLISION_TRIANGLE& triangle, const qzsSphere& sphere, const qzsPoint3f& displacement,
                         PHYSIC_HIT& record);
// The face's fan triangles, each with its own record; the earliest (or at
// time 0 the deepest) contact replaces the caller's record.
bool SweepSphereFace(const FACE& face, const qzsSphere& sphere, const qzsPoint3f& displacement, PHYSIC_HIT& record);
// Two moving spheres; the normal points from B towards A.
bool SweepSphereSphere(const qzsSphere& a, const qzsPoint3f& displacementA, const qzsSphere& b,
                       const qzsPoint3f& displacementB, PHYSIC_HIT& record);

// Box B moving by a velocity, handed as its per-component inverse, against
// box A at rest: the time t in [0, 1] at which they meet (0 when they
// overlap now). A cube is a centre and one half size.
bool SweepBoxBox(const AABB& a, const AABB& b, const qzsPoint3f& inverseVelocity, float& t);
bool SweepBoxCube(const AABB& a, const qzsPoint3f& centreB, float halfB, const qzsPoint3f& inverseVelocity, float& t);
bool SweepCubeCube(const qzsPoint3f& centreA, float halfA, const qzsPoint3f& centreB, float halfB,
                   const qzsPoint3f& inverseVelocity, float& t);

// --- Triangle against triangle ---

// The interval-overlap test of two triangles with their intersection
// segment (out1, out2): 0 when they do not meet; triangles in one plane set
// *coplanar (the caller starts it at 0) and give the 2D test's answer
// without a segment.
int TriTriIntersectSegment(const float V0[3], const float V1[3], const float V2[3], const float U0[3],
                           const float U1[3], const float U2[3], int* coplanar, float out1[3], float out2[3]);
