// The waypoint network's editing tools as a game runs them, with Quellin
// drawing their progress into the active scene (1280 x 720) on the wall
// clock:
//
// - BM_PrecalcDrawn/rows: `_PrecalcPaths`'s precalculation of a grid of
//   75 columns, 100 apart and linked both ways, with 8 to 60 rows (600 to
//   4,500 waypoints); BM_PrecalcHeadless/rows, the same without a
//   renderer. The outside reference in the same run, BM_BoostDijkstra/rows,
//   is Boost.Graph's Dijkstra search over the same edges weighted by their
//   length from every waypoint: the all-pairs work a next-hop table stands
//   for.
// - BM_RoomDrawn/metres: `_AutomaticPathway` then `_SimplifyPathway` of a
//   square room (a floor and four walls 2.5 m high) of 10 to 20 m at step
//   50 (1 m = 100), the pathway's plane at the top of the walls and the
//   seed 30 above the floor, counters for each tool's seconds. The reference,
//   BM_RoomSweeps/metres, is the plain lattice walk over the same room
//   that makes the same inside test and two sphere sweeps a probe as a
//   generation: what the physics alone costs.
//
// Times are wall-clock seconds (the renderer draws on its own thread).
//   build-bench/bin/pathway_tools_bench
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/program_run.h"
#include "runtime/level/level.h"
#include "runtime/scene/scene.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic_zant.h"
#include "tests/support/manual_timer.h"

namespace {

using GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

constexpr int kColumns = 75;
constexpr float kSpacing = 100.0f;

// The program with Quellin and an active scene, made once; the progress
// display paces itself on the wall clock. Without a renderer is rendering
// switched off (`renderOn` 0): the render then returns at once.
// The program with Quellin drawing a 1280 x 720 target and an active
// scene, made once, as a game's editor runs the tools; its clock is the
// wall clock while it runs, and the manual one again for its end, which
// takes the manual clock away.
struct DRAWN_RUN {
    PROGRAM_RUN program;
    SCENE* scene = nullptr;
    bool started = false;

    DRAWN_RUN()
    {
        manual_clock::Uninstall();
        program.engine->rendererKind = 0;
        qzsGfxInfo info;
        info.width = 1280;
        info.height = 720;
        started = program.engine->StartRenderer(info);
        scene = new SCENE();
        program.engine->activeScene = scene;
        scene->SetName(STRING("S"));
        program.engine->AddScene(scene);
        scene->SetLevel(new LEVEL(scene));
    }
    ~DRAWN_RUN() { manual_clock::Install(); }
};

DRAWN_RUN& Run()
{
    static std::unique_ptr<DRAWN_RUN> run(new DRAWN_RUN());
    return *run;
}

bool Ready(benchmark::State& state, DRAWN_RUN& run, bool drawn)
{
    run.program.engine->renderOn = drawn ? 1 : 0;
    if (drawn && (!run.started || !qzGetGfxHandle() || !run.program.engine->RendersActiveScene())) {
        state.SkipWithError("the renderer did not start");
        return false;
    }
    return true;
}

// kColumns x rows waypoints linked both ways to their four neighbours.
void BuildGrid(PATHWAY& net, int rows)
{
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kColumns; ++x)
            net.AddWaypoint(qzsPoint3f(float(x) * kSpacing, float(y) * kSpacing, 0.0f));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const uint16_t i = uint16_t(y * kColumns + x);
            if (x > 0)
                net.AddEdge(i, uint16_t(i - 1)), net.AddEdge(uint16_t(i - 1), i);
            if (y > 0)
                net.AddEdge(i, uint16_t(i - kColumns)), net.AddEdge(uint16_t(i - kColumns), i);
        }
}

