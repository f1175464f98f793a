// Routes through a waypoint network: the precalculation of the next-hop
// table by one least-cost search towards each waypoint, the depth-first
// search of one pair (SearchRoute), and the route from one point to
// another written into a path (see pathway.h).
//
// The precalculation costs one Dijkstra search a waypoint, so it grows a
// little faster than the square of the count, and shows its progress at
// the pace of PATHWAY_PROGRESS (pathway.h). The depth-first search of one pair
// promises no shortest route: it takes successors nearest the goal first,
// prunes legs that cannot beat the best cost so far, expands each waypoint
// once, and reuses routes already settled in the table. During it a table
// entry is kNoRoute, a settled next hop (non-negative as a signed 16-bit
// number) or a tentative one, c stored as -2 - c (0x8000 to 0xFFFE).
//
// What always holds: the search runs on an explicit stack in the order the
// recursive form visits, so a chain of any length fits; a walk along the
// table takes at most count hops (a loaded table is outside input and may
// hold cycles); the visit marks of one precalculation pair are stamps, so a
// pair does not pay to clear every waypoint's mark.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/physic.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The cost bound of a precalculation pair, and the route search's distance
// when the straight way is blocked.
constexpr float kNoBest = 1e9f;
constexpr float kFarAway = 1e7f;

bool IsSettled(uint16_t entry) { return entry != PATHWAY::kNoRoute && int16_t(entry) >= 0; }
uint16_t Tentative(uint16_t hop) { return uint16_t(int16_t(-2 - int32_t(hop))); }

float Distance(const qzsPoint3f& a, const qzsPoint3f& b) { return (a - b).norm(); }

// One depth-first search towards a goal: a waypoint is visited when its
// stamp equals the search's.
class ROUTE_SEARCH {
public:
    ROUTE_SEARCH(PATHWAY& pathway, uint32_t* stamps) : m_pathway(pathway), m_stamps(stamps) {}

    void Begin(uint32_t stamp) { m_stamp = stamp; }

    bool Run(uint16_t a, uint16_t b, float cost, float& best)
    {
        m_goal = b;
        m_stack.clear();
        const STEP first = Enter(a, cost, best);
        if (first != STEP::kPushed)
            return first == STEP::kFound;
        for (;;) {
            const size_t top = m_stack.size() - 1;
            if (Advance(top, best))
                continue;  // a successor's own search was pushed
            const bool found = m_stack[top].found;
            m_stack.pop_back();
            if (m_stack.empty())
                return found;
            if (found)
                Succeeded(m_stack.back());
        }
    }

private:
    enum class STEP { kNone, kFound, kPushed };
    struct FRAME {
        uint16_t node;
        int32_t index;  // the successor tried last
        float cost;
        bool found;
    };

    uint16_t& Entry(uint16_t from) { return m_pathway.table[size_t(from) * m_pathway.waypoints.size() + m_goal]; }
    const qzsPoint3f& At(uint16_t i) const { return m_pathway.waypoints[i].position; }

    // The search's first steps at a waypoint: the goal itself, a settled
    // route followed to the goal, or the successors sorted and a frame
    // pushed to try them.
    STEP Enter(uint16_t a, float cost, float& best)
    {
        if (a == m_goal) {
            best = cost;
            return STEP::kFound;
        }
        if (IsSettled(Entry(a)))
            return FollowSettled(a, cost, best) ? STEP::kFound : STEP::kNone;
        m_stamps[a] = m_stamp;
        SortTowardsGoal(m_pathway.waypoints[a].successors);
        m_stack.push_back(FRAME{a, -1, cost, false});
        return STEP::kPushed;
    }

    bool FollowSettled(uint16_t a, float cost, float& best)
    {
        float sum = cost;
        uint16_t cur = a;
        for (int32_t hops = 0; hops < m_pathway.waypoints.size(); ++hops) {
            const uint16_t next = Entry(cur);
            if (!IsSettled(next))
                return false;
            sum += Distance(At(cur), At(next));
            if (sum >= best)
                return false;
            if (next == m_goal) {
                best = sum;
                return true;
            }
            cur = next;
        }
        return false;
    }

