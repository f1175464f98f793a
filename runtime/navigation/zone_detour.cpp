// The path finder's helpers on one zone: pushing a sphere out of the
// volume, and the points of a way round the volume's prism between two
// points on one side of a cutting plane.
//
// What always holds: both read the zone only (its points, normal, depth
// and planes); the detour starts with its start point and ends with its
// end point, every point between lying strictly in front of the cutting
// plane.
#include <cmath>

#include "runtime/navigation/level_items.h"

namespace {

// A segment parallel to a plane within this crosses it nowhere.
constexpr float kParallel = 1e-4f;
// A detour point keeps this far beyond the sphere's radius from the
// volume's centre, and two detour points closer than it are one.
constexpr float kDetourMargin = 10.0f;

qzsPoint3f ProjectOnto(const qzsPlane& plane, const qzsPoint3f& p) { return p - plane.normal * plane.distance(p); }

qzsPoint3f Unit(const qzsPoint3f& v)
{
    const float length = v.norm();
    return length > 0.0f ? v / length : v;
}

// The cosine of the angle between the unit heading and v (-1 for none).
float CosineTo(const qzsPoint3f& heading, const qzsPoint3f& v)
{
    const float length = v.norm();
    return length > 0.0f ? (heading * v) / length : -1.0f;
}

} // namespace

void ZONE::PushOutside(const qzsSphere& sphere, const qzsPlane& plane, qzsPoint3f& out) const
{
    out = sphere.center;
    qzsPoint3f centre;
    if (!GetVolumeCentre(centre))
        return;
    const qzsPoint3f m = ProjectOnto(plane, centre);
    const qzsPoint3f u = sphere.center - m;
    int32_t nearest = -1;
    float nearestS = 0.0f;
    // The polygon's own plane is not a way out.
    for (int32_t i = 1; i < planes.size(); ++i) {
        const float along = planes[i].normal * u;
        if (std::fabs(along) < kParallel)
            continue;
        const float s = -planes[i].distance(m) / along;
        if (s >= 0.0f && (nearest < 0 || s < nearestS))
            nearest = i, nearestS = s;
    }
    if (nearest < 0)
        return;
    const qzsPlane& wall = planes[nearest];
    const qzsPoint3f h = m + u * nearestS;
    const qzsPoint3f push = wall.normal * (sphere.radius + 1.0f);
    out = wall.distance(m) <= 0.0f ? h + push : h - push;
}

void ZONE::AddDetourCandidate(const qzsPlane& cut, const qzsPlane& across, const qzsPoint3f& m, float radius,
                              qzsPoint3f from, qzsPoint3f to, std::vector<qzsPoint3f>& candidates)
{
    // The edge against the cutting plane, with the radius as slack: the
    // part behind it is cut off.
    const float d0 = cut.distance(from), d1 = cut.distance(to);
    if (d0 < -radius && d1 < -radius)
        return;
    if ((d0 < 0.0f) != (d1 < 0.0f)) {
        const qzsPoint3f crossing = from + (to - from) * (d0 / (d0 - d1));
        (d0 < 0.0f ? from : to) = crossing;
    }
    // The edge's point nearest the plane across: where it crosses, else
    // the nearer end.
    const float g0 = across.distance(from), g1 = across.distance(to);
    qzsPoint3f nearest;
    float distance;
    if ((g0 <= 0.0f && g1 >= 0.0f) || (g0 >= 0.0f && g1 <= 0.0f)) {
        nearest = g0 == g1 ? from : from + (to - from) * (g0 / (g0 - g1));
        distance = 0.0f;
    } else if (std::fabs(g0) <= std::fabs(g1)) {
        nearest = from, distance = std::fabs(g0);
    } else {
        nearest = to, distance = std::fabs(g1);
    }
    if (distance > radius)
        return;
    const qzsPoint3f onPlane = ProjectOnto(across, nearest);
    const qzsPoint3f pushed = onPlane + Unit(onPlane - m) * (radius + kDetourMargin);
    if (cut.distance(pushed) > 0.0f)
        candidates.push_back(pushed);
}

void ZONE::BuildDetour(const qzsPlane& cut, const qzsPoint3f& start, const qzsPoint3f& end, float radius,
                       std::vector<qzsPoint3f>& out) const
{
    qzsPlane across;
    across.create(start, end, end + cut.normal);
    const qzsPoint3f off = normal * depth;
    std::vector<qzsPoint3f> candidates;
    qzsPoint3f m;
    if (GetVolumeCentre(m)) {
        m = ProjectOnto(across, m);
        // Every edge of the prism: the polygon's, the upright and the far
        // one of each point, the last point's closing onto the first.
        const int32_t n = points.size();
        for (int32_t k = 0; k < n; ++k) {
            const int32_t j = (k + 1) % n;
            AddDetourCandidate(cut, across, m, radius, points[k], points[j], candidates);
            AddDetourCandidate(cut, across, m, radius, points[k], points[k] + off, candidates);
            AddDetourCandidate(cut, across, m, radius, points[k] + off, points[j] + off, candidates);
        }
    }
    out.push_back(start);
    if (candidates.size() == 1) {
        out.push_back(candidates.front());
    } else if (candidates.size() >= 2) {
        // From the start, each step turns to the candidate most ahead of
        // the heading, as long as one is more ahead than the end is.
        candidates.insert(candidates.begin(), end);
        qzsPoint3f heading = Unit(start - end);
        qzsPoint3f at = start;
        while (candidates.size() > 1) {
            const float reference = CosineTo(heading, candidates[0] - at);
            size_t chosen = 0;
            float best = reference;
            for (size_t i = 1; i < candidates.size();) {
                if ((candidates[i] - at).norm() < kDetourMargin) {
                    candidates.erase(candidates.begin() + long(i));
                    continue;
                }
                const float cosine = CosineTo(heading, candidates[i] - at);
                if (cosine > best)
                    best = cosine, chosen = i;
                ++i;
            }
            if (chosen == 0)
                break;
            heading = Unit(candidates[chosen] - at);
            at = candidates[chosen];
            out.push_back(at);
            candidates.erase(candidates.begin() + long(chosen));
        }
    }
    out.push_back(end);
}
