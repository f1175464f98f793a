// The path finder's door graph and its route requests: the precalculation
// that turns the overlap of every two zones into a face and a pair of
// doors, the nearest-zone search, and the greedy search over the doors
// from the start zone to the goal zone (see path_finding.h).
//
// What always holds: the open and closed lists live only during a request;
// the route runs from the goal to the start and owns its door copies; a
// request never loops for ever (a search that would revisit more than the
// doors allow ends without a route).
#include <cmath>
#include <new>

#include "runtime/navigation/path_finding.h"

namespace {

// Two door-face points closer than this on every axis are one.
constexpr float kSamePoint = 0.5f;
// Two face corners closer than this (squared) are one.
constexpr float kCloseCorner2 = 0.01f;
// Angles within this are equal when the face's corners are ordered.
constexpr float kSameAngle = 0.0001f;
// The nearest-zone search moves a point this many times its distance.
constexpr float kNearestOvershoot = 1.2f;

// The caller owns the copy. A route needs its own doors because BuildOutput moves the goal point,
// which must not reach the original. The copy is marked open whatever the source says, and its
// second point is the source's first.
DOOR* CopyDoor(const DOOR& source)
{
    auto* door = new (std::nothrow) DOOR();
    if (!door)
        return nullptr;
    door->point = source.point;
    door->owner = source.owner;
    door->target = source.target;
    door->open = 1;
    door->secondPoint = source.point;
    door->hasFace = 1;
    if (source.hasFace && source.faceIndex != -1) {
        door->faceIndex = source.faceIndex;
        door->faceCentre = source.faceCentre;
    }
    return door;
}

// A route record with a copy of the door; false when the copy fails.
bool AppendRouteRecord(std::vector<SEARCH_RECORD>& route, uint8_t start, uint8_t goal, ZONE* zone,
                       const DOOR& door)
{
    DOOR* copy = CopyDoor(door);
    if (!copy)
        return false;
    SEARCH_RECORD record;
    record.start = start, record.goal = goal, record.zone = zone, record.door = copy;
    route.push_back(record);
    return true;
}

// A new pair door of the precalculation, appended to the owner's doors.
void AddDoor(ZONE* owner, ZONE* target, const qzsPoint3f& centre, int32_t face)
{
    auto* door = new (std::nothrow) DOOR();
    if (!door)
        return;
    door->point = centre;
    door->faceIndex = face;
    door->faceCentre = centre;
    door->hasFace = 1;
    door->owner = owner;
    door->target = target;
    // A door starts with the open state of the zone it leads out of, so the two doors of a pair
    // can differ.
    door->open = owner->open;
    // A negative answer means the list did not take the door, which then still belongs to this
    // function.
    if (owner->doors.add(door) < 0)
        delete door;
}

// The 2D coordinates of a door-face point once the flattest axis is
// dropped.
struct FLAT {
    float first, second;
};

FLAT Flatten(const qzsPoint3f& p, int dropped)
{
    if (dropped == 0)
        return {p.y, p.z};
    if (dropped == 1)
        return {p.z, p.x};
    return {p.y, p.x};
}

bool SamePoint(const qzsPoint3f& a, const qzsPoint3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Where A's edges cross B's faces.
std::vector<qzsPoint3f> EdgeCrossings(const FACE_LIST& a, FACE_LIST& b)
{
    std::vector<qzsPoint3f> points;
    for (const FACE& faceA : a.faces) {
        for (FACE& faceB : b.faces) {
            const size_t n = faceA.points.size();
            for (size_t k = 0; k < n; ++k) {
                const qzsPoint3f& p = faceA.points[k];
                // The modulo closes the polygon: with four corners, corner 3 is paired with corner
                // 0.
                const qzsPoint3f& q = faceA.points[(k + 1) % n];
                float t = 1.0f;
                if (faceB.IntersectSegment(p, q - p, t)) {
                    points.push_back(p + (q - p) * t);
                    continue;
                }
                // The edge is tried from its other end only when the first direction missed, so
                // one edge and one face give at most one point.
                t = 1.0f;
                if (faceB.IntersectSegment(q, p - q, t))
                    points.push_back(q + (p - q) * t);
            }
        }
    }
    return points;
}

// The axis whose extent is strictly smaller than both others, else x.
int FlattestAxis(const std::vector<qzsPoint3f>& points)
{
    // The bounds start inside out so that the first point sets both of them.
    qzsPoint3f low(PATH_FINDING::kFar, PATH_FINDING::kFar, PATH_FINDING::kFar);
    qzsPoint3f high(-PATH_FINDING::kFar, -PATH_FINDING::kFar, -PATH_FINDING::kFar);
    for (const qzsPoint3f& p : points)
        ExtendBounds(p, low, high);
    const qzsPoint3f extent = high - low;
    // Extents of 4, 0 and 3 give axis 1. With 0, 0 and 3 no axis is strictly smallest, so x is
    // taken.
    for (int axis = 0; axis < 3; ++axis)
        if (extent[axis] < extent[(axis + 1) % 3] && extent[axis] < extent[(axis + 2) % 3])
            return axis;
    return 0;
}

// The kept points ordered round the one of smallest first coordinate.
std::vector<qzsPoint3f> OrderAround(const std::vector<qzsPoint3f>& kept, int dropped)
{
    // The list must not be empty. A tie on the first coordinate goes to the smaller second one, so
    // every other point lies within a half turn of the pivot and the angle from acos is enough to
    // order them.
    size_t first = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        const FLAT a = Flatten(kept[i], dropped), b = Flatten(kept[first], dropped);
        if (a.first < b.first || (a.first == b.first && a.second < b.second))
            first = i;
    }
    const FLAT f = Flatten(kept[first], dropped);
    std::vector<qzsPoint3f> polygon = {kept[first]};
    qzsPoint3f last = kept[first];
    // Each round adds at most one point, the unplaced one with the smallest angle at the pivot.
    // From (0,0) the points (1,0), (1,1) and (0,1) have angles of 90, 135 and 180 degrees and are
    // placed in that order.
    for (size_t round = 1; round < kept.size(); ++round) {
        const FLAT l = Flatten(last, dropped);
        float chosenAngle = qzPI, chosenDistance = PATH_FINDING::kFar;
        const qzsPoint3f* choice = nullptr;
        for (const qzsPoint3f& c : kept) {
            const FLAT fc = Flatten(c, dropped);
            // A point that falls on the pivot once flattened would give a length of zero and no
            // angle.
            if (fc.first == f.first && fc.second == f.second)
                continue;
            bool placed = false;
            for (const qzsPoint3f& p : polygon)
                placed = placed || SamePoint(p, c);
            if (placed)
                continue;
            const float dx = f.first - fc.first, dy = f.second - fc.second;
            const float length = std::sqrt(dx * dx + dy * dy);
            // The clamp keeps a rounding error just beyond 1 or -1 from turning the angle into
            // NaN.
            const float angle = std::acos(std::fmin(std::fmax(dy / length, -1.0f), 1.0f));
            const float distance = std::hypot(l.first - fc.first, l.second - fc.second);
            if (angle < chosenAngle - kSameAngle) {
                choice = &c;
                chosenAngle = angle;
                // Opening the distance again lets the test below accept this same point and record
                // its real distance.
                chosenDistance = PATH_FINDING::kFar;
            }
            // Among points on nearly the same ray, the one closest to the last placed corner wins.
            // This test also admits a point at a full half turn, which is not smaller than the
            // starting angle.
            if (std::fabs(angle - chosenAngle) < kSameAngle && distance <= chosenDistance) {
                choice = &c;
                chosenAngle = angle;
                chosenDistance = distance;
            }
        }
        if (choice) {
            polygon.push_back(*choice);
            last = *choice;
        }
    }
    return polygon;
}

float Distance2(const qzsPoint3f& a, const qzsPoint3f& b) { return (a - b).norm2(); }

} // namespace

