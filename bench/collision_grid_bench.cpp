// The static collision grid against Bullet's bounding-volume tree and
// Embree's ray-tracing scene of the same triangles, in the same run:
// building the structure (Bullet), downward rays (both) and downward sphere
// sweeps of radius 5 (Bullet) over height fields of 1k, 10k, 60k and 200k
// triangles. Build times grow with the triangle count; queries per
// second show how each structure keeps up as the mesh grows.
//   build/bin/collision_grid_bench
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/height_field.h"
#include "runtime/physics/collision_grid.h"

namespace {

// Bullet's side: the mesh in a bounding-volume tree inside a collision world.
struct BULLET_SCENE {
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btCollisionObject object;

    explicit BULLET_SCENE(const std::vector<STATIC_TRIANGLE>& triangles)
    {
        for (const STATIC_TRIANGLE& t : triangles)
            mesh.addTriangle(btVector3(t.corners[0].x, t.corners[0].y, t.corners[0].z),
                             btVector3(t.corners[1].x, t.corners[1].y, t.corners[1].z),
                             btVector3(t.corners[2].x, t.corners[2].y, t.corners[2].z));
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
    }
    ~BULLET_SCENE() { world.removeCollisionObject(&object); }
};

// Downward queries at random places over the mesh.
std::vector<qzsPoint3f> Starts(float extent)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(0.0f, extent);
    std::vector<qzsPoint3f> out(1024);
    for (qzsPoint3f& p : out)
        p = qzsPoint3f(at(random), at(random), 1000.0f);
    return out;
}

const qzsPoint3f kDown(0.0f, 0.0f, -2000.0f);

void GridBuild(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    for (auto _ : state) {
        COLLISION_GRID grid;
        benchmark::DoNotOptimize(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(triangles)));
    }
    state.counters["triangles"] = double(triangles.size());
}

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
    size_t n = 0, hits = 0;
    for (auto _ : state)
        hits += query(grid, starts[n++ & 1023]);
    state.SetItemsProcessed(int64_t(state.iterations()));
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
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        scene.world.rayTest(from, to, result);
        hits += result.hasHit();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

// Embree's side: one triangle geometry, three vertices per triangle.
struct EMBREE_SCENE {
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);

    explicit EMBREE_SCENE(const std::vector<STATIC_TRIANGLE>& triangles)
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

void EmbreeRay(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    EMBREE_SCENE embree(triangles);
    const auto starts = Starts(Extent(triangles));
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & 1023];
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit ray{};
        ray.ray.org_x = s.x, ray.ray.org_y = s.y, ray.ray.org_z = s.z;
        ray.ray.dir_x = kDown.x, ray.ray.dir_y = kDown.y, ray.ray.dir_z = kDown.z;
        ray.ray.tnear = 0.0f, ray.ray.tfar = 1.0f, ray.ray.mask = ~0u;
        ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(embree.scene, &context, &ray);
        hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

void GridSweep(benchmark::State& state)
{
    OverGrid(state, [](COLLISION_GRID& grid, const qzsPoint3f& start) {
        float distance = 2000.0f;
        int32_t id = -1;
        return grid.SweepSphere(qzsSphere(start, 5.0f), kDown, distance, id);
    });
}

void BulletSweep(benchmark::State& state)
{
    const auto triangles = HeightField(state.range(0));
    BULLET_SCENE scene(triangles);
    btSphereShape sphere(5.0f);
    const auto starts = Starts(Extent(triangles));
    size_t n = 0, hits = 0;
    for (auto _ : state) {
        const qzsPoint3f& s = starts[n++ & 1023];
        btTransform from, to;
        from.setIdentity(), to.setIdentity();
        from.setOrigin(btVector3(s.x, s.y, s.z));
        to.setOrigin(btVector3(s.x, s.y, s.z + kDown.z));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        scene.world.convexSweepTest(&sphere, from, to, result);
        hits += result.hasHit();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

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
