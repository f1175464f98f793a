// The scheduled step against the exhaustive one: two worlds built alike
// from a fixed mixed scene (single spheres and columns of three leaves
// under a bounding sphere, some stacked on others, dropped with sideways
// speeds onto a static floor and onto a terrain), one stepped each way for
// 300 frames. Every frame both resolve the same
// contacts in the same order (the same bodies, times, depths and normals)
// in the same number of sub-steps, and leave every body at the same
// position, to the bit: on flat floors, and on ridges and a rolling
// terrain, where a sweep and the overlap test may disagree (a body slid
// along a slope into it, or met from behind).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "runtime/physics/terrain.h"
#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

constexpr float kMixedFrame = 1.0f / 30.0f;
constexpr float kMixedRadius = 10.0f;
constexpr int kMixedFrames = 300;

struct MIXED_SCENE {
    PHYSIC_ZANT world;
    std::unique_ptr<TERRAIN> terrain;
    std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>> bodies;
    std::vector<PHYSIC_HIT> trace;

    ~MIXED_SCENE()
    {
        for (auto& body : bodies)
            world.RemoveObject(body.get());
        if (terrain)
            terrain->LeaveWorld(&world);
    }

    PHYSIC_OBJECT_ZANT& Add(const qzsPoint3f& at, const qzsPoint3f& speed, bool column)
    {
        bodies.push_back(std::make_unique<PHYSIC_OBJECT_ZANT>(&world));
        PHYSIC_OBJECT_ZANT& body = *bodies.back();
        body.SetShape(0);
        auto* tree = static_cast<SPHERE_TREE*>(body.GetShape());
        tree->radius = column ? 3.0f * kMixedRadius : kMixedRadius;
        if (column)
            for (float z : {-2.0f * kMixedRadius, 0.0f, 2.0f * kMixedRadius}) {
                tree->children.emplace_back();
                tree->children.back().centre = qzsPoint3f(0.0f, 0.0f, z);
                tree->children.back().radius = kMixedRadius;
            }
        body.SetPosition(&at);
        body.SetSpeed(speed.x, speed.y, speed.z);
        world.AddObject(&body);
        return body;
    }

    // A flat static floor at z = 0 over [4700, 8000] x [-1000, 2000] and,
    // apart from it, a flat terrain at z = 120 over [-1600, 4600]^2, of 2 x 2
    // tiles. Then the 64 bodies. With hills, the floor is a row of ridges
    // 300 wide along y, 40 high, and the terrain rolls 60 either side of
    // 120: the bodies slide down slopes, across folds, into hollows.
    void Build(bool exhaustive, bool hills = false)
    {
        world.SetExhaustiveStep(exhaustive);
        world.SetContactTrace(&trace);
        std::vector<QUAD> quads = {{qzsPoint3f(4700.0f, -1000.0f, 0.0f), qzsPoint3f(8000.0f, -1000.0f, 0.0f),
                                    qzsPoint3f(8000.0f, 2000.0f, 0.0f), qzsPoint3f(4700.0f, 2000.0f, 0.0f)}};
        if (hills) {
            quads.clear();
            for (int k = 0; k < 22; ++k) {
                const float x0 = 4700.0f + 150.0f * float(k), x1 = x0 + 150.0f;
                const float z0 = k % 2 == 0 ? 0.0f : 40.0f, z1 = 40.0f - z0;
                quads.push_back({qzsPoint3f(x0, -1000.0f, z0), qzsPoint3f(x1, -1000.0f, z1),
                                 qzsPoint3f(x1, 2000.0f, z1), qzsPoint3f(x0, 2000.0f, z0)});
            }
        }
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh(quads);
        world.AddStaticMesh(mesh.get(), nullptr, false);
        terrain = std::make_unique<TERRAIN>();
        EXPECT_TRUE(terrain->SetTileCounts(2, 2));
        terrain->sizeU = terrain->sizeV = 6200.0f;
        for (int tile = 0; tile < 4; ++tile) {
            int16_t* samples = terrain->Tile(tile % 2, tile / 2)->samples;
            for (int s = 0; s < TERRAIN_TILE::kSide * TERRAIN_TILE::kSide; ++s) {
                const float u = float(s % TERRAIN_TILE::kSide + 31 * (tile % 2));
                const float v = float(s / TERRAIN_TILE::kSide + 31 * (tile / 2));
                samples[s] = hills ? int16_t(120.0f + 60.0f * std::sin(u * 0.9f) * std::cos(v * 0.7f)) : 120;
            }
        }
        terrain->JoinWorld(&world);

        // Four groups of 16: spheres and columns over the static mesh,
        // spheres and columns over the terrain; every fourth body of a group
        // is of the other kind, dropped straight onto the body before it.
        for (int group = 0; group < 4; ++group) {
            const bool column = group % 2 == 1;
            const float x0 = group < 2 ? 5900.0f : 1300.0f;
            const float y0 = group % 2 == 0 ? 100.0f : 350.0f;
            for (int i = 0; i < 16; ++i) {
                const float x = x0 + 120.0f * float(i % 4), y = y0 + 60.0f * float(i / 4);
                const float z = 350.0f + 15.0f * float(i) + 40.0f * float(group);
                const float angle = 0.7f * float(i + 5 * group);
                const qzsPoint3f speed(60.0f * std::cos(angle), 60.0f * std::sin(angle), 0.0f);
                if (i % 4 == 3)
                    Add(qzsPoint3f(x - 120.0f, y, z + 150.0f), qzsPoint3f(0.0f, 0.0f, -50.0f), !column);
                else
                    Add(qzsPoint3f(x, y, z), speed, column);
            }
        }
    }
};