// Sets the centre and appends to doorFaces only on success, so the new face is then the last one
// in the list. Contacts with fewer than three distinct corners give no face.
bool PATH_FINDING::BuildDoorFace(ZONE* a, ZONE* b, qzsPoint3f& centre)
{
    FACE_LIST facesA, facesB;
    a->BuildFaces(facesA);
    b->BuildFaces(facesB);
    if (facesA.faces.empty() || facesB.faces.empty())
        return false;
    const std::vector<qzsPoint3f> points = EdgeCrossings(facesA, facesB);
    if (points.size() < 3)
        return false;
    const int dropped = FlattestAxis(points);
    std::vector<qzsPoint3f> kept;
    for (const qzsPoint3f& p : points) {
        bool known = false;
        // The first point of a cluster stays and later ones near it are dropped, so one corner
        // found through several edges or faces counts once.
        for (const qzsPoint3f& k : kept)
            known = known || IsInBox(p, k, kSamePoint);
        if (!known)
            kept.push_back(p);
    }
    if (kept.size() <= 2)
        return false;
    FACE face;
    face.points = OrderAround(kept, dropped);
    std::vector<qzsPoint3f>& corners = face.points;
    for (size_t i = 0; i + 1 < corners.size();) {
        // The index stays put after an erase, because the corner that moved into this place must
        // be compared with its own next neighbour.
        if (Distance2(corners[i], corners[i + 1]) <= kCloseCorner2)
            corners.erase(corners.begin() + long(i));
        else
            ++i;
    }
    // The loop above does not compare the last corner with the first, which are neighbours in the
    // closed polygon.
    if (!corners.empty() && Distance2(corners.back(), corners.front()) <= kCloseCorner2)
        corners.pop_back();
    if (corners.size() < 3)
        return false;
    FaceCentroid(face, centre);
    doorFaces.faces.push_back(face);
    return true;
}

