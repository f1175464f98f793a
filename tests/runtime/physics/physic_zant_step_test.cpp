// The built-in world's step: free fall, resting on a floor, sliding along a
// wall, two bodies meeting head-on or overlapping at the start, inactive
// bodies, the world's gravity, and steps that are not forward in time.
// Expected values are worked out here from the step's rules (velocity
// first, then displacement = velocity x dt; stop at the contact, push out,
// slide with the rest scaled once more by 1 - time of impact).
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/physics/collision_primitives.h"
#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

using PhysicZantStepTest = PhysicWorldTest;

// A wall at x = 100 facing -x.
QUAD Wall()
{
    return {qzsPoint3f(100, -1000, -1000), qzsPoint3f(100, -1000, 1000), qzsPoint3f(100, 1000, 1000),
            qzsPoint3f(100, 1000, -1000)};
}

} // namespace

TEST_F(PhysicZantStepTest, FreeFallFollowsTheGravityOfTheWorld)
{
    struct CASE {
        qzsPoint3f gravity;
        int frames;
    };
    const CASE cases[] = {{{0, 0, -981}, 30}, {{0, 0, -500}, 45}, {{100, -50, -200}, 20}};
    PHYSIC_OBJECT_ZANT* first = nullptr;
    for (const CASE& c : cases) {
        world.SetGravity(c.gravity);
        const qzsPoint3f start(0, 0, 1000);
        PHYSIC_OBJECT_ZANT* body = AddBody(start, 10);
        if (!first)
            first = body;
        const double dt = double(kFrame);
        for (int n = 1; n <= c.frames; ++n) {
            world.Step(kFrame);
            // Velocity g n dt, each frame moving by it: g dt^2 n(n+1)/2.
            const double travelled = dt * dt * double(n) * double(n + 1) / 2.0;
            for (int axis = 0; axis < 3; ++axis) {
                const double expected = double(start[axis]) + double(c.gravity[axis]) * travelled;
                EXPECT_NEAR(Position(body)[axis], expected, 1e-3 + 1e-5 * std::fabs(expected)) << n;
                EXPECT_NEAR(body->newSpeed[axis], double(c.gravity[axis]) * dt * n, 1e-2) << n;
            }
        }
        EXPECT_NEAR(body->GetSpeed()[2], double(c.gravity.z) * dt * c.frames, 1e-2);
        world.RemoveObject(body);
    }
    // With -981, z = z0 - 0.545 n(n + 1) and v = -981 after 30 frames: the
    // first body fell 506.85 in its second.
    EXPECT_NEAR(Position(first).z, 1000.0 - 0.545 * 30.0 * 31.0, 1e-2);
    EXPECT_NEAR(first->GetSpeed()[2], -981.0, 1e-2);
    EXPECT_NEAR(first->newSpeed[2], -981.0, 1e-2);
}

TEST_F(PhysicZantStepTest, ASphereRestsOnAFloorWithNoSpeedIntoIt)
{
    AddStatic({Floor(2000)});
    PHYSIC_OBJECT_ZANT* body = AddBody(qzsPoint3f(0, 0, 40), 10);
    for (int n = 1; n <= 10000; ++n) {
        world.Step(kFrame);
        if (n <= 7)
            continue;  // it falls 30 first: 0.545 n (n + 1) reaches 30 at n = 7, the landing frame
        ASSERT_NEAR(Position(body).z, 10.01f, 1e-3) << n;
        ASSERT_NEAR(body->newSpeed[2], 0.0f, 0.05f) << n;
        // The floor takes the speed gravity gave it in the frame: it never
        // gathers speed into the floor.
        ASSERT_EQ(body->GetSpeed()[2], 0.0f) << n;
    }
    EXPECT_EQ(body->GetDisplacement()[2], 0.0f);
}

TEST_F(PhysicZantStepTest, AWallSlideKeepsTheMotionAlongItScaledOnceMore)
{
    struct CASE {
        float along;          // D: the motion along the wall in one step
        float timeOfImpact;   // tau
    };
    PHYSIC_OBJECT_ZANT* first = nullptr;
    for (const CASE& c : {CASE{10, 0.5f}, CASE{10, 0.25f}, CASE{40, 0.8f}}) {
        world.SetStaticMesh(nullptr, nullptr, false);
        AddStatic({Wall()});
        // Moving 20 towards the wall, touching it after tau of the step.
        const float gap = 20.0f * c.timeOfImpact;
        PHYSIC_OBJECT_ZANT* body = AddBody(qzsPoint3f(90.0f - gap, 0.0f, 0.0f), 10);
        if (!first)
            first = body;
        body->SetGravityActive(false);
        body->SetSpeed(20.0f / kFrame, c.along / kFrame, 0);
        world.Step(kFrame);
        const double tau = c.timeOfImpact;
        const double gain = c.along * tau + c.along * (1 - tau) * (1 - tau);
        EXPECT_NEAR(Position(body).y, gain, 2e-3) << c.along << " " << tau;
        EXPECT_NEAR(Position(body).x, 89.99, 2e-3);
        world.RemoveObject(body);
    }
    // Half the step to the wall, then half of the rest of 10 once more:
    // 5 + 2.5 along it, its velocity along the wall untouched.
    EXPECT_NEAR(Position(first).y, 7.5, 2e-3);
    EXPECT_NEAR(first->GetSpeed()[1], 10.0 * 30.0, 1e-3);
    EXPECT_EQ(first->GetDisplacement()[1], 0.0f);
}

