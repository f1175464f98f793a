// The path finder's output: both ends of a route pushed clear of the open
// child zones of their zones, and the stretch inside each zone bent round
// the open child zones in its way, written start first (see
// path_finding.h).
//
// What always holds: an end still touching a child zone after ten passes
// gives no points; a stretch whose avoidance fails ends the output with the
// points written before it; the nesting of detours round further child
// zones never goes deeper than the zone has child zones.
#include "runtime/navigation/path_finding.h"

namespace {

// A detour point that runs into a further child zone is pulled back to
// this fraction of the way to it.
constexpr float kPullBack = 0.9f;

qzsPlane PlaneThrough(const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c)
{
    qzsPlane plane;
    plane.create(a, b, c);
    return plane;
}

const qzsPoint3f kUp(0.0f, 0.0f, 1.0f);

// The plane of the stretch from `from` to `to` that holds the horizontal
// direction across it.
qzsPlane StretchPlane(const qzsPoint3f& from, const qzsPoint3f& to)
{
    // The upright plane holds the stretch and the vertical, so its normal is horizontal and square
    // to the stretch. For a stretch along x that normal lies along y, and the plane returned is
    // the flat xy plane.
    const qzsPlane upright = PlaneThrough(from, to, from + kUp);
    return PlaneThrough(from, to, from + upright.normal);
}

qzsSphere Sphere(const qzsPoint3f& centre, float radius)
{
    qzsSphere sphere;
    sphere.center = centre;
    sphere.radius = radius;
    return sphere;
}

} // namespace

// Moves p in place, and p may have moved even when the answer is false. One pass over the open
// child zones without a push is what counts as clear, because leaving one child can carry the
// point into another already checked.
bool PATH_FINDING::ResolveChildCollision(ZONE* zone, const qzsPlane& plane, qzsPoint3f& p)
{
    if (!zone || zone->childZones.size() == 0)
        return true;
    for (int32_t pass = 0; pass < kResolvePasses; ++pass) {
        bool moved = false;
        for (int32_t i = 0; i < zone->childZones.size(); ++i) {
            ZONE* child = zone->childZones[i];
            if (child->open != 1 || !child->IsSphereInside(p, delta))
                continue;
            moved = true;
            const qzsPoint3f o = p;
            child->PushOutside(Sphere(o, delta), plane, p);
            qzsPoint3f m;
            // A push that leaves p inside the parent zone is accepted. Only one that drives it out
            // of the zone is replaced by a try on the opposite side of the child.
            if (zone->IsInside(p) || !child->GetVolumeCentre(m))
                continue;
            // Drops the child's centre onto the plane by taking off its signed distance along the
            // normal, so the mirrored point below stays in the plane if o was in it.
            m = m - plane.normal * (plane.normal * m + plane.d);
            // Mirrors the old position through the centre: with o at 1 and m at 3 on an axis, p
            // becomes 5. The second push then starts from the far side.
            p = m * 2.0f - o;
            child->PushOutside(Sphere(p, delta), plane, p);
        }
        if (!moved)
            return true;
    }
    return false;
}

// Walks the detour leg by leg and returns the first open child zone, other than the one being
// avoided, that a leg runs into. It may shorten that leg in place, so the caller must take its
// points from the detour after this call. Legs that already start inside a child (tIn of 0) are
// passed over.
ZONE* PATH_FINDING::FindNextObstacle(ZONE* zone, ZONE* child, std::vector<qzsPoint3f>& detour) const
{
    for (size_t j = 0; j + 1 < detour.size(); ++j) {
        for (int32_t i = 0; i < zone->childZones.size(); ++i) {
            ZONE* other = zone->childZones[i];
            if (other == child || other->open != 1)
                continue;
            const qzsPoint3f along = detour[j + 1] - detour[j];
            float tIn, tOut;
            if (!other->SweepSphere(Sphere(detour[j], delta), along, tIn, tOut) || tIn == 0.0f)
                continue;
            // Only a leg end that lies within the other child is moved, to just before the
            // contact: with tIn at 0.5 it ends up at 0.45 of the leg.
            if (other->IsSphereInside(detour[j + 1], delta))
                detour[j + 1] = detour[j] + along * (kPullBack * tIn);
            return other;
        }
    }
    return nullptr;
}

