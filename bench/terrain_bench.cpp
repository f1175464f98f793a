// The terrain's collision queries against Embree's rays and Bullet's sphere
// sweeps over the same triangles (the terrain's own, collected whole), in
// the same run, on grids of 2 x 2, 4 x 4 and 8 x 8 tiles (7.7k, 31k and
// 123k triangles): slanted rays of 3000 units and downward sphere sweeps of
// radius 50. Embree has no sphere sweep; Bullet's convex sweep is the
// outside reference there. Also the light-map time per tile at 64 x 64 and
// 256 x 256 pixels (shading, shadow rays, DXT1 encoding and the file).
//   build/bin/terrain_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/collision_references.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/aabb.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/terrain.h"

namespace {

constexpr float kTileSide = 3100.0f;
constexpr int kQueries = 1024;

// Rolling hills with noise over n x n tiles, the same for every run.
std::unique_ptr<TERRAIN> Hills(int n)
{
    auto terrain = std::make_unique<TERRAIN>();
    terrain->SetTileCounts(n, n);
    terrain->sizeU = terrain->sizeV = kTileSide * float(n);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int v = 0; v < n; ++v)
        for (int u = 0; u < n; ++u)
            for (int r = 0; r < 32; ++r)
                for (int c = 0; c < 32; ++c) {
                    const float x = float(u * 31 + c), y = float(v * 31 + r);
                    terrain->Tile(u, v)->At(c, r) =
                        int16_t(1000.0f + 600.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f) + float(noise(random)));
                }
    terrain->StitchBorders();
    return terrain;
}

std::vector<COLLISION_TRIANGLE> AllTriangles(const TERRAIN& terrain)
{
    std::vector<COLLISION_TRIANGLE> out;
    const float half = terrain.sizeU;
    terrain.CollectTriangles(AABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(half, half, 1e6f)), out);
    return out;
}

// Query starts over the grid, 2500 above the ground's middle height.
std::vector<qzsPoint3f> Starts(const TERRAIN& terrain)
{
    std::mt19937 random(11);
    const float low = -kTileSide / 2.0f, high = terrain.sizeU - kTileSide / 2.0f;
    std::uniform_real_distribution<float> at(low, high);
    std::vector<qzsPoint3f> out;
    for (int i = 0; i < kQueries; ++i)
        out.emplace_back(at(random), at(random), 3500.0f);
    return out;
}

const qzsPoint3f kSlant(900.0f, 400.0f, -2800.0f);
const qzsPoint3f kDown(0.0f, 0.0f, -3000.0f);
constexpr float kRadius = 50.0f;

void Finish(benchmark::State& state, size_t hits, size_t triangles)
{
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
    state.counters["triangles"] = double(triangles);
}

void TerrainRay(benchmark::State& state)
{
    const auto terrain = Hills(int(state.range(0)));
    const auto starts = Starts(*terrain);
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        float t;
        hits += terrain->RayCast(starts[n++ & (kQueries - 1)], kSlant, t);
    }
    Finish(state, hits, AllTriangles(*terrain).size());
}

void EmbreeRay(benchmark::State& state)
{
    const auto terrain = Hills(int(state.range(0)));
    const auto triangles = AllTriangles(*terrain);
    EMBREE_SCENE embree(triangles);
    const auto starts = Starts(*terrain);
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & (kQueries - 1)];
        const float origin[3] = {s.x, s.y, s.z}, direction[3] = {kSlant.x, kSlant.y, kSlant.z};
        hits += embree.Hits(origin, direction);
    }
    Finish(state, hits, triangles.size());
}

void TerrainSweep(benchmark::State& state)
{
    const auto terrain = Hills(int(state.range(0)));
    const auto starts = Starts(*terrain);
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        float distance = kDown.norm();
        hits += terrain->SweepSphere(qzsSphere(starts[n++ & (kQueries - 1)], kRadius), kDown, distance);
    }
    Finish(state, hits, AllTriangles(*terrain).size());
}

void BulletSweep(benchmark::State& state)
{
    const auto terrain = Hills(int(state.range(0)));
    const auto triangles = AllTriangles(*terrain);
    BULLET_SCENE scene(triangles);
    btSphereShape sphere(kRadius);
    const auto starts = Starts(*terrain);
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & (kQueries - 1)];
        const float start[3] = {s.x, s.y, s.z};
        hits += scene.SweepDownHits(sphere, start, -kDown.z);
    }
    Finish(state, hits, triangles.size());
}

// One tile lit from the side each iteration (its mark set again).
void LightMapPerTile(benchmark::State& state)
{
    const auto terrain = Hills(1);
    const int side = int(state.range(0));
    const std::string name = (std::filesystem::temp_directory_path() / "terrain_bench_light").string();
    SetDebugPrintSwitch(false);  // no "map : 0 0" line per iteration
    for (auto _ : state) {
        terrain->Tile(0, 0)->marks |= TERRAIN_TILE::kRelight;
        terrain->CalcLightMaps(qzsPoint3f(1.0f, 0.5f, 0.7f), name, qzsPoint2f(float(side), float(side)));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["pixels"] = double(side) * side;
}

} // namespace

BENCHMARK(TerrainRay)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(EmbreeRay)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(TerrainSweep)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BulletSweep)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(LightMapPerTile)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
