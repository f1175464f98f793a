// The built-in physics world's step against Bullet's discrete dynamics
// world in the same run: 1, 16, 64, 256, 1,024 and 4,096 bodies dropped
// onto height fields of 1k, 10k and 60k triangles with a sideways speed, so
// that they fall, land and slide, one frame of 1/30 s per iteration. A body
// is either one sphere of radius 10 or a column of three such spheres under
// a bounding sphere (a character's sphere tree); Bullet's bodies are the
// same sphere or a compound of the three spheres, moving with continuous
// collision (a swept sphere) over a triangle-mesh tree. The mixed scene
// (shape 2) drops spheres and columns in turn, every fourth body onto the
// one before it, half of them over the height field and half over a
// rolling terrain beside it (Bullet gets the terrain's triangles as a
// second mesh). The bodies start equally far apart at every count, but on
// the hills they slide down into the same hollows, so the more bodies, the
// more crowded they end; the flat scene (shape 3: spheres and columns in
// turn on the height field flattened) keeps them as spread out as they
// start. The stacked scene (shape 4) stands the bodies in stacks of four
// on the flat field, spheres and columns stack by stack, each 20 above the
// one below, without sideways speed: early in the timed frames every
// stack has landed, and rests on the field, each body on the one below. "crowding" is the mean number
// of other bodies within 60 of a body after the timed frames. The time of a frame, in ms, against the
// frame budget of 33 ms ("budget_pct"), the sub-steps of our last frame
// and the timed frames that reached the sub-step cap ("capped"); the ratio
// of the two worlds is read from their times at the same arguments
// (bodies, triangles, shape: 0 sphere, 1 column, 2 mixed, 3 flat,
// 4 stacked).
//   build-rel/bin/physic_world_bench
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/height_field.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/physics/sphere_tree.h"
#include "runtime/physics/terrain.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr float kRadius = 10.0f;
// Frames run before the timing starts: the bodies have left their start.
constexpr int kWarmFrames = 10;
constexpr int kTimedFrames = 60;
constexpr double kBudgetMs = 33.0;

// The column's leaves, relative to the body's position: three spheres of
// kRadius stacked along z, touching.
const qzsPoint3f kColumn[3] = {{0.0f, 0.0f, -2.0f * kRadius}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f * kRadius}};
// The sphere bounding the column.
constexpr float kColumnRadius = 3.0f * kRadius;

// The mixed scene's terrain: 2 x 2 tiles, samples 100 apart over
// [-1600, 4600]^2, rolling between 0 and 200; the height field lies beyond
// it, moved by kFieldShift along x.
constexpr float kTerrainCentre = 1500.0f;
constexpr float kFieldShift = 4700.0f;

struct START {
    qzsPoint3f position;
    qzsPoint3f velocity;
    bool column;
};

// Bodies over the middle of the field, 40 apart, 600 to 1000 up, moving
// 200 cm/s sideways in random directions. The mixed scene: spheres and
// columns in turn, every fourth body 80 above the one before it, the
// bodies of the first half of the columns over the terrain.
std::vector<START> Starts(int64_t count, float extent, int64_t shape)
{
    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<START> out;
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int64_t i = 0; i < count; ++i) {
        const int column = int(i % side), row = int(i / side);
        const float x = extent * 0.5f + 40.0f * float(column - side / 2);
        const float y = extent * 0.5f + 40.0f * float(row - side / 2);
        const float angle = 3.14159f * unit(random);
        START start{qzsPoint3f(x, y, 800.0f + 200.0f * unit(random)),
                    qzsPoint3f(200.0f * std::cos(angle), 200.0f * std::sin(angle), 0.0f),
                    shape == 1 || (shape == 3 && i % 2 == 1)};
        if (shape == 4) {
            // Stack i / 4 on a grid 80 apart, body i % 4 in it; a column's
            // height is 60, a sphere's 20.
            const int64_t stack = i / 4, level = i % 4, stacks = (count + 3) / 4;
            const int stackSide = int(std::ceil(std::sqrt(double(stacks))));
            start.column = stack % 2 == 1;
            const float height = start.column ? 2.0f * kColumnRadius : 2.0f * kRadius;
            start.position = qzsPoint3f(extent * 0.5f + 80.0f * float(int(stack % stackSide) - stackSide / 2),
                                        extent * 0.5f + 80.0f * float(int(stack / stackSide) - stackSide / 2),
                                        20.0f + height * 0.5f + float(level) * (height + 20.0f));
            start.velocity = qzsPoint3f(0.0f, 0.0f, 0.0f);
        }
        if (shape == 2) {
            const bool overTerrain = column < side / 2;
            start.position.x = overTerrain ? kTerrainCentre + 40.0f * float(column - side / 4)
                                           : kFieldShift + x + 40.0f * float(side / 4);
            if (overTerrain)
                start.position.y = kTerrainCentre + 40.0f * float(row - side / 2);
            start.column = i % 2 == 1;
            if (i % 4 == 3) {
                start.position = out.back().position + qzsPoint3f(0.0f, 0.0f, 80.0f);
                start.velocity = out.back().velocity;
            }
        }
        out.push_back(start);
    }
    return out;
}

