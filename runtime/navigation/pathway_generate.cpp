// The growth of a waypoint network over the level's static geometry and
// its simplification: waypoints projected to the ground and merged, blocked
// edges dropped, and the network thinned from a seed by bypassing
// successors whose own successors are in sight (see pathway.h). A bypass
// hands the bypassed waypoint's links both ways to the waypoint that sees
// past it, and only successors whose own successors were looked at in the
// same pass are bypassed: every waypoint left out was in sight of one
// kept, and a network linked both ways stays one network linked both ways.
//
// What always holds: every sweep leaves the colliding zones out; waypoints
// are read by index after anything that may grow the waypoint list; the
// walk of Prune runs on an explicit stack in the order of its recursive
// form (a waypoint's passes, then each of its successors in list order), so
// a chain of any length fits.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "runtime/navigation/pathway.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic.h"

namespace {

// The sphere of the probes and of the edge tests that do not use the
// pathway's radius.
constexpr float kThinSphere = 1.0f;

// Whether the sphere swept by the displacement meets static geometry.
bool SweepHits(PHYSIC* world, const qzsPoint3f& from, float radius, const qzsPoint3f& by, float* travelled = nullptr)
{
    const float sphere[4] = {from.x, from.y, from.z, radius};
    float distance = by.norm();
    const bool hit = world->SweepSphere(sphere, &by, &distance, false);
    if (travelled)
        *travelled = distance;
    return hit;
}

} // namespace

void PATHWAY::Generate(PHYSIC* world)
{
    const qzsPlane bound(axes[0], -(origin * axes[0]));
    const qzsPoint3f up = -down;
    PATHWAY_PROGRESS progress;
    for (int32_t i = 0; i < waypoints.size(); ++i) {
        float t;
        if (!IntersectSegmentPlaneFront(waypoints[i].position, up, bound, t))
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            GrowStep(world, i, axes[axis] * -step);
            GrowStep(world, i, axes[axis] * step);
        }
        if (progress.Due())
            progress.Show();
    }
}

void PATHWAY::GrowStep(PHYSIC* world, int32_t from, const qzsPoint3f& offset)
{
    const qzsPoint3f at = waypoints[from].position;
    const qzsPoint3f p = at + offset;
    if (!world->IsInsideStatic(p + axes[0]))
        return;
    if (!SweepHits(world, p, radius + kThinSphere, down))
        return;  // no ground within reach
    if (SweepHits(world, at, radius, offset))
        return;  // the way is blocked
    int32_t near = FindNearWaypoint(p, step * 0.5f);
    waypoints[from].keep = 0;
    if (near == -1) {
        near = AddWaypoint(p);
        if (near == kNoRoute)
            return;
    }
    AddEdge(uint16_t(from), uint16_t(near));
}

void PATHWAY::Simplify(PHYSIC* world)
{
    for (WAYPOINT& waypoint : waypoints)
        waypoint.keep = waypoint.visit = 0;
    ProjectAndMerge(world);
    for (int32_t i = 0; i < waypoints.size();)
        if (waypoints[i].successors.size() == 0)
            DeleteWaypoint(i);
        else
            ++i;
    const int16_t seed = ChooseSeed();
    if (seed < 0)
        return;
    waypoints[seed].keep = 1;
    Prune(world, seed);
    CleanEdges();
    for (int32_t i = 0; i < waypoints.size();)
        if (!waypoints[i].keep)
            DeleteWaypoint(i);
        else
            ++i;
}

