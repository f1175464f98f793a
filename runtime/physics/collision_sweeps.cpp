// Swept-sphere tests: a sphere moving by its displacement during the step
// against a plane, a triangle, a convex face and another moving sphere. The
// edge quadratic of the triangle sweep is solved in double precision (its
// coefficients cancel badly in single precision); everything else is single.
#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/physics/float_order.h"
#include "runtime/physics/collision_primitives.h"

namespace {

void SetOverlap(PHYSIC_HIT& record, const qzsPoint3f& normal, const qzsPoint3f& point, float depth)
{
    record.timeOfImpact = 0.0f;
    record.normal = normal;
    record.point = point;
    record.depth = depth;
}

qzsPoint3f Normalised(qzsPoint3f v)
{
    v.normalize();
    return v;
}

// The first time the sphere's centre comes within the radius of a corner.
bool SweepVertex(const qzsPoint3f& corner, const qzsSphere& sphere, const qzsPoint3f& v, float& limit,
                 PHYSIC_HIT& record)
{
    const qzsPoint3f w = sphere.center - corner;
    float t0, t1;
    if (!SolveQuadratic(v * v, 2.0f * (v * w), w * w - sphere.radius * sphere.radius, t0, t1) || !(t0 < limit) ||
        t1 < 0.0f)
        return false;
    limit = t0;
    record.timeOfImpact = t0;
    record.point = corner;
    return true;
}

// The first time the centre comes within the radius of the edge a -> b,
// touching it between its ends.
bool SweepEdge(const qzsPoint3f& a, const qzsPoint3f& b, const qzsSphere& sphere, const qzsPoint3f& v, float& limit,
               PHYSIC_HIT& record)
{
    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, ez = double(b.z) - a.z;
    const double wx = double(sphere.center.x) - a.x, wy = double(sphere.center.y) - a.y,
                 wz = double(sphere.center.z) - a.z;
    const double vx = v.x, vy = v.y, vz = v.z, r = sphere.radius;
    const double ee = ex * ex + ey * ey + ez * ez, vv = vx * vx + vy * vy + vz * vz, ww = wx * wx + wy * wy + wz * wz;
    const double ev = ex * vx + ey * vy + ez * vz, ew = ex * wx + ey * wy + ez * wz, vw = vx * wx + vy * wy + vz * wz;
    double t0, t1;
    if (!SolveQuadratic(ee * vv - ev * ev, 2.0 * (ee * vw - ev * ew), ee * ww - ew * ew - ee * r * r, t0, t1) ||
        !(t0 < limit) || t1 < 0.0)
        return false;
    // Where along the edge the contact lies. A sphere already within the
    // edge line's reach (t0 < 0) touches the edge now only where it stands
    // now: the point of the past entry into the line's reach may lie on the
    // edge while the sphere is far beyond its end.
    const double f = std::max(t0, 0.0) * ev + ew;
    if (f < 0.0 || f > ee)
        return false;
    limit = float(t0);
    record.timeOfImpact = float(t0);
    const double along = f / ee;
    record.point = qzsPoint3f(a.x + along * ex, a.y + along * ey, a.z + along * ez);
    return true;
}

} // namespace

bool SphereTriangleOverlap(const COLLISION_TRIANGLE& triangle, const qzsSphere& sphere, PHYSIC_HIT& record)
{
    const qzsPoint3f& n = triangle.normal;
    const qzsPoint3f& c = sphere.center;
    const float r = sphere.radius;
    const float height = n * (c - triangle.corners[0]);
    const float dist = std::fabs(height);
    if (dist > r)
        return false;
    // The centre's foot on the plane, from whichever side the centre lies.
    const qzsPoint3f foot = c - n * height;
    if (PointInTriangle(triangle, foot)) {
        SetOverlap(record, n, foot, r - dist);
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        const qzsPoint3f& corner = triangle.corners[k];
        const qzsPoint3f& edge = triangle.edges[k];
        const qzsPoint3f w = c - corner;
        const float s = w * edge;
        if (s > 0.0f) {
            const float lengthSquared = edge * edge;
            if (s > lengthSquared)
                continue;
            const qzsPoint3f closest = corner + edge * (s / lengthSquared);
            const float distance = c.distance(closest);
            if (distance <= r) {
                SetOverlap(record, Normalised(c - closest), closest, r - distance);
                return true;
            }
        } else {
            const float distance = w.norm();
            if (distance <= r) {
                SetOverlap(record, Normalised(w), corner, r - distance);
                return true;
            }
        }
    }
    return false;
}