// Tries each pair in both orders, because BuildDoorFace only sends the edges of its first zone
// through the faces of the second. Each order that yields a face adds one door in either
// direction, both sharing that face.
void PATH_FINDING::PrecalcZones()
{
    if (zones.size() < 2)
        return;
    for (int32_t i = 0; i < zones.size(); ++i) {
        for (int32_t j = 0; j < zones.size(); ++j) {
            ZONE* a = zones[i];
            ZONE* b = zones[j];
            qzsPoint3f centre;
            if (a == b || !BuildDoorFace(a, b, centre))
                continue;
            // Only the doors' point is projected; the corners stored in doorFaces stay where the
            // zones meet.
            if (projection)
                Project(centre);
            const int32_t face = int32_t(doorFaces.faces.size()) - 1;
            AddDoor(a, b, centre, face);
            AddDoor(b, a, centre, face);
        }
    }
    SetDoorFaceNormals();
}

void PATH_FINDING::SetDoorFaceNormals()
{
    for (FACE& face : doorFaces.faces)
        if (face.points.size() >= 3) {
            qzsPlane plane;
            plane.create(face.points[0], face.points[1], face.points[2]);
            face.normal = plane.normal;
        }
}

// Measures from the point towards each open zone's centre, up to where that line meets a face, and
// takes the shortest distance. The caller's point is moved only when a zone is found.
ZONE* PATH_FINDING::FindNearestZone(qzsPoint3f& point)
{
    float best = kFar;
    ZONE* taken = nullptr;
    qzsPoint3f target = point;
    for (int32_t i = 0; i < zones.size(); ++i) {
        ZONE* zone = zones[i];
        qzsPoint3f centre;
        if (zone->open != 1 || !zone->GetVolumeCentre(centre))
            continue;
        FACE_LIST faces;
        zone->BuildFaces(faces);
        bool hit = false;
        qzsPoint3f entry;
        for (FACE& face : faces.faces) {
            float t = 1.0f;
            if (face.IntersectSegment(point, centre - point, t)) {
                hit = true;
                entry = point + (centre - point) * t;
            }
        }
        if (!hit)
            continue;
        const float d = (entry - point).norm();
        if (d < best) {
            best = d;
            taken = zone;
            // The move goes past the face so that the point does not stop on the boundary: a face
            // 10 away moves it 12, which is 2 beyond. It waits in target because the remaining
            // zones are still measured from the original point.
            target = point + (entry - point) * kNearestOvershoot;
        }
    }
    if (taken)
        point = target;
    return taken;
}

