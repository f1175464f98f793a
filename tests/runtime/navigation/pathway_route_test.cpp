// Routes through waypoint networks: the next-hop table against a
// breadth-first search of the test's own edge lists (reachability, hops
// along edges within the count), route costs against Dijkstra's on chains,
// trees and grids linked both ways (on chains and trees the very table the
// depth-first search of one pair gives when run for every pair), a trap
// where that search misses the best route (its whole table worked out by
// hand) and the precalculation does not, FindRoute's
// cases with and without ray casts, and the search and the pruning walk
// along a 30,000-waypoint chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <string>
#include <limits>
#include <queue>
#include <random>
#include <set>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "tests/runtime/navigation/pathway_fixture.h"

namespace {

constexpr uint16_t X = PATHWAY::kNoRoute;

struct GRAPH {
    std::vector<qzsPoint3f> points;
    EDGE_LIST edges;
};

// Who can be reached from a, by breadth-first search.
std::vector<bool> Reachable(const GRAPH& g, int a)
{
    std::vector<std::vector<int>> out(g.points.size());
    for (const auto& e : g.edges)
        out[size_t(e.first)].push_back(e.second);
    std::vector<bool> seen(g.points.size(), false);
    std::queue<int> queue;
    seen[size_t(a)] = true;
    queue.push(a);
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop();
        for (int w : out[size_t(v)])
            if (!seen[size_t(w)]) {
                seen[size_t(w)] = true;
                queue.push(w);
            }
    }
    return seen;
}

// The least cost from a to every waypoint over edges weighted by their
// length, in double precision.
std::vector<double> Dijkstra(const GRAPH& g, int a)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> cost(g.points.size(), inf);
    std::vector<std::vector<int>> out(g.points.size());
    for (const auto& e : g.edges)
        out[size_t(e.first)].push_back(e.second);
    using ITEM = std::pair<double, int>;
    std::priority_queue<ITEM, std::vector<ITEM>, std::greater<ITEM>> queue;
    cost[size_t(a)] = 0.0;
    queue.push({0.0, a});
    while (!queue.empty()) {
        const auto [c, v] = queue.top();
        queue.pop();
        if (c > cost[size_t(v)])
            continue;
        for (int w : out[size_t(v)]) {
            const double next = c + Dist(Of(g.points[size_t(v)]), Of(g.points[size_t(w)]));
            if (next < cost[size_t(w)]) {
                cost[size_t(w)] = next;
                queue.push({next, w});
            }
        }
    }
    return cost;
}

// Both directions of every link.
EDGE_LIST BothWays(const EDGE_LIST& links)
{
    EDGE_LIST out;
    for (const auto& l : links) {
        out.push_back(l);
        out.emplace_back(l.second, l.first);
    }
    return out;
}

class PathwayRouteTest : public PathwayTest {
protected:
    size_t Precalculated(const GRAPH& g)
    {
        const size_t slot = NewPathway();
        Build(Net(slot), g.points, g.edges);
        Net(slot).PrecalcRoutes();
        EXPECT_TRUE(Net(slot).IsLocked());
        return slot;
    }

