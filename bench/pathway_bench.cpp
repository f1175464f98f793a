// Waypoint networks: the precalculation of the next-hop table and the route
// search between two points, on square grids of waypoints 100 apart linked
// both ways (100 to 10,000 waypoints), with no renderer (the progress
// renders return at once). The outside reference, in the same run, is
// Boost.Graph's breadth-first search over the same edges: from every
// waypoint for the precalculation (the all-pairs work a next-hop table
// stands for), from the entry waypoint for a route.
//
// The precalculation fills an entry for every ordered pair, one least-cost
// search towards each waypoint, so it grows a little faster than the
// square of the count; it is measured up to 4,900 waypoints. Routes at
// every size read a next-hop table made by breadth-first search towards
// each goal (a table the pathway file may hold), so the route search itself
// is measured up to 10,000.
//   build/bin/pathway_bench
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/program_run.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/physic_zant.h"

namespace {

using GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

constexpr float kSpacing = 100.0f;

// A side x side grid linked both ways to its four neighbours.
void BuildGrid(PATHWAY& net, int side)
{
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net.AddWaypoint(qzsPoint3f(float(x) * kSpacing, float(y) * kSpacing, 0.0f));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint16_t i = uint16_t(y * side + x);
            if (x > 0)
                net.AddEdge(i, uint16_t(i - 1)), net.AddEdge(uint16_t(i - 1), i);
            if (y > 0)
                net.AddEdge(i, uint16_t(i - side)), net.AddEdge(uint16_t(i - side), i);
        }
}

// The same waypoints and edges in an empty Boost graph.
void FillBoostGraph(const PATHWAY& net, GRAPH& g)
{
    for (int32_t i = 0; i < net.waypoints.size(); ++i)
        boost::add_vertex(g);
    for (const PATHWAY_EDGE& e : net.edges)
        boost::add_edge(e.from, e.to, g);
}

// Distances in edges from one waypoint to all, by Boost's search.
void BoostSearch(const GRAPH& g, size_t from, std::vector<int>& distance)
{
    distance.assign(boost::num_vertices(g), -1);
    distance[from] = 0;
    auto recorder = boost::make_bfs_visitor(boost::record_distances(distance.data(), boost::on_tree_edge()));
    boost::breadth_first_search(g, boost::vertex(from, g), boost::visitor(recorder));
}

// The next hop towards every goal: a waypoint's neighbour one edge nearer
// the goal (the grid is linked both ways, so distances from the goal are
// distances to it).
void FillTableBySearch(PATHWAY& net, const GRAPH& g)
{
    const size_t n = size_t(net.waypoints.size());
    net.table = static_cast<uint16_t*>(qzMalloc(n * n * sizeof(uint16_t)));
    std::vector<int> distance;
    for (size_t goal = 0; goal < n; ++goal) {
        BoostSearch(g, goal, distance);
        for (size_t a = 0; a < n; ++a) {
            uint16_t hop = PATHWAY::kNoRoute;
            for (uint16_t s : net.waypoints[int32_t(a)].successors)
                if (distance[s] >= 0 && distance[s] + 1 == distance[a]) {
                    hop = s;
                    break;
                }
            net.table[a * n + goal] = hop;
        }
    }
}

// The program, and a held grid pathway of the benchmark's side with its
// edges as a Boost graph.
struct GRID_RUN {
    explicit GRID_RUN(const benchmark::State& state) : side(int(state.range(0)))
    {
        root.value.SetObject(PATHWAY::Create({0, 0, 0}, {0, 0, -981}, kSpacing, 20.0f, 0.0f));
        BuildGrid(Net(), side);
        FillBoostGraph(Net(), graph);
    }
    // Read again after anything that allocates in the arena.
    PATHWAY& Net() { return *static_cast<PATHWAY*>(root.value.GetObject()); }

    PROGRAM_RUN program;
    FIRST_REFERENCE_DATA root;
    int side;
    GRAPH graph;
};

void Precalc(benchmark::State& state)
{
    GRID_RUN run(state);
    for (auto _ : state) {
        run.Net().Unlock();
        run.Net().PrecalcRoutes();
        benchmark::DoNotOptimize(run.Net().table);
    }
    state.counters["waypoints"] = double(run.Net().waypoints.size());
}

void BoostAllPairs(benchmark::State& state)
{
    GRID_RUN run(state);
    std::vector<int> distance;
    for (auto _ : state)
        for (size_t from = 0; from < boost::num_vertices(run.graph); ++from) {
            BoostSearch(run.graph, from, distance);
            benchmark::DoNotOptimize(distance.data());
        }
    state.counters["waypoints"] = double(boost::num_vertices(run.graph));
}

// Start and end points scattered over the grid, a little off the
// waypoints.
std::vector<qzsPoint3f> Ends(int side)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> over(0.0f, float(side - 1) * kSpacing);
    std::vector<qzsPoint3f> out;
    for (int i = 0; i < 256; ++i)
        out.emplace_back(over(random), over(random), 10.0f);
    return out;
}

void FindRoute(benchmark::State& state)
{
    GRID_RUN run(state);
    PHYSIC_ZANT world;
    FIRST_REFERENCE_DATA pathRoot;
    pathRoot.value.SetObject(PATH::Create());
    FillTableBySearch(run.Net(), run.graph);
    const std::vector<qzsPoint3f> ends = Ends(run.side);
    size_t k = 0, points = 0;
    for (auto _ : state) {
        const auto path = [&] { return static_cast<PATH*>(pathRoot.value.GetObject()); };
        const bool found = run.Net().FindRoute(path(), &world, ends[k % ends.size()], ends[(k + 97) % ends.size()], true);
        points += found ? size_t(path()->points.size()) : 0;
        ++k;
    }
    state.counters["waypoints"] = double(run.Net().waypoints.size());
    state.counters["points_per_route"] = double(points) / double(std::max<size_t>(k, 1));
}

// The reference of a route: one breadth-first search from the waypoint
// nearest the start.
void BoostRoute(benchmark::State& state)
{
    GRID_RUN run(state);
    const std::vector<qzsPoint3f> ends = Ends(run.side);
    std::vector<int> distance;
    size_t k = 0;
    for (auto _ : state) {
        const qzsPoint3f& start = ends[k++ % ends.size()];
        const int nearest = int(std::lround(start.y / kSpacing)) * run.side + int(std::lround(start.x / kSpacing));
        BoostSearch(run.graph, size_t(nearest), distance);
        benchmark::DoNotOptimize(distance.data());
    }
    state.counters["waypoints"] = double(boost::num_vertices(run.graph));
}

} // namespace

// Sides 10, 20, 35 and 70 (100 to 4,900 waypoints) for the precalculation;
// routes and the reference at 10 to 100 (100 to 10,000 waypoints).
BENCHMARK(Precalc)->Arg(10)->Arg(20)->Arg(35)->Arg(70)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BoostAllPairs)->Arg(10)->Arg(20)->Arg(35)->Arg(50)->Arg(71)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(FindRoute)->Arg(10)->Arg(20)->Arg(35)->Arg(50)->Arg(71)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostRoute)->Arg(10)->Arg(20)->Arg(35)->Arg(50)->Arg(71)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
