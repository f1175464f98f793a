// The next-hop table entry by entry against the test's own least-cost
// search: for every goal, a plain Dijkstra over an array (no heap) gives
// each waypoint's cost to the goal, summed in double precision from the
// goal outwards over legs measured in single precision; a waypoint's hop
// is then, among its successors whose cost plus the leg equals its own,
// the one nearest the goal, then the one earliest in its list. Grids (full
// of ties), grids with holes and one-way links, layered grids and random
// networks on an integer lattice, in several components. The precalculation
// must give exactly this table, whatever way it finds it.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "tests/runtime/navigation/pathway_fixture.h"

namespace {

constexpr uint16_t kNoHop = PATHWAY::kNoRoute;

struct NETWORK {
    const char* name;
    std::vector<qzsPoint3f> points;
    EDGE_LIST edges;
};

float Leg(const qzsPoint3f& a, const qzsPoint3f& b) { return (a - b).norm(); }

// The table worked out from the rules above, row-major like the pathway's.
std::vector<uint16_t> ExpectedTable(const NETWORK& net)
{
    const size_t n = net.points.size();
    std::vector<std::vector<int>> successors(n);
    for (const auto& e : net.edges)
        successors[size_t(e.first)].push_back(e.second);
    std::vector<uint16_t> table(n * n, kNoHop);
    const double inf = std::numeric_limits<double>::infinity();
    for (size_t goal = 0; goal < n; ++goal) {
        std::vector<double> cost(n, inf);
        std::vector<bool> done(n, false);
        cost[goal] = 0.0;
        for (;;) {
            size_t u = n;
            for (size_t v = 0; v < n; ++v)
                if (!done[v] && cost[v] < inf && (u == n || cost[v] < cost[u]))
                    u = v;
            if (u == n)
                break;
            done[u] = true;
            for (size_t x = 0; x < n; ++x)
                for (int s : successors[x])
                    if (size_t(s) == u && !done[x])
                        cost[x] = std::min(cost[x], cost[u] + double(Leg(net.points[x], net.points[u])));
        }
        const qzsPoint3f& g = net.points[goal];
        for (size_t x = 0; x < n; ++x) {
            if (x == goal || cost[x] == inf)
                continue;
            int hop = -1;
            for (int s : successors[x]) {
                if (cost[size_t(s)] + double(Leg(net.points[x], net.points[size_t(s)])) != cost[x])
                    continue;
                if (hop < 0 || (net.points[size_t(s)] - g).norm2() < (net.points[size_t(hop)] - g).norm2())
                    hop = s;
            }
            table[x * n + goal] = uint16_t(hop);
        }
    }
    return table;
}

EDGE_LIST LinkedBothWays(const EDGE_LIST& links)
{
    EDGE_LIST out;
    for (const auto& l : links) {
        out.push_back(l);
        out.emplace_back(l.second, l.first);
    }
    return out;
}

// A side x side grid at the spacing, every `layers` deep, linked both ways
// to its neighbours (and up and down between layers).
NETWORK Grid(const char* name, int side, int layers, float spacing)
{
    NETWORK net{name, {}, {}};
    EDGE_LIST links;
    const auto at = [&](int x, int y, int z) { return (z * side + y) * side + x; };
    for (int z = 0; z < layers; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                net.points.emplace_back(float(x) * spacing, float(y) * spacing, float(z) * spacing);
                if (x > 0)
                    links.emplace_back(at(x - 1, y, z), at(x, y, z));
                if (y > 0)
                    links.emplace_back(at(x, y - 1, z), at(x, y, z));
                if (z > 0)
                    links.emplace_back(at(x, y, z - 1), at(x, y, z));
            }
    net.edges = LinkedBothWays(links);
    return net;
}

std::vector<NETWORK> Networks()
{
    std::vector<NETWORK> out;
    out.push_back(Grid("grid 15 x 15", 15, 1, 100.0f));
    out.push_back(Grid("grid 6 x 6 x 4", 6, 4, 50.0f));

    // A grid with diagonals, holes and one-way links, in the order a
    // generated network might list them.
    std::mt19937 random(112);
    {
        NETWORK net = Grid("grid with holes", 14, 1, 100.0f);
        const int side = 14;
        EDGE_LIST kept;
        for (const auto& e : net.edges)
            if (std::uniform_int_distribution<int>(0, 9)(random) > 1)
                kept.push_back(e);
        for (int y = 1; y < side; ++y)
            for (int x = 1; x < side; x += 2)
                kept.emplace_back(y * side + x, (y - 1) * side + x - 1);
        net.edges = kept;
        out.push_back(net);
    }
    // Random points of an integer lattice, so many legs measure the same,
    // with random links: several components and dead ends.
    for (int density : {2, 4}) {
        NETWORK net{density == 2 ? "sparse lattice" : "dense lattice", {}, {}};
        const int n = 180;
        std::uniform_int_distribution<int> coordinate(0, 12);
        std::set<std::tuple<int, int, int>> used;
        while (int(net.points.size()) < n) {
            const int x = coordinate(random), y = coordinate(random), z = coordinate(random) / 6;
            if (used.insert({x, y, z}).second)
                net.points.emplace_back(float(x) * 30.0f, float(y) * 30.0f, float(z) * 30.0f);
        }
        std::uniform_int_distribution<int> pick(0, n - 1);
        std::set<std::pair<int, int>> seen;
        for (int e = 0; e < n * density; ++e) {
            const int a = pick(random);
            const int b = std::uniform_int_distribution<int>(0, 3)(random) ? (a + 1 + pick(random) % 6) % n : pick(random);
            if (a != b && seen.insert({a, b}).second)
                net.edges.emplace_back(a, b);
        }
        out.push_back(net);
    }
    return out;
}

class PathwayTableTest : public PathwayTest {};

} // namespace

TEST_F(PathwayTableTest, EveryEntryIsTheLeastCostHopWithItsTieRules)
{
    for (const NETWORK& network : Networks()) {
        SCOPED_TRACE(network.name);
        const size_t slot = NewPathway();
        Build(Net(slot), network.points, network.edges);
        const EDGE_LIST before = Edges(Net(slot));
        Net(slot).PrecalcRoutes();
        const PATHWAY& net = Net(slot);
        ASSERT_NE(net.table, nullptr);
        const size_t n = network.points.size();
        const std::vector<uint16_t> expected = ExpectedTable(network);
        size_t wrong = 0, routes = 0;
        for (size_t k = 0; k < n * n; ++k) {
            routes += expected[k] != kNoHop;
            if (net.table[k] != expected[k] && ++wrong <= 5)
                ADD_FAILURE() << "from " << k / n << " to " << k % n << ": " << net.table[k] << ", expected "
                              << expected[k];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(routes, n);  // the networks have routes to compare
        // The precalculation changes neither the edges nor the order of
        // the link lists.
        EXPECT_EQ(Edges(net), before);
        std::vector<std::vector<int>> successors(n);
        for (const auto& e : network.edges)
            successors[size_t(e.first)].push_back(e.second);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(List(net.waypoints[int32_t(i)].successors), successors[i]) << "waypoint " << i;
    }
}
