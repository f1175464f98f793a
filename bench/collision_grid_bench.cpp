// The static collision grid against Bullet's bounding-volume tree and
// Embree's ray-tracing scene of the same triangles, in the same run:
// building the structure (Bullet), downward rays (both) and downward sphere
// sweeps of radius 5 (Bullet) over height fields of 1k, 10k, 60k and 200k
// triangles. Build times grow with the triangle count; queries per
// second show how each structure keeps up as the mesh grows.
//   build/bin/collision_grid_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/collision_references.h"
#include "bench/height_field.h"
#include "runtime/physics/collision_grid.h"

namespace {

// Downward queries at random places over the mesh.
std::vector<qzsPoint3f> Starts(float extent)
{
    // The fixed seed gives the same sequence on each call, so the grid, Bullet and Embree get the
    // same starting points for the same mesh.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(0.0f, extent);
    // The size is a power of two because the query loops wrap their counter with & 1023; change
    // the size and the masks together.
    std::vector<qzsPoint3f> out(1024);
    for (qzsPoint3f& p : out)
        p = qzsPoint3f(at(random), at(random), 1000.0f);
    return out;
}

// A displacement, not a unit direction: a query that starts at z = 1000 ends at 1000 - 2000 =
// -1000.
const qzsPoint3f kDown(0.0f, 0.0f, -2000.0f);

// The mesh is made before the loop, but the grid is constructed and destroyed inside it, so its
// teardown is timed along with the build.
void GridBuild(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    for (auto _ : state) {
        COLLISION_GRID grid;
        benchmark::DoNotOptimize(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(triangles)));
    }
    state.counters["triangles"] = double(triangles.size());
}

// One pass covers copying the triangles into Bullet's mesh, building the tree, adding the object
// to the world and tearing it all down.
void BulletBuild(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    for (auto _ : state) {
        BULLET_SCENE scene(triangles);
        benchmark::DoNotOptimize(scene.shape.get());
    }
    state.counters["triangles"] = double(triangles.size());
}

// Runs query(grid, start) -> hit over the grid of the state's mesh.
template <typename QUERY>
void OverGrid(benchmark::State& state, QUERY query)
{
    const auto triangles = HeightField(state.range(0));
    COLLISION_GRID grid;
    BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(triangles));
    const auto starts = Starts(Extent(triangles));
    // The counter runs on over the starts: query 1023 takes the last one and query 1024 wraps to
    // the first.
    size_t n = 0, hits = 0;
    for (auto _ : state)
        hits += query(grid, starts[n++ & 1023]);
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Benchmarks of the same kind and size can be compared by this share; a clear difference would
    // mean that they are not answering the same question.
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

void GridRay(benchmark::State& state)
{
    OverGrid(state, [](COLLISION_GRID& grid, const qzsPoint3f& start) {
        PHYSIC_HIT hit;
        return grid.RayCast(start, kDown, hit);
    });
}

void BulletRay(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    BULLET_SCENE scene(triangles);
    const auto starts = Starts(Extent(triangles));
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & 1023];
        const btVector3 from(s.x, s.y, s.z), to(s.x, s.y, s.z + kDown.z);
        // Made anew for each ray, because the callback keeps the closest hit found so far and
        // would cut the next ray short.
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        scene.world.rayTest(from, to, result);
        hits += result.hasHit();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

void EmbreeRay(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    EMBREE_SCENE embree(triangles);
    const auto starts = Starts(Extent(triangles));
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & 1023];
        // The direction keeps its full length, since Hits ends the ray at t = 1; this gives the
        // same segment as Bullet's from and to.
        const float origin[3] = {s.x, s.y, s.z}, direction[3] = {kDown.x, kDown.y, kDown.z};
        hits += embree.Hits(origin, direction);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

void GridSweep(benchmark::State& state)
{
    OverGrid(state, [](COLLISION_GRID& grid, const qzsPoint3f& start) {
        // Both values are set again for each query, so nothing carries over from the last sweep;
        // 2000 is the length of kDown.
        float distance = 2000.0f;
        int32_t id = -1;
        return grid.SweepSphere(qzsSphere(start, 5.0f), kDown, distance, id);
    });
}

void BulletSweep(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    BULLET_SCENE scene(triangles);
    // The same radius as in GridSweep, made once outside the timing.
    btSphereShape sphere(5.0f);
    const auto starts = Starts(Extent(triangles));
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & 1023];
        const float start[3] = {s.x, s.y, s.z};
        // SweepDownHits subtracts its drop, so the negative z of kDown is passed as +2000.
        hits += scene.SweepDownHits(sphere, start, -kDown.z);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

// Shared by all the registrations below, so each structure is measured at the same triangle
// counts.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {1000, 10000, 60000, 200000})
        b->Arg(n);
}

} // namespace

BENCHMARK(GridBuild)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BulletBuild)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(GridRay)->Apply(Sizes);
BENCHMARK(BulletRay)->Apply(Sizes);
BENCHMARK(EmbreeRay)->Apply(Sizes);
BENCHMARK(GridSweep)->Apply(Sizes);
BENCHMARK(BulletSweep)->Apply(Sizes);
BENCHMARK_MAIN();