    // Bubble sort by squared distance to the goal, nearest first, stopping
    // after a pass without a swap; the order stays in the waypoint.
    void SortTowardsGoal(qztArray<uint16_t>& list)
    {
        const qzsPoint3f& goal = At(m_goal);
        const int32_t count = list.size();
        for (int32_t pass = 0; pass + 2 <= count; ++pass) {
            bool swapped = false;
            for (int32_t k = 0; k <= count - pass - 2; ++k)
                if ((At(list[k]) - goal).norm2() > (At(list[k + 1]) - goal).norm2()) {
                    const uint16_t held = list[k];
                    list[k] = list[k + 1];
                    list[k + 1] = held;
                    swapped = true;
                    m_pathway.edgesClean = 0;
                }
            if (!swapped)
                break;
        }
    }

    // Tries the frame's next successors; true once one needs a search of
    // its own (pushed), false when the frame has none left.
    bool Advance(size_t top, float& best)
    {
        const uint16_t a = m_stack[top].node;
        const qztArray<uint16_t>& successors = m_pathway.waypoints[a].successors;
        while (++m_stack[top].index < successors.size()) {
            const uint16_t c = successors[m_stack[top].index];
            if (m_stamps[c] == m_stamp)
                continue;
            const float cost = m_stack[top].cost + Distance(At(a), At(c));
            if (!(cost < best))
                continue;
            PathwayDrawLeg(At(a), At(c));
            PathwayShowProgress();
            const STEP step = Enter(c, cost, best);
            if (step == STEP::kPushed)
                return true;
            if (step == STEP::kFound)
                Succeeded(m_stack[top]);
        }
        return false;
    }

    void Succeeded(FRAME& frame)
    {
        const uint16_t c = m_pathway.waypoints[frame.node].successors[frame.index];
        Entry(frame.node) = Tentative(c);
        frame.found = true;
    }

    PATHWAY& m_pathway;
    uint32_t* m_stamps;
    uint32_t m_stamp = 1;
    uint16_t m_goal = 0;
    std::vector<FRAME> m_stack;
};

// The least-cost routes from every waypoint towards one goal: Dijkstra's
// search from the goal along the edges taken backwards, the cost of a leg
// its length. A waypoint's next hop is the successor its cheapest route
// leaves by; between routes of equal cost the successor nearer the goal
// wins, then the one earlier in the waypoint's list (the order in which a
// search towards the goal tries them). A hop is always a waypoint settled
// before the one that takes it, so following hops reaches the goal.
//
// Every search walks the same legs, so the edges taken backwards are laid
// out once, each with its length, in one array (a waypoint's predecessors
// in link order); a leg's length is the same single-precision number a
// search would measure.
class ROUTES_TOWARDS {
public:
    explicit ROUTES_TOWARDS(const PATHWAY& pathway)
        : m_pathway(pathway),
          m_cost(size_t(pathway.waypoints.size())),
          m_hops(size_t(pathway.waypoints.size())),
          m_settled(size_t(pathway.waypoints.size()), 0),
          m_first(size_t(pathway.waypoints.size()) + 1, 0)
    {
        const int32_t count = pathway.waypoints.size();
        for (int32_t u = 0; u < count; ++u) {
            const qztArray<uint16_t>& into = pathway.waypoints[u].predecessors;
            m_first[size_t(u)] = uint32_t(m_into.size());
            for (int32_t k = 0; k < into.size(); ++k)
                m_into.push_back(LEG{into[k], double(Distance(At(into[k]), At(uint16_t(u))))});
        }
        m_first[size_t(count)] = uint32_t(m_into.size());
        m_heap.reserve(m_into.size() + 1);
    }