// Overwrites the record's parent with current, and callers store the returned index in current to
// make this record the next parent.
int32_t PATH_FINDING::AddClosed(SEARCH_RECORD record)
{
    record.parent = current;
    closed.push_back(record);
    return int32_t(closed.size()) - 1;
}

// Lists the open doors of the zone as children of the current closed record. A door already in
// either list is skipped, which keeps it from being queued twice.
void PATH_FINDING::ExpandZone(ZONE* zone)
{
    const float cost = closed.empty() ? 0.0f : closed[size_t(current)].cost;
    for (int32_t i = 0; i < zone->doors.size(); ++i) {
        DOOR* door = zone->doors[i];
        if (door->open != 1)
            continue;
        bool listed = false;
        for (const SEARCH_RECORD& r : closed)
            listed = listed || r.door == door;
        for (const SEARCH_RECORD& r : open)
            listed = listed || r.door == door;
        if (listed)
            continue;
        SEARCH_RECORD record;
        record.zone = zone;
        record.door = door;
        record.parent = current;
        record.cost = cost;
        open.push_back(record);
    }
}

SEARCH_RECORD PATH_FINDING::PickBestOpen() const
{
    if (open.empty())
        return SEARCH_RECORD();
    // ExpandZone hands the cost on unchanged, so it is equal for the records compared here and the
    // straight distance to the goal decides.
    const auto f = [&](const SEARCH_RECORD& r) { return (r.door->point - goalDoor->point).norm() + r.cost; };
    size_t best = 0;
    float bestF = f(open[0]);
    for (size_t i = 0; i < open.size(); ++i) {
        const float value = f(open[i]);
        // Among equal values the later record wins: 5, 3, 3 picks index 2.
        if (value <= bestF)
            best = i, bestF = value;
    }
    return open[best];
}

// On success the closed list starts with the start record and ends with the goal record, which
// BuildRoute relies on. On failure the route and both lists are cleared.
bool PATH_FINDING::Search()
{
    current = 0;
    SEARCH_RECORD first;
    first.start = 1;
    first.zone = startZone;
    first.door = startDoor;
    current = AddClosed(first);
    ExpandZone(startZone);
    // Each round takes one open record; a door comes back into the open
    // list only after its closed record was dropped, which this bounds.
    size_t doorCount = 0;
    for (int32_t i = 0; i < zones.size(); ++i)
        doorCount += size_t(zones[i]->doors.size());
    // With ten doors this allows 4 * 11 * 11 + 64 = 548 rounds.
    const size_t rounds = 4 * (doorCount + 1) * (doorCount + 1) + 64;
    for (size_t round = 0; round < rounds; ++round) {
        if (open.empty())
            break;
        // This is a copy, so it stays valid when its entry is erased from the open list below.
        const SEARCH_RECORD r = PickBestOpen();
        // A door into the goal zone ends the search at once; its record becomes the parent of the
        // goal record.
        if (r.door->target == goalZone) {
            current = AddClosed(r);
            SEARCH_RECORD goal;
            goal.goal = 1;
            goal.door = goalDoor;
            current = AddClosed(goal);
            return true;
        }
        current = AddClosed(r);
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i].door == r.door) {
                open.erase(open.begin() + long(i));
                break;
            }
        ZONE* target = r.door->target;
        bool expanded = false;
        // An open record owned by the target zone shows that the zone's doors are already queued,
        // so this door is only a second way in.
        for (const SEARCH_RECORD& o : open)
            expanded = expanded || (target && o.door->owner == target);
        if (!expanded) {
            if (target)
                ExpandZone(target);
            continue;
        }
        // The second way in is dropped from the closed list again, and current goes back to the
        // first closed door into the same zone. Without one it falls back to index 0, which stays
        // the start record.
        for (size_t i = 0; i < closed.size(); ++i)
            if (closed[i].door == r.door) {
                closed.erase(closed.begin() + long(i));
                break;
            }
        current = 0;
        for (size_t i = 0; i < closed.size(); ++i)
            if (closed[i].door->target == target) {
                current = int32_t(i);
                break;
            }
    }
    ClearRoute();
    open.clear();
    closed.clear();
    return false;
}