    // The table the search of one pair gives when it is run for every
    // ordered pair, the source in the outer loop and the goal in the inner
    // one, each with every visit mark cleared and no cost bound, and the
    // route it finds settled hop by hop: the precalculation as the
    // depth-first search of one pair defines it.
    static std::vector<uint16_t> PairByPairTable(PATHWAY& net)
    {
        const int n = net.waypoints.size();
        net.Unlock();
        net.table = static_cast<uint16_t*>(qzMalloc(size_t(std::max(n * n, 1)) * sizeof(uint16_t)));
        std::fill(net.table, net.table + n * n, X);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (i == j)
                    continue;
                for (WAYPOINT& w : net.waypoints)
                    w.visit = 0;
                float best = 1e9f;
                net.SearchRoute(uint16_t(i), uint16_t(j), 0.0f, best);
                int cur = i;
                for (int hops = 0; hops < n; ++hops) {
                    uint16_t& entry = net.table[cur * n + j];
                    if (entry != X && int16_t(entry) < 0)
                        entry = uint16_t(-2 - int32_t(int16_t(entry)));
                    if (entry == X || entry == j)
                        break;
                    cur = entry;
                }
            }
        std::vector<uint16_t> table(net.table, net.table + n * n);
        net.Unlock();
        return table;
    }

    // The table's route from a to b along the test's edges: its cost, or
    // -1 when it has none; fails the test when a hop is no edge or the
    // route is longer than the count.
    static double RouteCost(const PATHWAY& net, const GRAPH& g, int a, int b)
    {
        const std::set<std::pair<int, int>> edges(g.edges.begin(), g.edges.end());
        const int n = int(g.points.size());
        double cost = 0.0;
        int cur = a;
        for (int hops = 0; hops < n; ++hops) {
            const int next = net.NextHop(cur, b);
            if (next == X)
                return -1.0;
            EXPECT_TRUE(edges.count({cur, next})) << cur << " -> " << next;
            cost += Dist(Of(g.points[size_t(cur)]), Of(g.points[size_t(next)]));
            if (next == b)
                return cost;
            cur = next;
        }
        ADD_FAILURE() << "no arrival within " << n << " hops from " << a << " to " << b;
        return -1.0;
    }

    // Reachability and hops against the breadth-first search; with
    // `shortest`, each route's cost against Dijkstra's too; with
    // `samePairByPair`, the whole table against the pair-by-pair search's
    // (where routes of equal cost leave it no choice).
    void ExpectRoutes(const GRAPH& g, bool shortest, bool samePairByPair = false)
    {
        const size_t slot = Precalculated(g);
        const int n = int(g.points.size());
        if (samePairByPair) {
            const size_t twin = NewPathway();
            Build(Net(twin), g.points, g.edges);
            EXPECT_EQ(std::vector<uint16_t>(Net(slot).table, Net(slot).table + n * n), PairByPairTable(Net(twin)));
        }
        for (int a = 0; a < n; ++a) {
            const std::vector<bool> reach = Reachable(g, a);
            const std::vector<double> best = shortest ? Dijkstra(g, a) : std::vector<double>();
            for (int b = 0; b < n; ++b) {
                if (a == b) {
                    EXPECT_EQ(Net(slot).NextHop(a, b), X);
                    continue;
                }
                EXPECT_EQ(Net(slot).NextHop(a, b) != X, bool(reach[size_t(b)])) << a << " " << b;
                if (!reach[size_t(b)])
                    continue;
                const double cost = RouteCost(Net(slot), g, a, b);
                EXPECT_GT(cost, 0.0);
                if (shortest) {
                    EXPECT_NEAR(cost, best[size_t(b)], 1e-4 * best[size_t(b)]) << a << " " << b;
                }
            }
        }
    }
};

} // namespace

TEST_F(PathwayRouteTest, NextHopsReachWhatABreadthFirstSearchReaches)
{
    std::mt19937 random(60);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    for (int n : {1, 2, 5, 12, 25, 40}) {
        for (int density : {1, 2, 4}) {
            GRAPH g;
            for (int i = 0; i < n; ++i)
                g.points.emplace_back(coordinate(random), coordinate(random), coordinate(random) * 0.1f);
            std::uniform_int_distribution<int> pick(0, n - 1);
            for (int e = 0; e < n * density / 2; ++e) {
                const int a = pick(random), b = pick(random);
                if (a != b && std::find(g.edges.begin(), g.edges.end(), std::make_pair(a, b)) == g.edges.end())
                    g.edges.emplace_back(a, b);
            }
            ExpectRoutes(g, false);
        }
    }
}