void PATHWAY::ProjectAndMerge(PHYSIC* world)
{
    const float reach = down.norm();
    for (WAYPOINT& waypoint : waypoints) {
        float d;
        if (reach > 0.0f && SweepHits(world, waypoint.position, radius, down, &d))
            waypoint.position = waypoint.position + down * (d / reach) - axes[0] * radius;
    }
    if (!MergeNearWaypoints(radius * 0.5f))
        for (int32_t i = 0; i < waypoints.size();) {
            const int16_t near = FindNearWaypoint(waypoints[i].position, radius * 0.5f);
            if (near == -1 || near == i) {
                ++i;
                continue;
            }
            RenumberWaypoint(uint16_t(i), uint16_t(near));
            DeleteWaypoint(i);
        }
    CleanEdges();
    for (int32_t e = 0; e < edges.size();) {
        const qzsPoint3f& a = waypoints[edges[e].from].position;
        const qzsPoint3f& b = waypoints[edges[e].to].position;
        if (SweepHits(world, a, kThinSphere, b - a))
            RemoveEdge(e);
        else
            ++e;
    }
}

namespace {

// The cells of the merge: a little wider than the distance, so that two
// points nearer than it (their single-precision difference on every axis
// below it) lie in the same or neighbouring cells whatever the rounding of
// a cell number; cell numbers stay below kMaxCell, where that rounding is
// far below the margin.
constexpr double kCellMargin = 1.001;
constexpr double kMaxCell = double(1 << 20);

struct CELL_KEY {
    int32_t x, y, z;
    bool operator==(const CELL_KEY& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CELL_HASH {
    size_t operator()(const CELL_KEY& k) const
    {
        return size_t(uint32_t(k.x) * 73856093u ^ uint32_t(k.y) * 19349663u ^ uint32_t(k.z) * 83492791u);
    }
};

} // namespace

bool PATHWAY::MergeNearWaypoints(float distance)
{
    // The loop it stands for: from index 0 on, a waypoint merges into the
    // lowest-indexed waypoint strictly nearer than the distance (found by
    // FindNearWaypoint), which always comes before it and stays. So a
    // waypoint stays exactly when no waypoint kept before it is near, and
    // merges into the first such one.
    const double cell = double(distance) * kCellMargin;
    if (!(distance > 0.0f) || !std::isfinite(cell) || !(cell > 0.0))
        return false;
    const int32_t count = waypoints.size();
    std::vector<CELL_KEY> keys(static_cast<size_t>(count));
    std::vector<bool> finite(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const qzsPoint3f& p = waypoints[i].position;
        finite[size_t(i)] = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        if (!finite[size_t(i)])
            continue;  // nearer than nothing, not even itself: it stays
        const double c[3] = {std::floor(double(p.x) / cell), std::floor(double(p.y) / cell),
                             std::floor(double(p.z) / cell)};
        for (double v : c)
            if (!(std::fabs(v) < kMaxCell))
                return false;
        keys[size_t(i)] = CELL_KEY{int32_t(c[0]), int32_t(c[1]), int32_t(c[2])};
    }
    const float limit = distance * distance;
    std::unordered_map<CELL_KEY, std::vector<int32_t>, CELL_HASH> kept;
    std::vector<int32_t> into(static_cast<size_t>(count));  // the kept waypoint each merges into
    bool merged = false;
    for (int32_t i = 0; i < count; ++i) {
        into[size_t(i)] = i;
        if (!finite[size_t(i)])
            continue;
        const CELL_KEY k = keys[size_t(i)];
        const qzsPoint3f& p = waypoints[i].position;
        int32_t first = i;
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dz = -1; dz <= 1; ++dz) {
                    const auto found = kept.find(CELL_KEY{k.x + dx, k.y + dy, k.z + dz});
                    if (found == kept.end())
                        continue;
                    // Each cell lists its waypoints in rising index.
                    for (const int32_t j : found->second) {
                        if (j >= first)
                            break;
                        if ((waypoints[j].position - p).norm2() < limit) {
                            first = j;
                            break;
                        }
                    }
                }
        if (first != i) {
            into[size_t(i)] = first;
            merged = true;
        } else {
            kept[k].push_back(i);
        }
    }
    if (!merged)
        return true;
    // The kept waypoints close up in order, every edge end follows its
    // waypoint, and the links are listed again from the edges.
    std::vector<int32_t> index(static_cast<size_t>(count));
    int32_t next = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (into[size_t(i)] != i)
            continue;
        if (next != i) {
            waypoints[next].position = waypoints[i].position;
            waypoints[next].keep = waypoints[i].keep;
            waypoints[next].visit = waypoints[i].visit;
        }
        index[size_t(i)] = next++;
    }
    waypoints.removeAt(next, count - next);
    for (PATHWAY_EDGE& edge : edges) {
        edge.from = uint16_t(index[size_t(into[edge.from])]);
        edge.to = uint16_t(index[size_t(into[edge.to])]);
    }
    RebuildLinks();
    edgesClean = 0;
    return true;
}