// The static triangles of a scene: the height field, moved beyond the
// terrain in the mixed scene.
std::vector<STATIC_TRIANGLE> FieldOf(benchmark::State& state)
{
    std::vector<STATIC_TRIANGLE> triangles = HeightField(state.range(1), state.range(2) != 3 && state.range(2) != 4);
    if (state.range(2) == 2)
        for (STATIC_TRIANGLE& t : triangles)
            for (qzsPoint3f& corner : t.corners)
                corner.x += kFieldShift;
    return triangles;
}

// The mixed scene's terrain.
std::unique_ptr<TERRAIN> RollingTerrain()
{
    auto terrain = std::make_unique<TERRAIN>();
    terrain->SetTileCounts(2, 2);
    terrain->sizeU = terrain->sizeV = 6200.0f;
    for (int tile = 0; tile < 4; ++tile)
        for (int r = 0; r < TERRAIN_TILE::kSide; ++r)
            for (int c = 0; c < TERRAIN_TILE::kSide; ++c) {
                const float u = float(c + 31 * (tile % 2)), v = float(r + 31 * (tile / 2));
                terrain->Tile(tile % 2, tile / 2)->At(c, r) =
                    int16_t(100.0f + 100.0f * std::sin(u * 0.3f) * std::cos(v * 0.2f));
            }
    return terrain;
}

// The mean number of other bodies whose centre lies within 60 of a body's.
double Crowding(std::vector<qzsPoint3f> centres)
{
    constexpr float kNear = 60.0f;
    std::sort(centres.begin(), centres.end(), [](const qzsPoint3f& a, const qzsPoint3f& b) { return a.x < b.x; });
    size_t near = 0;
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = i + 1; j < centres.size() && centres[j].x - centres[i].x <= kNear; ++j) {
            const qzsPoint3f d = centres[j] - centres[i];
            if (d.x * d.x + d.y * d.y + d.z * d.z <= kNear * kNear)
                near += 2;
        }
    return centres.empty() ? 0.0 : double(near) / double(centres.size());
}

// Runs the timed frames. The time column is the time of one frame, in ms;
// "budget_pct" is the wall time of one frame in percent of the 33 ms frame.
template <class STEP>
void TimeFrames(benchmark::State& state, size_t triangles, STEP step)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["triangles"] = double(triangles);
    state.counters["budget_pct"] = 100.0 * ms / double(state.iterations()) / kBudgetMs;
}

// The body's sphere tree: one sphere, or the column under its bounding
// sphere.
void MakeShape(SPHERE_TREE& tree, bool column)
{
    if (!column) {
        tree.radius = kRadius;
        return;
    }
    tree.radius = kColumnRadius;
    for (const qzsPoint3f& centre : kColumn) {
        SPHERE_TREE leaf;
        leaf.centre = centre;
        leaf.radius = kRadius;
        tree.children.push_back(leaf);
    }
}

// The step with the exhaustive scan of every sub-step (as it stands behind
// PHYSIC_ZANT::SetExhaustiveStep) or the scheduled one. "positions" sums
// every coordinate after the timed frames: the two give the same sum.
void RunZant(benchmark::State& state, bool exhaustive)
{
    const auto triangles = FieldOf(state);
    PHYSIC_ZANT world;
    world.SetExhaustiveStep(exhaustive);
    world.AddStaticTriangles(StaticTrianglesOf(triangles));
    std::unique_ptr<TERRAIN> terrain;
    if (state.range(2) == 2) {
        terrain = RollingTerrain();
        terrain->JoinWorld(&world);
    }
    std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>> bodies;
    for (const START& s : Starts(state.range(0), Extent(HeightField(state.range(1))), state.range(2))) {
        bodies.push_back(std::make_unique<PHYSIC_OBJECT_ZANT>(&world));
        PHYSIC_OBJECT_ZANT& body = *bodies.back();
        body.SetShape(0);
        MakeShape(*static_cast<SPHERE_TREE*>(body.GetShape()), s.column);
        body.SetPosition(&s.position);
        body.SetSpeed(s.velocity.x, s.velocity.y, s.velocity.z);
        world.AddObject(&body);
    }
    for (int i = 0; i < kWarmFrames; ++i)
        world.Step(kFrame);
    int capped = 0;
    TimeFrames(state, triangles.size(), [&] {
        world.Step(kFrame);
        capped += world.GetLastSubSteps() >= world.GetSubStepCap() ? 1 : 0;
    });
    state.counters["sub_steps"] = world.GetLastSubSteps();
    state.counters["capped"] = capped;
    double sum = 0.0;
    std::vector<qzsPoint3f> centres;
    for (auto& body : bodies) {
        qzsPoint3f p;
        body->GetPosition(&p);
        sum += double(p.x) + double(p.y) + double(p.z);
        centres.push_back(p);
        world.RemoveObject(body.get());
    }
    state.counters["positions"] = sum;
    state.counters["crowding"] = Crowding(centres);
    if (terrain)
        terrain->LeaveWorld(&world);
}