    // Each waypoint's next hop towards the goal, kNoRoute where no route
    // leads there (and at the goal itself).
    const std::vector<uint16_t>& Search(uint16_t goal)
    {
        ++m_search;
        std::fill(m_cost.begin(), m_cost.end(), std::numeric_limits<double>::infinity());
        std::fill(m_hops.begin(), m_hops.end(), PATHWAY::kNoRoute);
        m_goal = goal;
        m_cost[goal] = 0.0;
        Push({0.0, goal});
        while (!m_heap.empty()) {
            const auto [cost, u] = Pop();
            if (m_settled[u] == m_search)
                continue;
            m_settled[u] = m_search;
            const LEG* end = m_into.data() + m_first[size_t(u) + 1];
            for (const LEG* leg = m_into.data() + m_first[u]; leg != end; ++leg) {
                const uint16_t x = leg->from;
                if (m_settled[x] == m_search)
                    continue;
                const double through = cost + leg->length;
                if (through < m_cost[x]) {
                    m_cost[x] = through;
                    m_hops[x] = u;
                    Push({through, x});
                } else if (through == m_cost[x] && m_hops[x] != PATHWAY::kNoRoute && Prefers(x, u, m_hops[x])) {
                    // A tie only ever replaces a hop held: a waypoint whose
                    // only routes cost infinity (lengths that overflow) has
                    // none, and keeps none.
                    m_hops[x] = u;
                }
            }
        }
        return m_hops;
    }

private:
    // The heap's items are ordered by cost, then index: equal items are
    // alike, so any heap pops them in the same order.
    using ITEM = std::pair<double, uint16_t>;
    struct LEG {
        uint16_t from;
        double length;
    };

    const qzsPoint3f& At(uint16_t i) const { return m_pathway.waypoints[i].position; }

    void Push(const ITEM& item)
    {
        m_heap.push_back(item);
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<ITEM>());
    }
    ITEM Pop()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<ITEM>());
        const ITEM top = m_heap.back();
        m_heap.pop_back();
        return top;
    }

    // Whether x, between two successors whose routes cost the same, takes
    // `candidate` rather than `held`.
    bool Prefers(uint16_t x, uint16_t candidate, uint16_t held) const
    {
        const qzsPoint3f& goal = At(m_goal);
        const float a = (At(candidate) - goal).norm2(), b = (At(held) - goal).norm2();
        if (a != b)
            return a < b;
        const qztArray<uint16_t>& successors = m_pathway.waypoints[x].successors;
        for (int32_t k = 0; k < successors.size(); ++k)
            if (successors[k] == candidate || successors[k] == held)
                return successors[k] == candidate;
        return false;
    }

    const PATHWAY& m_pathway;
    std::vector<double> m_cost;
    std::vector<uint16_t> m_hops;
    std::vector<uint32_t> m_settled;  // the search that settled the waypoint
    std::vector<uint32_t> m_first;    // a waypoint's first leg in m_into
    std::vector<LEG> m_into;
    uint32_t m_search = 0;
    uint16_t m_goal = 0;
    std::vector<ITEM> m_heap;
};

// The table is filled by goal, a column at a time: columns are gathered in
// blocks of kColumnBlock and written row by row, so that a block's entries
// of one row share a cache line or two instead of each missing its own.
constexpr size_t kColumnBlock = 32;

} // namespace

bool PATHWAY::SearchRoute(uint16_t a, uint16_t b, float cost, float& best)
{
    if (!table || !IsWaypoint(a) || !IsWaypoint(b))
        return false;
    std::vector<uint32_t> stamps(size_t(waypoints.size()));
    for (int32_t i = 0; i < waypoints.size(); ++i)
        stamps[size_t(i)] = waypoints[i].visit;
    ROUTE_SEARCH search(*this, stamps.data());
    search.Begin(1);
    const bool found = search.Run(a, b, cost, best);
    for (int32_t i = 0; i < waypoints.size(); ++i)
        waypoints[i].visit = stamps[size_t(i)] == 1 ? 1 : 0;
    return found;
}

void PATHWAY::PrecalcRoutes()
{
    Unlock();
    const size_t count = size_t(waypoints.size());
    const size_t entries = count * count > 0 ? count * count : 1;
    table = static_cast<uint16_t*>(qzMalloc(entries * sizeof(uint16_t)));
    if (!table) {
        DebugPrint("Pathway : not enough memory for the next-hop table\n");
        return;
    }
    for (size_t k = 0; k < entries; ++k)
        table[k] = kNoRoute;
    for (WAYPOINT& waypoint : waypoints)
        waypoint.visit = 0;
    ROUTES_TOWARDS towards(*this);
    PATHWAY_PROGRESS progress;
    std::vector<uint16_t> block(kColumnBlock * count);
    for (size_t goal = 0; goal < count; ++goal) {
        const std::vector<uint16_t>& hops = towards.Search(uint16_t(goal));
        const size_t column = goal % kColumnBlock;
        for (size_t from = 0; from < count; ++from)
            block[from * kColumnBlock + column] = hops[from];
        if (column + 1 == kColumnBlock || goal + 1 == count) {
            const size_t first = goal - column;
            for (size_t from = 0; from < count; ++from)
                std::copy_n(&block[from * kColumnBlock], column + 1, &table[from * count + first]);
        }
        if (!progress.Due())
            continue;
        // The routes towards this goal: each waypoint's leg to its next hop.
        PathwayDrawCross(waypoints[int32_t(goal)].position, radius);
        for (size_t from = 0; from < count; ++from)
            if (hops[from] != kNoRoute)
                PathwayDrawLeg(waypoints[int32_t(from)].position, waypoints[hops[from]].position);
        progress.Show();
    }
}

