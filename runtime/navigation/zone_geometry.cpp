// A zone's geometry: its polygon extruded by its depth along the polygon's
// normal, the planes that bound that volume (normals pointing inwards), the
// containment and segment tests, the faces the physics world sweeps bodies
// against, and the point edits that keep the polygon convex and flat.
//
// What always holds: `planes` is empty below three points, else holds the
// polygon's plane, the far end's plane and one side wall per edge, rebuilt
// after every change of points or depth; `faceCache` follows only while
// `dirty` is clear; every move or point edit sets `dirty` and
// `displayDirty`.
#include <cmath>

#include "runtime/navigation/level_items.h"
#include "runtime/physics/collision_primitives.h"

namespace {

// How far outside a bounding plane a point may lie and still be inside.
constexpr float kInsideSlack = 0.01f;
// Points closer than this to the previous one are refused.
constexpr float kMinPointSpacing = 0.1f;
// Three points whose directions agree this closely are in line.
constexpr float kInLineCosine = 0.999f;
// How far off the polygon's plane a new point may lie.
constexpr float kPlaneTolerance = 0.001f;
// The side test of a new point's place keeps this margin to the edges.
constexpr float kEdgeMargin = 1.0f;

qzsPlane PlaneThrough(const qzsPoint3f& p0, const qzsPoint3f& p1, const qzsPoint3f& p2)
{
    qzsPlane plane;
    plane.create(p0, p1, p2);
    return plane;
}

} // namespace

bool ZONE::GetCentre(qzsPoint3f& out) const
{
    if (points.size() == 0)
        return false;
    qzsPoint3f sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < points.size(); ++i)
        sum += points[i];
    out = sum / float(points.size());
    return true;
}

bool ZONE::GetVolumeCentre(qzsPoint3f& out) const
{
    if (!GetCentre(out))
        return false;
    out += normal * depth * 0.5f;
    return true;
}

bool ZONE::GetPlane(qzsPlane& out) const
{
    if (points.size() < 3)
        return false;
    out = PlaneThrough(points[0], points[1], points[2]);
    return true;
}

void ZONE::Rebuild()
{
    planes.clear();
    const int32_t n = points.size();
    if (n < 3)
        return;
    const qzsPlane base = PlaneThrough(points[0], points[1], points[2]);
    normal = base.normal;
    const qzsPoint3f off = normal * depth;
    planes.add(base);
    planes.add(PlaneThrough(points[2] + off, points[1] + off, points[0] + off));
    for (int32_t k = 0; k < n; ++k) {
        const int32_t j = (k + 1) % n;
        planes.add(PlaneThrough(points[j], points[k], points[j] + off));
    }
    UpdateDisplayBounds();
}

void ZONE::Flatten()
{
    if (points.size() >= 3) {
        const qzsPlane flat = PlaneThrough(points[0], points[1], points[2]);
        for (int32_t i = 0; i < points.size(); ++i) {
            const float e = -flat.distance(points[i]);
            if (e != 0.0f)
                points[i] += flat.normal * e;
        }
    }
    Rebuild();
    dirty = 1;
    displayDirty = 1;
}

bool ZONE::IsSphereInside(const qzsPoint3f& centre, float radius) const
{
    if (points.size() < 3)
        return false;
    for (int32_t i = 0; i < planes.size(); ++i)
        if (planes[i].distance(centre) + radius <= -kInsideSlack)
            return false;
    return true;
}

bool ZONE::IsInside(const qzsPoint3f& point) const { return IsSphereInside(point, 0.0f); }

bool ZONE::ClipSegment(const qzsPoint3f& origin, const qzsPoint3f& delta, float& t) const
{
    float enter = 0.0f, exit = 1.0f;
    bool entered = false, exited = false;
    for (int32_t i = 0; i < planes.size(); ++i) {
        float s, side;
        if (!IntersectSegmentPlaneSide(origin, delta, planes[i], s, side))
            continue;
        if (side >= 0.0f) {
            if (s > enter)
                enter = s, entered = true;
        } else if (s < exit) {
            exit = s, exited = true;
        }
    }
    if (IsInside(origin + delta)) {
        t = enter;
        return true;
    }
    if (!entered || !exited)
        return false;
    t = enter;
    return IsInside(origin + delta * ((enter + exit) * 0.5f));
}

bool ZONE::IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& delta, float& t) const
{
    if (IsInside(origin)) {
        t = 0.0f;
        return true;
    }
    return ClipSegment(origin, delta, t);
}

