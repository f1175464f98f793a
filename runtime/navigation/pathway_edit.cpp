// The editing of a waypoint network: waypoints added, found, picked, moved,
// deleted and renumbered; edges added, found, removed and cleaned (see
// pathway.h). An edit that cannot grow an array leaves the network as it
// was.
#include <unordered_set>

#include "runtime/navigation/pathway.h"
#include "runtime/physics/collision_primitives.h"

namespace {

// The start fills the high 16 bits, so direction counts: (2, 3) gives 131075 and (3, 2) gives
// 196610.
uint32_t PairKey(const PATHWAY_EDGE& edge) { return (uint32_t(edge.from) << 16) | edge.to; }

} // namespace

// The next-hop table is not resized here, and NextHop takes the waypoint count as its row length,
// so callers must have unlocked the pathway. Growing the list may move the waypoints, so
// references to them must not be held across a call.
uint16_t PATHWAY::AddWaypoint(const qzsPoint3f& position)
{
    if (waypoints.size() >= kMaxWaypoints)
        return kNoRoute;
    const int32_t index = waypoints.next();
    if (index < 0)
        return kNoRoute;
    waypoints[index].position = position;  // the new slot is empty: no links, keep 0
    return uint16_t(index);
}

void PATHWAY::AppendWaypoint(PHYSIC*, const qzsPoint3f& position) { AddWaypoint(position); }

int16_t PATHWAY::FindNearWaypoint(const qzsPoint3f& point, float distance) const
{
    // Squared lengths are compared, so a waypoint exactly at the distance does not count: for
    // distance 2 the limit is 4, and 4 < 4 fails.
    const float limit = distance * distance;
    for (int32_t i = 0; i < waypoints.size(); ++i)
        if ((waypoints[i].position - point).norm2() < limit)
            return int16_t(i);
    return -1;
}

int16_t PATHWAY::PickWaypoint(const qzsPoint3f& from, const qzsPoint3f& direction) const
{
    float best = 1.0f;
    int16_t found = -1;
    for (int32_t i = 0; i < waypoints.size(); ++i) {
        float t0, t1;
        const qzsSphere sphere(waypoints[i].position, radius);
        // t0 is read only after a reported hit; the strict comparison keeps the lower index on a
        // tie.
        if (IntersectSegmentSphere(sphere, from, direction, t0, t1) && t0 < best) {
            best = t0;
            found = int16_t(i);
        }
    }
    return found;
}

void PATHWAY::MoveSelectedWaypoint(PHYSIC*, const qzsPoint3f& position)
{
    if (!IsWaypoint(selection))
        return;
    const uint16_t moved = uint16_t(selection);
    // The index stays put after a removal, because the slot then holds an edge not yet looked at.
    for (int32_t e = 0; e < edges.size();)
        if (edges[e].from == moved)
            RemoveEdge(e);
        else
            ++e;
    for (int32_t e = 0; e < edges.size();)
        if (edges[e].to == moved)
            RemoveEdge(e);
        else
            ++e;
    WAYPOINT& waypoint = waypoints[selection];
    waypoint.position = position;
    waypoint.predecessors.clear();
    waypoint.successors.clear();
    waypoint.keep = 0;
}

// Edges are compacted in place and renumbered for the gap. Deleting 2 drops (1, 2), turns (3, 4)
// into (2, 3) and (1, 5) into (1, 4).
int32_t PATHWAY::DeleteWaypoint(int32_t i)
{
    if (!IsWaypoint(i))
        return i - 1;
    int32_t kept = 0;
    for (int32_t e = 0; e < edges.size(); ++e) {
        PATHWAY_EDGE edge = edges[e];
        if (edge.from == i || edge.to == i)
            continue;
        edge.from -= edge.from > i ? 1 : 0;
        edge.to -= edge.to > i ? 1 : 0;
        edges[kept++] = edge;
    }
    edges.removeAt(kept, edges.size() - kept);
    waypoints.removeAt(i);
    // The link lists still hold the old numbers, and the new ones fit the waypoints only once the
    // deleted one is gone, so this follows both removals.
    RebuildLinks();
    edgesClean = 0;
    return i - 1;
}

void PATHWAY::DeleteSelectedWaypoint()
{
    if (!IsWaypoint(selection))
        return;
    DeleteWaypoint(selection);
    // Deleting the last of five leaves four, so selection 4 becomes 3; deleting the sole waypoint
    // gives -1.
    if (selection == waypoints.size())
        selection = waypoints.size() - 1;
}

