// The terrain's collision queries against Embree's rays and Bullet's sphere
// sweeps over the same triangles (the terrain's own, collected whole), in
// the same run, on grids of 2 x 2, 4 x 4 and 8 x 8 tiles (7.7k, 31k and
// 123k triangles): slanted rays of 3000 units and downward sphere sweeps of
// radius 50. Embree has no sphere sweep; Bullet's convex sweep is the
// outside reference there. Also the light-map time per tile at 64 x 64 and
// 256 x 256 pixels (shading, shadow rays, DXT1 encoding and the file).
//   build/bin/terrain_bench
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "runtime/game/engine/debug_output.h"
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

struct EMBREE_SCENE {
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);

    explicit EMBREE_SCENE(const std::vector<COLLISION_TRIANGLE>& triangles)
    {
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * triangles.size()));
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles.size()));
        for (size_t t = 0; t < triangles.size(); ++t)
            for (int c = 0; c < 3; ++c) {
                for (int axis = 0; axis < 3; ++axis)
                    vertices[9 * t + 3 * c + axis] = triangles[t].corners[c][axis];
                indices[3 * t + c] = unsigned(3 * t + c);
            }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~EMBREE_SCENE()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
};

struct BULLET_SCENE {
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btCollisionObject object;

    explicit BULLET_SCENE(const std::vector<COLLISION_TRIANGLE>& triangles)
    {
        for (const COLLISION_TRIANGLE& t : triangles)
            mesh.addTriangle(btVector3(t.corners[0].x, t.corners[0].y, t.corners[0].z),
                             btVector3(t.corners[1].x, t.corners[1].y, t.corners[1].z),
                             btVector3(t.corners[2].x, t.corners[2].y, t.corners[2].z));
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
};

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
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit ray{};
        ray.ray.org_x = s.x, ray.ray.org_y = s.y, ray.ray.org_z = s.z;
        ray.ray.dir_x = kSlant.x, ray.ray.dir_y = kSlant.y, ray.ray.dir_z = kSlant.z;
        ray.ray.tnear = 0.0f, ray.ray.tfar = 1.0f, ray.ray.mask = ~0u;
        ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(embree.scene, &context, &ray);
        hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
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
        btTransform from, to;
        from.setIdentity(), to.setIdentity();
        from.setOrigin(btVector3(s.x, s.y, s.z));
        to.setOrigin(btVector3(s.x, s.y, s.z + kDown.z));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        scene.world.convexSweepTest(&sphere, from, to, result);
        hits += result.hasHit();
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