bool ZONE::SweepSphere(const qzsSphere& sphere, const qzsPoint3f& delta, float& tEnter, float& tExit) const
{
    if (IsSphereInside(sphere.center, sphere.radius)) {
        tEnter = tExit = 0.0f;
        return true;
    }
    float enter = 0.0f, exit = 1.0f;
    bool entered = false, exited = false;
    for (int32_t i = 0; i < planes.size(); ++i) {
        float distance, s0, s1;
        if (!SweepSpherePlane(planes[i].normal, planes[i].d, sphere, delta, distance, s0, s1))
            continue;
        if (planes[i].normal * delta >= 0.0f) {
            if (s0 > enter)
                enter = s0, entered = true;
        } else if (s1 < exit) {
            exit = s1, exited = true;
        }
    }
    if (IsSphereInside(sphere.center + delta, sphere.radius)) {
        tEnter = tExit = enter;
        return true;
    }
    if (!entered || !exited)
        return false;
    tEnter = enter, tExit = exit;
    return IsSphereInside(sphere.center + delta * ((enter + exit) * 0.5f), sphere.radius);
}

int32_t ZONE::FindInsertIndex(const qzsPoint3f& q) const
{
    const int32_t n = points.size();
    if (n == 0)
        return 0;
    if (n == 1)
        return (q - points[0]).norm() < kMinPointSpacing ? -1 : 1;
    if (n == 2) {
        const qzsPoint3f a = points[0] - points[1], b = points[1] - q;
        if (b.norm() < kMinPointSpacing)
            return -1;
        const float lengths = a.norm() * b.norm();
        if (lengths > 0.0f && std::fabs((a * b) / lengths) > kInLineCosine)
            return -1;
        return 2;
    }
    const qzsPlane base = PlaneThrough(points[0], points[1], points[2]);
    if (std::fabs(base.distance(q)) > kPlaneTolerance)
        return -1;
    const qzsPoint3f up = base.normal;
    const auto at = [&](int32_t i) { return points[((i % n) + n) % n]; };
    for (int32_t k = 0; k < n; ++k) {
        const float dA = PlaneThrough(at(k + 1), at(k), at(k) + up).distance(q);
        const float dB = PlaneThrough(at(k), at(k - 1), at(k) + up).distance(q);
        const float dC = PlaneThrough(at(k - 1), at(k - 2), at(k - 1) + up).distance(q);
        if ((dB >= -kEdgeMargin && dA < -kEdgeMargin && dC < -kEdgeMargin) ||
            (dB < -kEdgeMargin && dA > kEdgeMargin && dC > kEdgeMargin))
            return k == 0 ? n : k;
    }
    return -1;
}

bool ZONE::AddPoint(const qzsPoint3f& q)
{
    const int32_t at = FindInsertIndex(q);
    if (at < 0)
        return false;
    if (at == points.size()) {
        if (points.add(q) < 0)
            return false;
    } else if (points.insert(at, &q, 1) < 0) {
        return false;
    }
    if (points.size() >= 3)
        Rebuild();
    displayDirty = 1;
    dirty = 1;
    return true;
}

bool ZONE::RemovePoint(const qzsPoint3f& q)
{
    for (int32_t i = 0; i < points.size(); ++i)
        if (points[i].x == q.x && points[i].y == q.y && points[i].z == q.z) {
            points.removeAt(i);
            dirty = 1;
            Rebuild();
            displayDirty = 1;
            return true;
        }
    return false;
}

void ZONE::ClearPoints()
{
    points.clear();
    dirty = 1;
    displayDirty = 1;
    Rebuild();
}

void ZONE::RotatePoints(const qzsPoint3f& pivot, float yaw, float pitch)
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i] = RotateAbout(points[i], pivot, yaw, pitch);
    Flatten();
}

void ZONE::TranslatePoints(const qzsPoint3f& v)
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i] += v;
    Flatten();
}

void ZONE::SetDepth(float value)
{
    depth = value >= kMinDepth ? value : kMinDepth;
    displayDirty = 1;
    dirty = 1;
    Rebuild();
}

void ZONE::SetCollideAllFaces(bool allFaces, bool flip)
{
    // The cached faces are wound by the flag they were built with.
    if (uint8_t(flip ? 1 : 0) != flipFaces)
        dirty = 1;
    collideAllFaces = allFaces ? 1 : 0;
    flipFaces = flip ? 1 : 0;
}

FACE ZONE::PolygonFace() const
{
    FACE face;
    face.points.assign(points.begin(), points.end());
    face.normal = normal;
    return face;
}

void ZONE::BuildFaces(FACE_LIST& out)
{
    if (!dirty) {
        out.faces = faceCache.faces;
        return;
    }
    const int32_t n = points.size();
    if (n < 3)
        return;
    const qzsPoint3f off = normal * depth;
    FACE near, far;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t from = flipFaces ? i : n - 1 - i;
        near.points.push_back(points[from]);
        far.points.push_back(points[n - 1 - from] + off);
    }
    out.faces.push_back(near);
    out.faces.push_back(far);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t j = (k + 1) % n;
        FACE side;
        if (flipFaces)
            side.points = {points[k], points[k] + off, points[j] + off, points[j]};
        else
            side.points = {points[k], points[j], points[j] + off, points[k] + off};
        out.faces.push_back(side);
    }
    faceCache.faces = out.faces;
    dirty = 0;
}