// Bends the first leg of the list that hits the child, then calls itself for whatever the detour
// hits next. A side of -1 lets the code choose and later try the other way round; 0 or 1 fixes the
// way, and a failure is then handed back to the caller.
int32_t PATH_FINDING::AvoidChildZones(ZONE* zone, ZONE* child, std::vector<TAGGED_POINT>& list, int32_t side,
                                      size_t depth)
{
    // Callers start at depth 1, so with three child zones depths 1 to 3 work and depth 4 gives up.
    if (depth > size_t(zone->childZones.size()))
        return kAvoidLeavesZone;
    if (list.size() < 2)
        return kAvoidClear;
    size_t j = 1;
    float tIn = 0.0f, tOut = 0.0f;
    for (; j < list.size(); ++j) {
        // Points tagged with this child come from a detour round it. Testing their legs again
        // would bend the same detour once more.
        if (list[j - 1].zone == child || list[j].zone == child)
            continue;
        if (child->SweepSphere(Sphere(list[j - 1].point, delta), list[j].point - list[j - 1].point, tIn, tOut))
            break;
    }
    if (j == list.size())
        return kAvoidClear;
    const qzsPoint3f a = list[j - 1].point, b = list[j].point;
    if (tIn == 0.0f)
        return kAvoidStartsInside;
    if (tOut == tIn)
        return kAvoidTouchesEnd;
    child->SetHidden(true);
    qzsPlane cut = PlaneThrough(b, a, b + kUp);
    qzsPoint3f m(0.0f, 0.0f, 0.0f);
    child->GetVolumeCentre(m);
    int32_t flip = 0;
    // With a free choice the cut is turned so that the child's centre is not on its positive side.
    // The value of flip remembers the way taken, for the retries and the nested calls.
    if (side == 1 || (side == -1 && cut.distance(m) > 0.0f)) {
        cut.flip();
        flip = 1;
    }
    std::vector<qzsPoint3f> detour;
    child->BuildDetour(cut, a, b, delta, detour);
    // A detour of just two points adds nothing to the leg, so the list stays as it is.
    if (detour.size() == 2)
        return kAvoidDone;
    if (!KeepInsideZone(*zone, detour)) {
        if (side != -1)
            return kAvoidLeavesZone;
        flip = 1 - flip;
        cut.flip();
        // Fixing the side here means a failure further down is returned at once instead of trying
        // the way that has just left the zone.
        side = flip;
        detour.clear();
        child->BuildDetour(cut, a, b, delta, detour);
        if (!KeepInsideZone(*zone, detour))
            return kAvoidLeavesZone;
    }
    ZONE* next = FindNextObstacle(zone, child, detour);
    std::vector<TAGGED_POINT> tagged;
    for (const qzsPoint3f& p : detour)
        tagged.push_back({child, p});
    // The detour goes in before list[j], between the two points of the leg that was hit, which
    // keeps the list in walking order.
    const auto insert = [&] { list.insert(list.begin() + long(j), tagged.begin(), tagged.end()); };
    if (!next) {
        insert();
        return kAvoidDone;
    }
    if (side != -1) {
        insert();
        return AvoidChildZones(zone, next, list, flip, depth + 1);
    }
    // The copy is taken before the insert, so that a failed first way can be undone completely
    // before the child is tried the other way round.
    const std::vector<TAGGED_POINT> kept = list;
    insert();
    const int32_t r = AvoidChildZones(zone, next, list, flip, depth + 1);
    if (r == kAvoidTouchesEnd || r == kAvoidLeavesZone) {
        list = kept;
        return AvoidChildZones(zone, child, list, 1 - flip, depth + 1);
    }
    // Other results of the nested call, even a start inside the next child, count as done here.
    return kAvoidDone;
}

void PATH_FINDING::BuildOutput(std::vector<qzsPoint3f>& out)
{
    out.clear();
    const size_t n = route.size();
    if (n == 0)
        return;
    if (n == 1) {
        out.push_back(route[0].door->point);
        return;
    }
    qzsPoint3f g = route[0].door->point;
    if (!ResolveChildCollision(goalZone, StretchPlane(route[1].door->point, g), g))
        return;
    // Written back into the route's own door copy, since the loop below emits the goal from
    // route[0]. The start needs no write-back because s is emitted directly.
    route[0].door->point = g;
    qzsPoint3f s = route[n - 1].door->point;
    if (!ResolveChildCollision(startZone, StretchPlane(s, route[n - 2].door->point), s))
        return;
    out.push_back(s);
    qzsPoint3f previous = s;
    // Runs from the record next to the start down to the goal at index 0; with three records it
    // visits 1 and then 0.
    for (size_t i = n - 1; i-- > 0;) {
        ZONE* zone = route[i].zone;
        // The goal record made by the search carries no zone, so the last stretch takes its child
        // zones from goalZone.
        if (i == 0 && !zone)
            zone = goalZone;
        const qzsPoint3f door = route[i].door->point;
        if (zone) {
            std::vector<TAGGED_POINT> stretch = {{zone, previous}, {zone, door}};
            const int32_t passes = zone->childZones.size();
            // A further pass is made only when some child reported a start inside it, as a later
            // detour may have changed the list. If that is still so on the last pass, the output
            // ends here.
            for (int32_t pass = 1; pass <= passes; ++pass) {
                bool marked = false;
                for (int32_t k = 0; k < zone->childZones.size(); ++k) {
                    ZONE* child = zone->childZones[k];
                    if (child->open != 1)
                        continue;
                    const int32_t r = AvoidChildZones(zone, child, stretch, -1, 1);
                    if (r == kAvoidTouchesEnd || r == kAvoidLeavesZone)
                        return;
                    marked = marked || r == kAvoidStartsInside;
                }
                if (!marked)
                    break;
                if (pass == passes)
                    return;
            }
            // Only the inserted points are written: the first point of the stretch is already in
            // the output, and the door follows below.
            for (size_t k = 1; k + 1 < stretch.size(); ++k)
                out.push_back(stretch[k].point);
        }
        out.push_back(door);
        previous = door;
    }
}