// Only the numbers change: a keeps its slot and its own link lists. Renumbering 3 to 1 turns (3,
// 1) into the self edge (1, 1) and may repeat a pair, so CleanEdges has to run afterwards.
void PATHWAY::RenumberWaypoint(uint16_t a, uint16_t b)
{
    edgesClean = 0;
    for (PATHWAY_EDGE& edge : edges) {
        edge.from = edge.from == a ? b : edge.from;
        edge.to = edge.to == a ? b : edge.to;
    }
    for (WAYPOINT& waypoint : waypoints) {
        for (uint16_t& link : waypoint.predecessors)
            link = link == a ? b : link;
        for (uint16_t& link : waypoint.successors)
            link = link == a ? b : link;
    }
}

void PATHWAY::AddEdge(uint16_t a, uint16_t b)
{
    if (a == b || !IsWaypoint(a) || !IsWaypoint(b))
        return;
    // b among a's successors exactly when the edge (a, b) is listed.
    WAYPOINT& from = waypoints[a];
    for (uint16_t next : from.successors)
        if (next == b)
            return;
    WAYPOINT& to = waypoints[b];
    // Room is reserved in all three arrays before any changes, so an edge is never listed without
    // both of its links.
    if (edges.prepare(1) < 0 || from.successors.prepare(1) < 0 || to.predecessors.prepare(1) < 0)
        return;
    edgesClean = 0;
    edges.add(PATHWAY_EDGE{a, b});
    from.successors.add(b);
    to.predecessors.add(a);
}

int32_t PATHWAY::FindEdge(uint16_t a, uint16_t b) const
{
    for (int32_t e = 0; e < edges.size(); ++e)
        if (edges[e].from == a && edges[e].to == b)
            return e;
    return -1;
}

void PATHWAY::RemoveFirst(qztArray<uint16_t>& list, uint16_t value)
{
    for (int32_t k = 0; k < list.size(); ++k)
        if (list[k] == value) {
            list.removeAt(k);
            return;
        }
}

int32_t PATHWAY::RemoveEdge(int32_t index)
{
    if (index < 0 || index >= edges.size())
        return -1;
    const PATHWAY_EDGE edge = edges[index];
    // One link entry goes per edge, so a pair listed twice keeps the entries of its other edge.
    RemoveFirst(waypoints[edge.from].successors, edge.to);
    RemoveFirst(waypoints[edge.to].predecessors, edge.from);
    edges.removeAt(index);
    edgesClean = 0;
    return index == 0 ? 0 : index - 1;
}

void PATHWAY::LinkSelected(int32_t i)
{
    // The range is checked before narrowing to 16 bits, where 65536 would turn into 0.
    if (i >= 0 && selection >= 0 && IsWaypoint(i) && IsWaypoint(selection))
        AddEdge(uint16_t(selection), uint16_t(i));
}

void PATHWAY::UnlinkSelected(int32_t i)
{
    // A missing edge gives -1, which RemoveEdge ignores.
    if (i >= 0 && selection >= 0 && IsWaypoint(i) && IsWaypoint(selection))
        RemoveEdge(FindEdge(uint16_t(selection), uint16_t(i)));
}

void PATHWAY::CleanEdges()
{
    if (edgesClean)
        return;
    // The first of each pair stays where it is: the same list as comparing
    // every edge with all those after it.
    std::unordered_set<uint32_t> seen;
    int32_t kept = 0;
    for (int32_t e = 0; e < edges.size(); ++e) {
        const PATHWAY_EDGE edge = edges[e];
        // The list (1, 2), (3, 3), (1, 2), (2, 1) becomes (1, 2), (2, 1).
        if (edge.from == edge.to || !seen.insert(PairKey(edge)).second)
            continue;
        edges[kept++] = edge;
    }
    edges.removeAt(kept, edges.size() - kept);
    RebuildLinks();
    edgesClean = 1;
}

// Every edge end must already name a waypoint, as none is checked here. Links come out in edge
// order, which decides the order in which pruning visits successors.
void PATHWAY::RebuildLinks()
{
    for (WAYPOINT& waypoint : waypoints) {
        waypoint.predecessors.clear();
        waypoint.successors.clear();
    }
    for (const PATHWAY_EDGE& edge : edges) {
        waypoints[edge.from].successors.add(edge.to);
        waypoints[edge.to].predecessors.add(edge.from);
    }
}