// Turns the closed list into the route, goal first. Starting from zone A, closed records for the
// start, a door A to B, a door B to the goal zone and the goal give the route goal, door from B,
// door from A, start.
void PATH_FINDING::BuildRoute()
{
    // Skips the goal at the end and the start at index 0; with four records it visits 2 and then
    // 1. Parents are looked up afresh because erasing closed records shifts the indices stored
    // during the search.
    for (size_t i = closed.size() - 1; i-- > 1;) {
        if (!closed[i].zone)
            continue;
        closed[i].parent = 0;
        for (size_t k = 0; k < closed.size(); ++k)
            if (closed[k].door->target == closed[i].zone) {
                closed[i].parent = int32_t(k);
                break;
            }
    }
    size_t at = closed.size() - 1;
    ZONE* previous = goalZone;
    // A walk through the parents visits each record once at most.
    for (size_t step = 0; step <= closed.size(); ++step) {
        const SEARCH_RECORD& record = closed[at];
        if (record.start || record.zone == startZone)
            break;
        // Of consecutive records in one zone only the one nearest the goal is kept.
        if (record.zone != previous) {
            AppendRouteRecord(route, record.start, record.goal, record.zone, *record.door);
            previous = record.zone;
        }
        const int32_t parent = record.parent;
        if (parent < 0 || size_t(parent) >= closed.size())
            break;
        at = size_t(parent);
    }
    const SEARCH_RECORD stop = closed[at];
    AppendRouteRecord(route, 1, 0, stop.zone, *stop.door);
    // The walk may stop at a door of the start zone before reaching the start itself, whose record
    // is then still to be added.
    if (!stop.start && stop.zone == startZone && previous != stop.zone)
        AppendRouteRecord(route, closed[0].start, closed[0].goal, closed[0].zone, *closed[0].door);
}

void PATH_FINDING::DeleteRouteRecord(size_t index)
{
    // The route owns its door copies and erasing a record does not free one, so the door is
    // deleted first.
    delete route[index].door;
    route.erase(route.begin() + long(index));
}

void PATH_FINDING::TrimRouteEnds()
{
    // The door next to an end whose point lies in both of its zones is no
    // door to cross.
    const auto inBoth = [](const DOOR& door, const qzsPoint3f& p) {
        return door.owner && door.target && door.owner->IsInside(p) && door.target->IsInside(p);
    };
    // The start is at the back of the route. Checking the size before each removal keeps both
    // ends: if three records shrink to two here, the goal side is left alone.
    if (route.size() > 2 && inBoth(*route[route.size() - 2].door, route.back().door->point))
        DeleteRouteRecord(route.size() - 2);
    if (route.size() > 2 && inBoth(*route[1].door, route[0].door->point))
        DeleteRouteRecord(1);
}

void PATH_FINDING::RouteInsideZone(const qzsPoint3f& start, const qzsPoint3f& goal)
{
    // BuildOutput resolves the goal end against goalZone, so both ends must name the same zone.
    goalZone = startZone;
    DOOR goalEnd, startEnd;
    goalEnd.point = goal;
    goalEnd.target = startZone;
    startEnd.point = start;
    startEnd.owner = startZone;
    // Records of their own doors, as the search's copies are.
    for (const DOOR* end : {&goalEnd, &startEnd}) {
        auto* door = new (std::nothrow) DOOR(*end);
        if (!door)
            return;
        SEARCH_RECORD record;
        record.goal = end == &goalEnd;
        record.start = end == &startEnd;
        record.zone = startZone;
        record.door = door;
        route.push_back(record);
    }
}