void Precalc(benchmark::State& state, bool drawn)
{
    DRAWN_RUN& run = Run();
    if (!Ready(state, run, drawn))
        return;
    FIRST_REFERENCE_DATA root;
    root.value.SetObject(PATHWAY::Create({0, 0, 0}, {0, 0, -981}, kSpacing, 20.0f, 0.0f));
    const auto net = [&] { return static_cast<PATHWAY*>(root.value.GetObject()); };
    BuildGrid(*net(), int(state.range(0)));
    for (auto _ : state) {
        net()->Unlock();
        net()->PrecalcRoutes();
        benchmark::DoNotOptimize(net()->table);
    }
    state.counters["waypoints"] = double(net()->waypoints.size());
    state.SetComplexityN(net()->waypoints.size());
}

void BM_PrecalcDrawn(benchmark::State& state) { Precalc(state, true); }
void BM_PrecalcHeadless(benchmark::State& state) { Precalc(state, false); }

void BM_BoostDijkstra(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const int n = rows * kColumns;
    GRAPH g(static_cast<size_t>(n));
    const auto at = [](int i) { return qzsPoint3f(float(i % kColumns) * kSpacing, float(i / kColumns) * kSpacing, 0.0f); };
    for (int i = 0; i < n; ++i)
        for (int j : {i - 1, i + 1, i - kColumns, i + kColumns}) {
            const bool neighbour = j >= 0 && j < n && (j / kColumns == i / kColumns || j % kColumns == i % kColumns);
            if (neighbour)
                boost::add_edge(size_t(i), size_t(j), (at(i) - at(j)).norm(), g);
        }
    std::vector<float> distance(static_cast<size_t>(n));
    std::vector<size_t> parent(static_cast<size_t>(n));
    for (auto _ : state)
        for (int from = 0; from < n; ++from) {
            boost::dijkstra_shortest_paths(g, size_t(from),
                                           boost::distance_map(distance.data()).predecessor_map(parent.data()));
            benchmark::DoNotOptimize(distance.data());
        }
    state.counters["waypoints"] = double(n);
    state.SetComplexityN(n);
}

// ---------------------------------------------------------------- room

constexpr float kStep = 50.0f;
constexpr float kRadius = 20.0f;
constexpr float kWallHeight = 250.0f;