// An edge too long to measure in single precision (its length overflows
// to infinity) costs as much as no route at all: the search must not take
// it as a tie with a hop the waypoint never held (which named no waypoint,
// read past the list), and no route crosses it.
TEST_F(PathwayRouteTest, AnEdgeTooLongToMeasureIsNoRoute)
{
    // 0 and 1 are 1.5e19 apart; 2 is linked to 1 only, 3e19 from it, and
    // the square of that length overflows.
    const size_t slot = NewPathway();
    Build(Net(slot), {qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.5e19f, 0.0f, 0.0f), qzsPoint3f(-1.5e19f, 0.0f, 0.0f)},
          {{0, 1}, {1, 0}, {1, 2}, {2, 1}});
    Net(slot).PrecalcRoutes();
    ASSERT_NE(Net(slot).table, nullptr);
    const size_t n = 3;
    EXPECT_EQ(Net(slot).table[0 * n + 1], 1);
    EXPECT_EQ(Net(slot).table[1 * n + 0], 0);
    for (const auto& [from, to] : {std::pair<size_t, size_t>{1, 2}, {0, 2}, {2, 1}, {2, 0}})
        EXPECT_EQ(Net(slot).table[from * n + to], PATHWAY::kNoRoute) << from << " to " << to;
}

TEST_F(PathwayRouteTest, ChainsTreesAndGridsLinkedBothWaysGetTheLeastCost)
{
    std::mt19937 random(61);
    std::uniform_real_distribution<float> jitter(-40.0f, 40.0f);
    GRAPH chain;
    for (int i = 0; i < 30; ++i) {
        chain.points.emplace_back(i * 100.0f + jitter(random), jitter(random) * 3.0f, 0.0f);
        if (i > 0)
            chain.edges.emplace_back(i - 1, i);
    }
    chain.edges = BothWays(chain.edges);
    ExpectRoutes(chain, true, true);

    GRAPH tree;
    for (int i = 0; i < 40; ++i) {
        tree.points.emplace_back(jitter(random) * 20.0f, jitter(random) * 20.0f, jitter(random));
        if (i > 0)
            tree.edges.emplace_back(std::uniform_int_distribution<int>(0, i - 1)(random), i);
    }
    tree.edges = BothWays(tree.edges);
    ExpectRoutes(tree, true, true);

    GRAPH grid;
    const int side = 8;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            grid.points.emplace_back(x * 100.0f, y * 100.0f, 0.0f);
            if (x > 0)
                grid.edges.emplace_back(y * side + x - 1, y * side + x);
            if (y > 0)
                grid.edges.emplace_back((y - 1) * side + x, y * side + x);
        }
    grid.edges = BothWays(grid.edges);
    ExpectRoutes(grid, true);
}

TEST_F(PathwayRouteTest, ATrapOfThePairSearchCostsMoreThanTheOptimumWhichThePrecalculationTakes)
{
    // A at 0 reaches C through X or Y, then B. X lies nearer to B, so the
    // search of the pair A, B tries it first and settles C through it; Y
    // then finds C visited. From Y alone, C and B settle the cheap way.
    const GRAPH g{{{0, 0, 0}, {90, 60, 0}, {30, 0, 0}, {80, 0, 0}, {100, 0, 0}},  // A X Y C B
                  {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}}};
    const size_t twin = NewPathway();
    Build(Net(twin), g.points, g.edges);
    const std::vector<uint16_t> trapped = {
        X, 1, 2, 2, 1,  // A: to C through Y (nearer C), to B through X
        X, X, X, 3, 3,  //
        X, X, X, 3, 3,  //
        X, X, X, X, 4,  //
        X, X, X, X, X,
    };
    EXPECT_EQ(PairByPairTable(Net(twin)), trapped);
    const double optimum = Dijkstra(g, 0)[4];
    EXPECT_NEAR(optimum, 100.0, 1e-9);
    const double trappedCost = std::sqrt(90.0 * 90 + 60 * 60) + std::sqrt(10.0 * 10 + 60 * 60) + 20.0;
    EXPECT_GT(trappedCost, optimum);

    // The precalculation searches towards each goal for the least cost: A
    // goes to B through Y as well.
    const size_t slot = Precalculated(g);
    std::vector<uint16_t> least = trapped;
    least[4] = 2;
    EXPECT_EQ(std::vector<uint16_t>(Net(slot).table, Net(slot).table + 25), least);
    EXPECT_NEAR(RouteCost(Net(slot), g, 0, 4), optimum, 1e-4);
}