qzsPoint3f BodyPosition(PHYSIC_OBJECT* body)
{
    qzsPoint3f p;
    body->GetPosition(&p);
    return p;
}

// The index of a body of the scene, -1 for none.
int BodyIndexOf(const MIXED_SCENE& scene, const PHYSIC_OBJECT* body)
{
    for (size_t i = 0; i < scene.bodies.size(); ++i)
        if (scene.bodies[i].get() == body)
            return int(i);
    return -1;
}

// Steps both scenes kMixedFrames frames and checks that every frame they
// resolve the same contacts in the same sub-steps and leave every body at
// the same position, to the bit.
void ExpectSameSteps(MIXED_SCENE& exhaustive, MIXED_SCENE& scheduled, const char* what)
{
    ASSERT_EQ(exhaustive.bodies.size(), 64u);
    size_t contacts = 0, pairContacts = 0;
    int mostSubSteps = 0;
    for (int frame = 1; frame <= kMixedFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        exhaustive.trace.clear();
        scheduled.trace.clear();
        exhaustive.world.Step(kMixedFrame);
        scheduled.world.Step(kMixedFrame);
        ASSERT_EQ(scheduled.world.GetLastSubSteps(), exhaustive.world.GetLastSubSteps());
        ASSERT_EQ(scheduled.trace.size(), exhaustive.trace.size());
        for (size_t c = 0; c < exhaustive.trace.size(); ++c) {
            SCOPED_TRACE("contact " + std::to_string(c));
            const PHYSIC_HIT& a = exhaustive.trace[c];
            const PHYSIC_HIT& b = scheduled.trace[c];
            ASSERT_EQ(BodyIndexOf(scheduled, b.first), BodyIndexOf(exhaustive, a.first));
            ASSERT_EQ(BodyIndexOf(scheduled, b.second), BodyIndexOf(exhaustive, a.second));
            ASSERT_EQ(b.timeOfImpact, a.timeOfImpact);
            ASSERT_EQ(b.depth, a.depth);
            ASSERT_EQ(b.startedInContact, a.startedInContact);
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_EQ(b.normal[axis], a.normal[axis]);
            pairContacts += a.second ? 1 : 0;
        }
        contacts += exhaustive.trace.size();
        mostSubSteps = std::max(mostSubSteps, exhaustive.world.GetLastSubSteps());
        for (size_t i = 0; i < exhaustive.bodies.size(); ++i) {
            const qzsPoint3f p = BodyPosition(exhaustive.bodies[i].get()), q = BodyPosition(scheduled.bodies[i].get());
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_EQ(q[axis], p[axis]) << "body " << i << " axis " << axis;
        }
    }
    // The scene exercised what it is for: many contacts, between bodies too.
    EXPECT_GT(contacts, 5000u);
    EXPECT_GT(pairContacts, 100u);
    std::printf("schedule (%s): %zu contacts (%zu between bodies), most sub-steps %d\n", what, contacts,
                pairContacts, mostSubSteps);
}

using PhysicZantScheduleTest = EngineTest;

} // namespace

TEST_F(PhysicZantScheduleTest, ScheduledStepResolvesTheExhaustiveStepsContactsAndPositions)
{
    MIXED_SCENE exhaustive, scheduled;
    exhaustive.Build(true);
    scheduled.Build(false);
    ExpectSameSteps(exhaustive, scheduled, "flat");
}

// On slopes the sweeps and the overlap test may disagree by rounding (a
// body slid along a slope into it, or met from behind); a body stands where
// its last contact left it until its next, in both steps alike, so the two
// still agree to the bit.
TEST_F(PhysicZantScheduleTest, ScheduledStepEqualsTheExhaustiveStepOnHills)
{
    MIXED_SCENE exhaustive, scheduled;
    exhaustive.Build(true, true);
    scheduled.Build(false, true);
    ExpectSameSteps(exhaustive, scheduled, "hills");
}