bool PATHWAY::FindRoute(PATH* path, PHYSIC* world, const qzsPoint3f& start, const qzsPoint3f& end, bool cast)
{
    path->ClearPoints();
    const int32_t count = waypoints.size();
    if (count == 0 || !table)
        return false;
    const qzsPoint3f way = end - start;
    float travel = way.norm();
    const float sphere[4] = {start.x, start.y, start.z, radius};
    const bool direct = !world->SweepSphere(sphere, &way, &travel, false);
    float bestStart = direct ? way.norm() : kFarAway;
    float bestEnd = bestStart;
    int32_t entry = -1, exit = -1;
    // k becomes the end's waypoint when it is strictly nearer than the best
    // so far and, with cast, in sight of the end.
    const auto consider = [&](int32_t k, const qzsPoint3f& from, float& best, int32_t& chosen) {
        const qzsPoint3f& p = waypoints[k].position;
        const float distance = Distance(p, from);
        if (!(distance < best))
            return;
        const qzsPoint3f ray = p - from;
        PHYSIC_HIT hit;
        if (!cast || !world->RayCast(&from, &ray, &hit, 1)) {
            chosen = k;
            best = distance;
        }
    };
    for (int32_t k = 0; k < count; ++k) {
        consider(k, start, bestStart, entry);
        consider(k, end, bestEnd, exit);
    }

    // The corners of the route, then the path's points made from them.
    std::vector<qzsPoint3f> corners;
    bool found = false;
    if (entry < 0 || exit < 0) {
        if (direct)
            corners = {start, end};
        found = direct;
    } else if (entry == exit) {
        corners = {start, end};
        found = true;
    } else {
        corners.push_back(start);
        found = WalkRoute(start, end, uint16_t(entry), uint16_t(exit), corners);
    }
    AppendRoute(path, corners);
    if (found)
        path->SetHidden(false);
    return found;
}

namespace {

// a + t (b - a), t of p's projection clamped to [0, 1] (a for a segment of
// no length).
qzsPoint3f ProjectOnSegment(const qzsPoint3f& p, const qzsPoint3f& a, const qzsPoint3f& b)
{
    const qzsPoint3f ab = b - a;
    const float length2 = ab.norm2();
    float t = length2 > 0.0f ? ((p - a) * ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return a + ab * t;
}

} // namespace

bool PATHWAY::WalkRoute(const qzsPoint3f& start, const qzsPoint3f& end, uint16_t entry, uint16_t exit,
                        std::vector<qzsPoint3f>& corners) const
{
    const uint16_t first = NextHop(entry, exit);
    if (first == kNoRoute)
        return false;
    corners.push_back(ProjectOnSegment(start, waypoints[entry].position, waypoints[first].position));
    uint16_t last = entry, cur = first;
    for (int32_t hops = 0; cur != exit; ++hops) {
        if (cur == kNoRoute || hops >= waypoints.size())
            return false;
        corners.push_back(waypoints[cur].position);
        last = cur;
        cur = NextHop(cur, exit);
    }
    corners.push_back(ProjectOnSegment(end, waypoints[exit].position, waypoints[last].position));
    corners.push_back(end);
    return true;
}

void PATHWAY::AppendRoute(PATH*& path, const std::vector<qzsPoint3f>& corners)
{
    LOCAL_ROOT root(MainVMThread, &path);
    for (const qzsPoint3f& corner : corners) {
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(corner);
        if (!point)
            return;  // the arena is full
        path->AddPoint(point);
    }
}