namespace {

// A corridor of three waypoints linked both ways, a wall across the
// straight way at x = 500.
class PathwayFindRouteTest : public PathwayRouteTest {
protected:
    void SetUp() override
    {
        PathwayRouteTest::SetUp();
        AddWall(500, 30, 500, 400, 300);
        net = NewPathway();
        Build(Net(net), corridor, BothWays({{0, 1}, {1, 2}}));
        Net(net).PrecalcRoutes();
        path = Hold(PATH::Create());
    }

    std::vector<R3> Route(const qzsPoint3f& start, const qzsPoint3f& end, bool cast, bool& found)
    {
        found = Net(net).FindRoute(&At<PATH>(path), &world, start, end, cast);
        std::vector<R3> out;
        const PATH& p = At<PATH>(path);
        for (int32_t i = 0; i < p.points.size(); ++i)
            out.push_back(Of(p.points[i]->position));
        return out;
    }

    // The point of segment a-b nearest p, by the rule's clamped projection.
    static R3 Project(const R3& p, const R3& a, const R3& b)
    {
        const R3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
        double t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) /
                   (ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
        t = std::max(0.0, std::min(1.0, t));
        return {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
    }

    static void ExpectPoints(const std::vector<R3>& got, const std::vector<R3>& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LT(Dist(got[i], want[i]), 1e-3) << i;
    }

    R3 W(int i) const { return Of(corridor[size_t(i)]); }

    const std::vector<qzsPoint3f> corridor = {{0, 0, 50}, {500, 0, 50}, {1000, 0, 50}};
    size_t net = 0, path = 0;
};

} // namespace

TEST_F(PathwayFindRouteTest, RoutesRunFromTheProjectionsThroughTheNetwork)
{
    bool found = false;
    // Free and nearer each other than any waypoint: straight.
    const qzsPoint3f a(100, 300, 50), b(150, 300, 50);
    ExpectPoints(Route(a, b, true, found), {Of(a), Of(b)});
    EXPECT_TRUE(found);
    EXPECT_FALSE(At<PATH>(path).hidden);

    // Blocked: into the network at its nearest waypoint, out at the one
    // nearest the end, with projections inside the first and last legs.
    for (bool cast : {false, true}) {
        const qzsPoint3f s(100, 200, 50), e(900, 200, 50);
        ExpectPoints(Route(s, e, cast, found),
                     {Of(s), Project(Of(s), W(0), W(1)), W(1), Project(Of(e), W(2), W(1)), Of(e)});
        EXPECT_TRUE(found);
    }
    // Projections clamped to the waypoints themselves.
    const qzsPoint3f s(-300, 50, 50), e(1300, 50, 50);
    ExpectPoints(Route(s, e, true, found), {Of(s), W(0), W(1), W(2), Of(e)});
    EXPECT_TRUE(found);
    // Both ends nearest the same waypoint: straight.
    const qzsPoint3f s1(450, 100, 50), e1(550, 100, 50);
    ExpectPoints(Route(s1, e1, true, found), {Of(s1), Of(e1)});
    EXPECT_TRUE(found);
}

TEST_F(PathwayFindRouteTest, CastsSkipWaypointsHiddenFromTheEnds)
{
    bool found = false;
    const qzsPoint3f s(100, 200, 50), e(900, 200, 50);
    AddWall(0, 100, 200, 100, 300);  // hides waypoint 0 from the start
    ExpectPoints(Route(s, e, false, found),
                 {Of(s), Project(Of(s), W(0), W(1)), W(1), Project(Of(e), W(2), W(1)), Of(e)});
    ExpectPoints(Route(s, e, true, found), {Of(s), Project(Of(s), W(1), W(2)), Project(Of(e), W(2), W(1)), Of(e)});
    EXPECT_TRUE(found);
    AddWall(800, 100, 1000, 100, 300);  // hides waypoint 2 from the end
    ExpectPoints(Route(s, e, true, found), {Of(s), Of(e)});  // both at waypoint 1
    EXPECT_TRUE(found);
    // Nothing in sight of a blocked start: no route.
    AddWall(-1000, 150, 2000, 150, 300);
    ExpectPoints(Route(s, e, true, found), {});
    EXPECT_FALSE(found);
    ExpectPoints(Route(s, e, false, found),
                 {Of(s), Project(Of(s), W(0), W(1)), W(1), Project(Of(e), W(2), W(1)), Of(e)});
}

TEST_F(PathwayFindRouteTest, NoTableOrNoWayToTheExit)
{
    bool found = true;
    const qzsPoint3f s(100, 200, 50), e(900, 200, 50);
    Net(net).Unlock();
    ExpectPoints(Route(s, e, false, found), {});
    EXPECT_FALSE(found);
    // Only 1 -> 0 and 1 <-> 2: from 0 nothing is reached.
    Net(net).RemoveEdge(Net(net).FindEdge(0, 1));
    Net(net).PrecalcRoutes();
    ExpectPoints(Route(s, e, false, found), {Of(s)});
    EXPECT_FALSE(found);
    const size_t empty = NewPathway();
    Net(empty).PrecalcRoutes();
    EXPECT_FALSE(Net(empty).FindRoute(&At<PATH>(path), &world, s, e, false));
}

TEST_F(PathwayRouteTest, TheSearchAndThePruningWalkAlongA30000WaypointChain)
{
    const int n = 30000;
    const size_t slot = NewPathway(100.0f, 20.0f);
    PATHWAY& net = Net(slot);
    EDGE_LIST links;
    std::vector<qzsPoint3f> points;
    for (int i = 0; i < n; ++i) {
        points.emplace_back(float(i) * 10.0f, 0.0f, 0.0f);
        if (i > 0)
            links.emplace_back(i - 1, i);
    }
    Build(net, points, BothWays(links));
    // The search of one goal reads and writes only that goal's column: the
    // rest of the table's pages are never touched.
    const size_t goal = n - 1;
    net.table = static_cast<uint16_t*>(qzMalloc(size_t(n) * n * sizeof(uint16_t)));
    ASSERT_NE(net.table, nullptr);
    for (size_t a = 0; a < size_t(n); ++a)
        net.table[a * n + goal] = X;
    float best = 1e9f;
    ASSERT_TRUE(net.SearchRoute(0, uint16_t(goal), 0.0f, best));
    EXPECT_EQ(best, 10.0f * (n - 1));  // sums of whole tens stay exact
    for (size_t a = 0; a < goal; ++a)
        ASSERT_EQ(net.table[a * n + goal], uint16_t(-2 - int(a + 1))) << a;  // tentative hop a + 1
    for (int i = 0; i < n - 1; ++i)
        ASSERT_EQ(net.waypoints[i].visit, 1) << i;
    net.Unlock();

    // Every waypoint kept: the walk goes down the whole chain.
    for (WAYPOINT& w : net.waypoints)
        w.keep = 1, w.visit = 0;
    net.Prune(&world, 0);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(net.waypoints[i].visit, 1) << i;
    EXPECT_EQ(Edges(net), BothWays(links));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The address space the process holds now, in bytes (the sanitizers
// reserve too much of it for this test's limit).
size_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return size_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

} // namespace

TEST_F(PathwayRouteTest, ATableThatCannotBeMadeLeavesThePathwayUnlockedWithAMessage)
{
    const size_t slot = NewPathway();
    for (int i = 0; i < PATHWAY::kMaxWaypoints; ++i)
        Net(slot).AddWaypoint(qzsPoint3f(float(i), 0.0f, 0.0f));
    // 32,767 squared entries take 2 GB: in a child whose address space
    // cannot grow by half of that, the table is refused.
    PATHWAY& net = Net(slot);
    const auto precalcWithLittleRoom = [&net] {
        rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = AddressSpaceInUse() + (size_t(1) << 30);
        setrlimit(RLIMIT_AS, &limit);
        alarm(20);  // a table that was made would take hours to fill
        net.PrecalcRoutes();
        std::exit(net.IsLocked() ? 1 : 0);
    };
    EXPECT_EXIT(precalcWithLittleRoom(), testing::ExitedWithCode(0),
                "Pathway : not enough memory for the next-hop table");
}
#endif
