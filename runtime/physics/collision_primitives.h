// Collision primitives shared by the physics world, the zones, the path
// finder, the characters and picking: for now the quadratic solver, the
// segment tests against a sphere and a plane, and the collision triangle
// with its point test, which picking and ray casts need. A segment
// is an origin and a direction; its points are origin + t x direction with
// t in [0, 1]. All arithmetic is single precision.
//
// What always holds: the functions keep no state; a test that answers false
// leaves its outputs as they were.
#pragma once

#include "engine/Halvek.h"

// The roots of a t^2 + b t + c = 0, t0 <= t1; false when there is none.
bool SolveQuadratic(float a, float b, float c, float& t0, float& t1);
// Both times at which the line through the segment crosses the sphere's
// surface (t0 <= t1, no range test); false when it misses the sphere.
bool IntersectSegmentSphere(const qzsSphere& sphere, const qzsPoint3f& origin, const qzsPoint3f& direction,
                            float& t0, float& t1);

// A triangle of a collision test: its corners, its edges p1 - p0, p2 - p1,
// p0 - p2 and its unit normal (p1 - p0) x (p2 - p0), which faces the side
// from which the corners run counter-clockwise.
class COLLISION_TRIANGLE {
public:
    void Set(const qzsPoint3f& p0, const qzsPoint3f& p1, const qzsPoint3f& p2);

    qzsPoint3f corners[3];
    qzsPoint3f edges[3];
    qzsPoint3f normal;
};

// The segment against the plane, seen from its front: t in [0, 1] with
// origin + t x direction on the plane, accepted only when the origin is on
// or in front of it; false when |normal . direction| < 1e-4.
bool IntersectSegmentPlaneFront(const qzsPoint3f& origin, const qzsPoint3f& direction, const qzsPlane& plane,
                                float& t);
// Whether a point of the triangle's plane lies inside it or on an edge.
bool PointInTriangle(const COLLISION_TRIANGLE& triangle, const qzsPoint3f& point);