void ZantStep(benchmark::State& state) { RunZant(state, false); }
void ZantExhaustiveStep(benchmark::State& state) { RunZant(state, true); }

void BulletStep(benchmark::State& state)
{
    auto triangles = FieldOf(state);
    if (state.range(2) == 2) {
        const std::unique_ptr<TERRAIN> terrain = RollingTerrain();
        std::vector<COLLISION_TRIANGLE> surface;
        terrain->CollectTriangles(AABB(qzsPoint3f(1500.0f, 1500.0f, 0.0f), qzsPoint3f(3200.0f, 3200.0f, 1e5f)),
                                  surface);
        for (const COLLISION_TRIANGLE& t : surface) {
            STATIC_TRIANGLE s;
            s.corners[0] = t.corners[0], s.corners[1] = t.corners[1], s.corners[2] = t.corners[2];
            triangles.push_back(s);
        }
    }
    btTriangleMesh mesh;
    for (const STATIC_TRIANGLE& t : triangles)
        mesh.addTriangle(btVector3(t.corners[0].x, t.corners[0].y, t.corners[0].z),
                         btVector3(t.corners[1].x, t.corners[1].y, t.corners[1].z),
                         btVector3(t.corners[2].x, t.corners[2].y, t.corners[2].z));
    btBvhTriangleMeshShape ground(&mesh, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, 0.0f, -981.0f));
    btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &ground));
    world.addRigidBody(&floor);

    btSphereShape sphere(kRadius);
    btCompoundShape column;
    for (const qzsPoint3f& centre : kColumn) {
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(centre.x, centre.y, centre.z));
        column.addChildShape(at, &sphere);
    }
    btVector3 sphereInertia, columnInertia;
    sphere.calculateLocalInertia(70.0f, sphereInertia);
    column.calculateLocalInertia(70.0f, columnInertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const START& s : Starts(state.range(0), Extent(HeightField(state.range(1))), state.range(2))) {
        btCollisionShape* shape = s.column ? static_cast<btCollisionShape*>(&column) : &sphere;
        const btVector3& inertia = s.column ? columnInertia : sphereInertia;
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(s.position.x, s.position.y, s.position.z));
        motions.push_back(std::make_unique<btDefaultMotionState>(at));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(70.0f, motions.back().get(), shape, inertia)));
        btRigidBody& body = *bodies.back();
        body.setLinearVelocity(btVector3(s.velocity.x, s.velocity.y, s.velocity.z));
        body.setCcdMotionThreshold(kRadius * 0.5f);
        body.setCcdSweptSphereRadius(kRadius * 0.8f);
        body.setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(&body);
    }
    for (int i = 0; i < kWarmFrames; ++i)
        world.stepSimulation(kFrame, 1, kFrame);
    TimeFrames(state, triangles.size(), [&] { world.stepSimulation(kFrame, 1, kFrame); });
    std::vector<qzsPoint3f> centres;
    for (auto& body : bodies) {
        const btVector3& p = body->getCenterOfMassPosition();
        centres.emplace_back(p.x(), p.y(), p.z());
        world.removeRigidBody(body.get());
    }
    state.counters["crowding"] = Crowding(centres);
    world.removeRigidBody(&floor);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t shape : {0, 1, 2, 3, 4})
        for (int64_t triangles : {1000, 10000, 60000})
            for (int64_t count : {1, 16, 64, 256, 1024, 4096})
                b->Args({count, triangles, shape});
}

} // namespace

// Two seconds of simulated time after the warm frames: the bodies land and
// slide, none has left the field yet.
BENCHMARK(ZantStep)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
BENCHMARK(ZantExhaustiveStep)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
BENCHMARK(BulletStep)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
BENCHMARK_MAIN();
