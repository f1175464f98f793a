// The path finder's projection on the ground and its door pass: string
// pulling over the route's door faces, the placement of each crossing
// point on its face (with the clearance delta from the face's edges when
// the door optimisation is on), and the push of door points away from the
// edges a route bends round (see path_finding.h).
//
// What always holds: only the route's door copies change; a placement
// that finds no crossing leaves the point where the caller put it (its
// face centre); a door without a face is never placed; projection
// without a physics world sets no height from probes.
#include <cmath>

#include "runtime/navigation/path_finding.h"
#include "runtime/physics/physic.h"

namespace {

qzsPoint3f Unit(const qzsPoint3f& v)
{
    const float length = v.norm();
    return length > 0.0f ? v / length : v;
}

qzsPlane FacePlane(const FACE& face)
{
    qzsPlane plane;
    plane.create(face.points[0], face.points[1], face.points[2]);
    return plane;
}

void ToFloats(const qzsPoint3f& p, float out[3])
{
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

} // namespace

void PATH_FINDING::Project(qzsPoint3f& p)
{
    if (projectToStatic && physic) {
        const qzsPoint3f drop(0.0f, 0.0f, -kProbeDrop);
        const auto probe = [&](const qzsPoint3f& from, float& distance) {
            const float sphere[4] = {from.x, from.y, from.z, kProbeRadius};
            distance = kProbeDrop;
            return physic->SweepSphere(sphere, &drop, &distance, true);
        };
        float d;
        if (probe(p, d)) {
            p.z -= d;
        } else {
            const qzsPoint3f s = p + qzsPoint3f(0.0f, 0.0f, stageMaxLength);
            float d1;
            if (probe(s, d1)) {
                p = s - qzsPoint3f(0.0f, 0.0f, d1);
                float d2;
                if (probe(p, d2))
                    p.z -= d2;
            }
        }
    }
    if (projectToGroundZero)
        p.z = groundZero;
}

bool PATH_FINDING::PlaceDoorPoint(const FACE& face, SEARCH_RECORD& record, const SEARCH_RECORD& previous,
                                  const SEARCH_RECORD& next)
{
    if (face.points.size() < 3)
        return false;
    qzsPoint3f p2 = previous.door->point;
    const qzsPoint3f p3 = next.door->point;
    const qzsPoint3f p1 = record.door->point;
    qzsPoint3f h;
    if (!FacePlane(face).intersectLine(p2, p3, h))
        return false;
    const bool keepClear = doorOptimisation && delta > 0.0f;
    qzsPoint3f candidate;
    if (PointInFace(face, h)) {
        candidate = h;
        if (keepClear) {
            qzsPoint3f v;
            const float e = NearestEdgeLine(face, h, v);
            if (e < delta)
                candidate = h - Unit(v) * (delta - e);
        }
    } else {
        if (doorOptimisation && (p2 - h).norm() < kApproach && !(p2 == h))
            p2 = h + Unit(p2 - h) * kApproach;
        float a0[3], a1[3], b0[3], b2[3], centre[3];
        ToFloats(p1, centre);
        ToFloats(p2, b0);
        ToFloats(p3, b2);
        bool found = false;
        float longest = 0.0f;
        qzsPoint3f i1 = p1, i2 = p1;
        const size_t n = face.points.size();
        for (size_t i = 0; i < n; ++i) {
            ToFloats(face.points[i], a0);
            ToFloats(face.points[(i + 1) % n], a1);
            int coplanar = 0;
            float s0[3], s1[3];
            if (TriTriIntersectSegment(a0, centre, a1, b0, centre, b2, &coplanar, s0, s1) != 1 || coplanar)
                continue;
            found = true;
            const qzsPoint3f e0(s0[0], s0[1], s0[2]), e1(s1[0], s1[1], s1[2]);
            if (e0 == e1)
                continue;
            if ((e1 - e0).norm() > longest) {
                longest = (e1 - e0).norm();
                i1 = e0, i2 = e1;
            }
        }
        if (!found)
            return false;
        const auto way = [&](const qzsPoint3f& i) { return (p2 - i).norm() + (i - p3).norm(); };
        candidate = way(i1) < way(i2) ? i1 : i2;
        if (keepClear) {
            qzsPoint3f v;
            FarthestEdgeLine(face, h, v);
            candidate += Unit(v) * delta;
        }
    }
    if (projection)
        Project(candidate);
    record.door->point = candidate;
    return true;
}

void PATH_FINDING::DoorPass()
{
    const size_t n = route.size();
    // Resets the record's door to its face centre; its face, or none.
    const auto reset = [&](size_t i) {
        const FACE* face = FaceOf(*route[i].door);
        if (face)
            route[i].door->point = route[i].door->faceCentre;
        return face;
    };
    const auto place = [&](size_t i, size_t before, size_t after) {
        const FACE* face = reset(i);
        if (face)
            PlaceDoorPoint(*face, route[i], route[before], route[after]);
    };
    if (n > 2 && !route[0].start) {
        size_t a = 0;
        while (a + 2 < n) {
            const qzsPoint3f from = route[a].door->point;
            // Farthest sight from the anchor over the doors between.
            size_t c = a + 2, last = a + 2;
            bool crossed = false;
            for (; c < n; ++c) {
                bool failed = false;
                last = c;
                crossed = false;
                for (size_t k = a + 1; k < c; ++k) {
                    const FACE* face = FaceOf(*route[k].door);
                    qzsPoint3f h;
                    if (!face || face->points.size() < 3 ||
                        !FacePlane(*face).intersectLine(from, route[c].door->point, h) || !PointInFace(*face, h)) {
                        failed = true;
                        last = k + 1;
                        break;
                    }
                    crossed = true;
                }
                if (failed || route[c].start)
                    break;
            }
            if (c >= n)
                c = n - 1;
            const size_t l = last;
            const size_t nextIndex = route[c].start ? c : std::min(c + 1, n - 1);
            const size_t x = l - 1, y = l;
            if (crossed && !route[y].start) {
                place(y, x, nextIndex);
            }
            const FACE* xFace = reset(x);
            if (xFace) {
                const bool close = doorOptimisation &&
                                   (route[x].door->secondPoint - route[y].door->secondPoint).norm() < doorDistance;
                PlaceDoorPoint(*xFace, route[x], route[a], close ? route[std::min(l + 1, n - 1)] : route[y]);
            }
            if (crossed && a + 1 < l - 1)
                for (size_t k = a + 1; k <= l - 2; ++k)
                    place(k, a, x);
            if (route[y].start)
                break;
            a = l - 1;
            if (route[a].start)
                break;
        }
    }
    ReplaceRouteDoors();
    if (delta > 0.0f) {
        for (SEARCH_RECORD& record : route)
            record.door->secondPoint = record.door->point;
        PushDoorsFromEdges();
    }
}

void PATH_FINDING::ReplaceRouteDoors()
{
    for (size_t i = 1; i + 1 < route.size(); ++i) {
        const FACE* face = FaceOf(*route[i].door);
        if (!face)
            continue;
        route[i].door->point = route[i].door->faceCentre;
        PlaceDoorPoint(*face, route[i], route[i - 1], route[i + 1]);
        if (projection)
            Project(route[i].door->point);
    }
}

void PATH_FINDING::PushDoorsFromEdges()
{
    const size_t n = route.size();
    if (n < 3)
        return;
    // Places a neighbour again between its own neighbours.
    const auto replace = [&](size_t i, size_t before, size_t after) {
        DOOR& door = *route[i].door;
        const FACE* face = FaceOf(door);
        if (!face)
            return;
        door.point = door.faceCentre;
        PlaceDoorPoint(*face, route[i], route[before], route[after]);
        if (projection)
            Project(door.point);
        door.secondPoint = door.point;
    };
    for (size_t i = 1; i + 1 < n; ++i) {
        DOOR& door = *route[i].door;
        const FACE* face = FaceOf(door);
        if (!face || face->points.size() < 3)
            continue;
        const qzsPoint3f& before = route[i - 1].door->secondPoint;
        const qzsPoint3f& after = route[i + 1].door->secondPoint;
        qzsPoint3f h;
        if (!FacePlane(*face).intersectLine(before, after, h))
            continue;
        qzsPoint3f toEdge;
        const float e = NearestEdgeLine(*face, h, toEdge);
        if (PointInFace(*face, h) && e >= delta)
            continue;
        door.point -= BendDirection(door.point, before, after, 0.0f) * delta;
        if (projection)
            Project(door.point);
        if (n > 3) {
            if (i >= 3)
                replace(i - 1, i - 2, i);
            if (i + 3 <= n)
                replace(i + 1, i, i + 2);
        }
    }
}