TEST_F(PhysicZantStepTest, HeadOnSpheresMeetPushOutAndReportTheirNewSpeeds)
{
    world.SetGravity(qzsPoint3f(0, 0, 0));
    PHYSIC_OBJECT_ZANT* a = AddBody(qzsPoint3f(0, 0, 0), 10);
    PHYSIC_OBJECT_ZANT* b = AddBody(qzsPoint3f(25, 0, 0), 10);
    a->SetSpeed(10.0f / kFrame, 0, 0);
    PHYSIC_HIT record;
    a->BeginStep(), b->BeginStep();
    a->GetDisplacement()[0] = 10.0f;
    ASSERT_TRUE(world.FindFirstContact(&record, 0.0f));
    const double meet = (25.0 - 20.0) / 10.0;
    EXPECT_NEAR(record.timeOfImpact, meet, 1e-5);
    EXPECT_EQ(record.first, a);
    EXPECT_EQ(record.second, b);
    a->GetDisplacement()[0] = 0.0f;

    world.Step(kFrame);
    const double aEnd = 10.0 * meet - 0.01, bEnd = 25.0 + 0.01;
    EXPECT_NEAR(Position(a).x, aEnd, 1e-4);
    EXPECT_NEAR(Position(b).x, bEnd, 1e-4);
    EXPECT_NEAR(a->newSpeed[0], aEnd * 30.0, 5e-3);
    EXPECT_NEAR(b->newSpeed[0], (bEnd - 25.0) * 30.0, 5e-3);
    // a made 4.99 of its 10 (far from its velocity: the motion made is
    // reported), b was pushed 0.01, as far as a stepped back.
    EXPECT_NEAR(a->newSpeed[0], 149.7, 5e-3);
    EXPECT_NEAR(b->newSpeed[0], 0.3, 5e-3);
    // They end apart by the push-outs: 0.02 beyond touching.
    EXPECT_NEAR(Position(b).x - Position(a).x, 20.02, 1e-4);
    // Without gravity no contact holds a body up: the velocities are not
    // changed by the contact.
    EXPECT_NEAR(a->GetSpeed()[0], 300.0, 1e-3);
    EXPECT_EQ(b->GetSpeed()[0], 0.0f);
}

TEST_F(PhysicZantStepTest, OverlappingSpheresArePushedApartByHalfTheOverlapEach)
{
    world.SetGravity(qzsPoint3f(0, 0, 0));
    struct CASE {
        float distance, radiusA, radiusB;
    };
    for (const CASE& c : {CASE{15, 10, 10}, CASE{9, 6, 5}, CASE{19.5f, 10, 10}}) {
        PHYSIC_OBJECT_ZANT* a = AddBody(qzsPoint3f(0, 0, 0), c.radiusA);
        PHYSIC_OBJECT_ZANT* b = AddBody(qzsPoint3f(c.distance, 0.0f, 0.0f), c.radiusB);
        world.Step(kFrame);
        // One push parts them whole: each moves half the overlap along the
        // line of their centres, and 0.01 more.
        const double reach = c.radiusA + c.radiusB;
        const double push = (reach - double(c.distance)) * 0.5 + 0.01;
        EXPECT_NEAR(Position(a).x, -push, 1e-4) << c.distance;
        EXPECT_NEAR(Position(b).x, c.distance + push, 1e-4) << c.distance;
        world.RemoveObject(a);
        world.RemoveObject(b);
    }
}

TEST_F(PhysicZantStepTest, AnInactiveBodyStaysAndIsNeverHit)
{
    PHYSIC_OBJECT_ZANT* still = AddBody(qzsPoint3f(0, 0, 0), 10);
    still->SetActive(false);
    still->SetSpeed(0, 0, -500);
    PHYSIC_OBJECT_ZANT* falling = AddBody(qzsPoint3f(0, 0, 100), 10);
    for (int n = 1; n <= 20; ++n)
        world.Step(kFrame);
    EXPECT_EQ(Position(still), qzsPoint3f(0, 0, 0));
    EXPECT_EQ(still->newSpeed[2], 0.0f);
    EXPECT_EQ(still->GetSpeed()[2], -500.0f);
    // The falling body passes through it: 0.545 n (n + 1) below its start.
    EXPECT_NEAR(Position(falling).z, 100.0 - 981.0 / 1800.0 * 20.0 * 21.0, 1e-2);
}

TEST_F(PhysicZantStepTest, AStepThatIsNotForwardInTimeChangesNothing)
{
    PHYSIC_OBJECT_ZANT* body = AddBody(qzsPoint3f(0, 0, 100), 10);
    body->SetSpeed(1, 2, 3);
    for (float dt : {0.0f, -kFrame, std::nanf("")}) {
        world.Step(dt);
        EXPECT_EQ(Position(body), qzsPoint3f(0, 0, 100));
        EXPECT_EQ(body->GetSpeed()[2], 3.0f);
        EXPECT_EQ(body->newSpeed[2], 0.0f);
    }
}

TEST_F(PhysicZantStepTest, AFloorStopsATreeBodyByItsLeaves)
{
    AddStatic({Floor(2000)});
    // A root of 30 bounding two leaves of 10, the lower one 20 below.
    PHYSIC_OBJECT_ZANT* body = AddTreeBody(qzsPoint3f(0, 0, 100), 30, {{0, 0, 0}, {0, 0, -20}}, 10);
    for (int n = 0; n < 60; ++n)
        world.Step(kFrame);
    EXPECT_NEAR(Position(body).z, 30.01f, 1e-3);
}