int16_t PATHWAY::ChooseSeed() const
{
    int16_t seed = -1;
    int32_t most = 0;
    for (int32_t i = 0; i < waypoints.size(); ++i) {
        const WAYPOINT& w = waypoints[i];
        const int32_t links = w.predecessors.size() + w.successors.size();
        if (!w.keep && links > most) {
            most = links;
            seed = int16_t(i);
        }
    }
    return seed;
}

void PATHWAY::PrunePasses(PHYSIC* world, int32_t i, PATHWAY_PROGRESS& progress)
{
    std::vector<uint16_t> checked;
    for (bool changed = true; changed;) {
        changed = false;
        const qzsPoint3f from = waypoints[i].position;
        checked.assign(waypoints[i].successors.begin(), waypoints[i].successors.end());
        for (const uint16_t s : checked) {
            WAYPOINT& j = waypoints[s];
            if (j.keep)
                continue;
            for (int32_t k = 0; k < j.successors.size(); ++k)
                if (SweepHits(world, from, kThinSphere, waypoints[j.successors[k]].position - from)) {
                    j.keep = 1;
                    break;
                }
        }
        // Only the successors whose own successors were just looked at are
        // bypassed: those a bypass adds wait for the next pass's look.
        for (const uint16_t j : checked) {
            const qztArray<uint16_t>& now = waypoints[i].successors;
            if (waypoints[j].keep || std::find(now.begin(), now.end(), j) == now.end())
                continue;
            Bypass(uint16_t(i), j);
            changed = true;
        }
        CleanEdges();
        if (progress.Due())
            progress.Show();
    }
}

void PATHWAY::Bypass(uint16_t i, uint16_t j)
{
    // j's successors become i's; where one also leads back into j, it
    // leads into i instead, so that a network linked both ways stays so.
    for (int32_t m = waypoints[j].successors.size(); m > 0; --m) {
        const uint16_t k = waypoints[j].successors[0];
        AddEdge(i, k);
        RemoveEdge(FindEdge(j, k));
        const int32_t back = FindEdge(k, j);
        if (back >= 0 && k != i) {
            AddEdge(k, i);
            RemoveEdge(FindEdge(k, j));
        }
    }
    RemoveEdge(FindEdge(i, j));
}

void PATHWAY::Prune(PHYSIC* world, int32_t index)
{
    struct FRAME {
        int32_t node;
        int32_t next;   // the successor to walk next
        int32_t count;  // the successors the waypoint had after its passes
    };
    std::vector<FRAME> stack;
    PATHWAY_PROGRESS progress;
    auto enter = [&](int32_t i) {
        if (!IsWaypoint(i) || waypoints[i].visit)
            return;
        PrunePasses(world, i, progress);
        waypoints[i].visit = 1;
        stack.push_back(FRAME{i, 0, waypoints[i].successors.size()});
    };
    enter(index);
    while (!stack.empty()) {
        FRAME& top = stack.back();
        // A later walk may have taken successors from this waypoint.
        if (top.next >= top.count || top.next >= waypoints[top.node].successors.size()) {
            stack.pop_back();
            continue;
        }
        const int32_t successor = waypoints[top.node].successors[top.next++];
        enter(successor);
    }
}