// Drops what the last request left and puts the points, projected if that is switched on, into the
// start and goal doors. Callers must go on with the doors' points, not with their own arguments.
void PATH_FINDING::BeginRequest(const qzsPoint3f& start, const qzsPoint3f& goal, std::vector<qzsPoint3f>& out)
{
    ClearRoute();
    open.clear();
    closed.clear();
    out.clear();
    qzsPoint3f s = start, g = goal;
    if (projection) {
        Project(s);
        Project(g);
    }
    startDoor->point = startDoor->secondPoint = s;
    goalDoor->point = goalDoor->secondPoint = g;
}

// The order matters: BuildRoute reads the closed list, so the lists are cleared after it. The
// length is taken before the ends are trimmed and pushed clear, so it measures the route as it was
// before those steps.
void PATH_FINDING::AnswerRoute(std::vector<qzsPoint3f>& out)
{
    BuildRoute();
    if (doorPass)
        DoorPass();
    routeLength = RouteLength(route);
    open.clear();
    closed.clear();
    TrimRouteEnds();
    BuildOutput(out);
}

void PATH_FINDING::AnswerInsideZone(std::vector<qzsPoint3f>& out)
{
    // Takes the points from the doors because they may have been projected, or moved into a zone
    // by the nearest-zone search.
    RouteInsideZone(startDoor->point, goalDoor->point);
    routeLength = RouteLength(route);
    BuildOutput(out);
}

// False with no points means an end lies in no zone. True means a route was found, yet the output
// can still be empty or cut short when BuildOutput cannot clear an end or a stretch.
bool PATH_FINDING::FindPath(std::vector<qzsPoint3f>& out, const qzsPoint3f& startPoint, const qzsPoint3f& goalPoint)
{
    BeginRequest(startPoint, goalPoint, out);
    const qzsPoint3f s = startDoor->point, g = goalDoor->point;
    startZone = FindZoneAt(s);
    if (!startZone)
        return false;
    if (startZone->IsInside(g)) {
        // Without child zones nothing can stand in the way, so the straight line is answered and
        // no route records are made.
        if (startZone->childZones.size() == 0)
            out = {s, g};
        else
            AnswerInsideZone(out);
        return true;
    }
    goalZone = FindZoneAt(g);
    if (!goalZone)
        return false;
    if (!Search()) {
        out = {s, s};  // the path shows where the request stood
        return false;
    }
    AnswerRoute(out);
    return true;
}

// Works like FindPath, but an end outside the zones is moved into the nearest open one. A failed
// search leaves no points here and resets both zones.
bool PATH_FINDING::FindPathNearestZone(std::vector<qzsPoint3f>& out, const qzsPoint3f& startPoint,
                                       const qzsPoint3f& goalPoint)
{
    startZone = goalZone = nullptr;
    BeginRequest(startPoint, goalPoint, out);
    startZone = FindZoneAt(startDoor->point);
    // The door's own point is passed, so the moved position is what the search and the output
    // start from.
    if (!startZone)
        startZone = FindNearestZone(startDoor->point);
    if (!startZone)
        return false;
    goalZone = FindZoneAt(goalDoor->point);
    if (!goalZone)
        goalZone = FindNearestZone(goalDoor->point);
    // A missing goal zone still answers true, so callers must look at the points, which are empty
    // here.
    if (!goalZone)
        return true;
    if (startZone->IsInside(goalDoor->point)) {
        AnswerInsideZone(out);
        return true;
    }
    if (!Search()) {
        startZone = goalZone = nullptr;
        return false;
    }
    AnswerRoute(out);
    return true;
}