bool SweepSpherePlane(const qzsPoint3f& normal, float d, const qzsSphere& sphere, const qzsPoint3f& displacement,
                      float& distance, float& t0, float& t1)
{
    distance = normal * sphere.center + d;
    const float nv = normal * displacement;
    const float r = sphere.radius;
    if (nv == 0.0f) {
        if (std::fabs(distance) > r)
            return false;
        t0 = 0.0f, t1 = 1.0f;
        return true;
    }
    float enter = (r - distance) / nv, leave = (-r - distance) / nv;
    if (enter > leave)
        std::swap(enter, leave);
    if (enter > 1.0f || leave < 0.0f)
        return false;
    t0 = Larger(enter, 0.0f), t1 = Smaller(leave, 1.0f);
    return true;
}

bool SweepSphereTriangle(const COLLISION_TRIANGLE& triangle, const qzsSphere& sphere, const qzsPoint3f& displacement,
                         PHYSIC_HIT& record)
{
    if (SphereTriangleOverlap(triangle, sphere, record))
        return true;
    const qzsPoint3f& v = displacement;
    const qzsPoint3f& n = triangle.normal;
    if (v * v == 0.0f || n * v >= 0.0f)
        return false;
    const float d = -(n * triangle.corners[0]);
    float distance, t0, t1;
    if (!SweepSpherePlane(n, d, sphere, v, distance, t0, t1))
        return false;
    const qzsPoint3f centre = sphere.center + v * t0;
    const qzsPoint3f onPlane = centre - n * (n * centre + d);
    if (PointInTriangle(triangle, onPlane)) {
        record.timeOfImpact = t0;
        record.normal = n;
        record.point = onPlane;
        return true;
    }
    float limit = t1;
    bool found = false;
    for (int k = 0; k < 3; ++k) {
        const qzsPoint3f& a = triangle.corners[k];
        const qzsPoint3f& b = triangle.corners[(k + 1) % 3];
        found |= SweepVertex(a, sphere, v, limit, record);
        found |= SweepEdge(a, b, sphere, v, limit, record);
    }
    if (!found)
        return false;
    if (record.timeOfImpact < 0.0f)
        record.timeOfImpact = 0.0f;
    record.normal = Normalised(sphere.center + v * record.timeOfImpact - record.point);
    return true;
}

bool SweepSphereFace(const FACE& face, const qzsSphere& sphere, const qzsPoint3f& displacement, PHYSIC_HIT& record)
{
    if (face.points.size() < 3)
        return false;
    bool replaced = false;
    for (size_t i = 1; i + 1 < face.points.size(); ++i) {
        COLLISION_TRIANGLE triangle;
        triangle.Set(face.points[0], face.points[i], face.points[i + 1]);
        PHYSIC_HIT candidate;
        if (SweepSphereTriangle(triangle, sphere, displacement, candidate) && ReplacesContact(candidate, record)) {
            record = candidate;
            replaced = true;
        }
    }
    return replaced;
}

bool SweepSphereSphere(const qzsSphere& a, const qzsPoint3f& displacementA, const qzsSphere& b,
                       const qzsPoint3f& displacementB, PHYSIC_HIT& record)
{
    qzsPoint3f d = b.center - a.center;
    const float reach = a.radius + b.radius;
    const float c0 = d * d - reach * reach;
    // Spheres that touch exactly (c0 = 0) overlap by nothing: they are
    // met at time 0 below when they approach, never passed through.
    if (c0 < 0.0f || (c0 == 0.0f && record.depth > 0.0f)) {
        if (-c0 <= record.depth * record.depth)
            return false;
        record.startedInContact = 1;
        record.depth = std::sqrt(-c0) * 0.5f;
        if (d.norm() > 0.0f)
            d.normalize();
        record.normal = -d;
        record.timeOfImpact = 0.0f;
        record.point = a.center - record.normal * a.radius;
        return true;
    }
    const qzsPoint3f u = displacementB - displacementA;
    const float bu = d * u;
    if (bu >= 0.0f)
        return false;
    const float uu = u * u;
    if (uu == 0.0f)
        return false;
    const float disc = bu * bu / uu - c0;
    if (disc < 0.0f)
        return false;
    // Spheres apart and approaching meet at a time >= 0: a negative root
    // is rounding of spheres that touch now, met at time 0 (a pair carried
    // to touch exactly must be stopped there, not passed through).
    float t = -bu / uu - std::sqrt(disc / uu);
    if (t < 0.0f)
        t = 0.0f;
    if (!(t < record.timeOfImpact) || !(t < 1.0f))
        return false;
    if (t == 0.0f) {
        record.startedInContact = 1;
        record.depth = 0.0f;
    }
    record.timeOfImpact = t;
    const qzsPoint3f centreA = a.center + displacementA * t, centreB = b.center + displacementB * t;
    record.normal = Normalised(centreA - centreB);
    record.point = centreA - record.normal * a.radius;
    return true;
}