// A floor at height 0 over the square of the side, and four two-sided
// walls round it.
void BuildRoom(PHYSIC_ZANT& world, float side)
{
    std::vector<STATIC_TRIANGLE> list;
    const auto triangle = [&](const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c) {
        STATIC_TRIANGLE t;
        t.corners[0] = a, t.corners[1] = b, t.corners[2] = c;
        list.push_back(t);
    };
    const auto quad = [&](const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c, const qzsPoint3f& d,
                          bool twoSided) {
        triangle(a, b, c), triangle(a, c, d);
        if (twoSided)
            triangle(a, c, b), triangle(a, d, c);
    };
    const float h = side / 2.0f;
    quad({-h, -h, 0.0f}, {h, -h, 0.0f}, {h, h, 0.0f}, {-h, h, 0.0f}, false);
    const float corners[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    for (int k = 0; k < 4; ++k) {
        const float *a = corners[k], *b = corners[k + 1];
        quad({a[0], a[1], 0.0f}, {b[0], b[1], 0.0f}, {b[0], b[1], kWallHeight}, {a[0], a[1], kWallHeight}, true);
    }
    world.AddStaticTriangles(StaticTrianglesOf(std::move(list)));
}

double Seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_RoomDrawn(benchmark::State& state)
{
    DRAWN_RUN& run = Run();
    if (!Ready(state, run, true))
        return;
    PHYSIC_ZANT world;
    BuildRoom(world, float(state.range(0)) * 100.0f);
    double generation = 0.0, simplification = 0.0;
    size_t grown = 0, kept = 0;
    for (auto _ : state) {
        FIRST_REFERENCE_DATA root;
        root.value.SetObject(
            PATHWAY::Create(qzsPoint3f(0.0f, 0.0f, kWallHeight), {0, 0, -981}, kStep, kRadius, 0.0f));
        const auto net = [&] { return static_cast<PATHWAY*>(root.value.GetObject()); };
        auto start = std::chrono::steady_clock::now();
        net()->Clear();
        net()->AddWaypoint({0, 0, 30});
        net()->Generate(&world);
        generation += Seconds(start);
        grown = size_t(net()->waypoints.size());
        start = std::chrono::steady_clock::now();
        net()->Simplify(&world);
        simplification += Seconds(start);
        kept = size_t(net()->waypoints.size());
    }
    state.counters["generate_s"] = generation / double(state.iterations());
    state.counters["simplify_s"] = simplification / double(state.iterations());
    state.counters["grown"] = double(grown);
    state.counters["kept"] = double(kept);
    state.SetComplexityN(int64_t(grown));
}

// The lattice a generation walks from the same seed, breadth first, with
// the same inside test and two sweeps a probe (ground, way); nothing else.
void BM_RoomSweeps(benchmark::State& state)
{
    PHYSIC_ZANT world;
    const float side = float(state.range(0)) * 100.0f;
    BuildRoom(world, side);
    const qzsPoint3f down(0, 0, -981);
    const qzsPoint3f axes[3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    const float top = kWallHeight;
    size_t grown = 0;
    for (auto _ : state) {
        const int cells = int(side / kStep) + 3;
        const int levels = int((981.0f + top) / kStep) + 3;
        std::vector<uint8_t> seen(size_t(cells) * size_t(cells) * size_t(levels), 0);
        const auto key = [&](const qzsPoint3f& p) {
            const int x = int(std::lround(p.x / kStep)) + cells / 2, y = int(std::lround(p.y / kStep)) + cells / 2;
            const int z = int(std::lround(p.z / kStep)) + 1;
            return (size_t(z) * size_t(cells) + size_t(y)) * size_t(cells) + size_t(x);
        };
        std::vector<qzsPoint3f> queue{qzsPoint3f(0.0f, 0.0f, 30.0f)};
        seen[key(queue[0])] = 1;
        for (size_t k = 0; k < queue.size(); ++k) {
            const qzsPoint3f at = queue[k];
            if (!(at.z < top) || at.z < top - 981.0f)  // the side of the plane that grows
                continue;
            for (int axis = 0; axis < 3; ++axis)
                for (float sign : {-1.0f, 1.0f}) {
                    const qzsPoint3f offset = axes[axis] * (sign * kStep);
                    const qzsPoint3f p = at + offset;
                    if (!world.IsInsideStatic(p + axes[0]))
                        continue;
                    float d = down.norm();
                    const float probe[4] = {p.x, p.y, p.z, kRadius + 1.0f};
                    if (!world.SweepSphere(probe, &down, &d, false))
                        continue;
                    float travel = offset.norm();
                    const float sphere[4] = {at.x, at.y, at.z, kRadius};
                    if (world.SweepSphere(sphere, &offset, &travel, false))
                        continue;
                    const size_t cell = key(p);
                    if (cell < seen.size() && !seen[cell]) {
                        seen[cell] = 1;
                        queue.push_back(p);
                    }
                }
        }
        grown = queue.size();
        benchmark::DoNotOptimize(queue.data());
    }
    state.counters["grown"] = double(grown);
    state.SetComplexityN(int64_t(grown));
}

} // namespace

// Rows 8, 20, 40 and 60: 600, 1,500, 3,000 and 4,500 waypoints.
BENCHMARK(BM_PrecalcDrawn)->Arg(8)->Arg(20)->Arg(40)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Complexity();
BENCHMARK(BM_PrecalcHeadless)->Arg(8)->Arg(20)->Arg(40)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Complexity();
BENCHMARK(BM_BoostDijkstra)->Arg(8)->Arg(20)->Arg(40)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Complexity();
// Rooms of 10, 14 and 20 m.
BENCHMARK(BM_RoomDrawn)->Arg(10)->Arg(14)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Complexity();
BENCHMARK(BM_RoomSweeps)->Arg(10)->Arg(14)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Complexity();

BENCHMARK_MAIN();
