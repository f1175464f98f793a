// Bodies stacked on each other on every kind of floor the built-in world
// has (a static mesh, a terrain, a colliding zone's polygon): stacks of 2,
// 4 and 8 of each shape a game gives its bodies (one sphere, a box of eight
// leaves, the two-leaf tree of a character, a column of three leaves),
// dropped 20 apart so that they land on each other, then left for 600
// frames. Once landed every body rests within 1 cm of the height the stack
// gives it (each body's lowest point on the top of the one below), the
// stack keeps its order on every frame, nothing goes into the floor, and no
// frame needs the world's whole sub-step budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/physics/terrain.h"
#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

enum class STACK_FLOOR { kStatic, kTerrain, kZone };
enum class SHAPE_KIND { kSphere, kBox, kCharacter, kColumn };

// A shape's leaves (centres relative to the body's position) under a root
// sphere, and where its lowest and highest points lie below and above the
// position.
struct SHAPE_FORM {
    const char* name;
    qzsPoint3f rootCentre;
    float rootRadius;
    std::vector<qzsPoint3f> leaves;  // empty: the root is the only sphere
    float leafRadius;
    float bottom, top;
};

SHAPE_FORM FormOf(SHAPE_KIND kind)
{
    switch (kind) {
    case SHAPE_KIND::kSphere:
        return {"sphere", {0, 0, 0}, 10.0f, {}, 0.0f, -10.0f, 10.0f};
    case SHAPE_KIND::kBox: {
        // Eight leaves of 10 at the corners of a cube of side 20: a box 40
        // on a side, resting on its four lower leaves.
        std::vector<qzsPoint3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.emplace_back(i & 1 ? 10.0f : -10.0f, i & 2 ? 10.0f : -10.0f, i & 4 ? 10.0f : -10.0f);
        return {"box", {0, 0, 0}, 10.0f * std::sqrt(3.0f) + 10.0f, corners, 10.0f, -20.0f, 20.0f};
    }
    case SHAPE_KIND::kCharacter:
        // [ [0 0 30] 30 [ [0 0 -15] 15 ] [ [0 0 15] 15 ] ]
        return {"character", {0, 0, 30}, 30.0f, {{0, 0, -15}, {0, 0, 15}}, 15.0f, 0.0f, 60.0f};
    case SHAPE_KIND::kColumn:
        return {"column", {0, 0, 0}, 30.0f, {{0, 0, -20}, {0, 0, 0}, {0, 0, 20}}, 10.0f, -30.0f, 30.0f};
    }
    return {};
}

struct STACK_CASE {
    STACK_FLOOR floor;
    SHAPE_KIND shape;
    int bodies;
};

std::string DescribeStack(const STACK_CASE& c)
{
    const char* floors[] = {"static mesh", "terrain", "zone"};
    return std::string(floors[int(c.floor)]) + ", " + FormOf(c.shape).name + ", " + std::to_string(c.bodies) +
           " stacked";
}

constexpr float kStackTerrainHeight = 250.0f;
constexpr float kDropGap = 20.0f;
constexpr int kFrames = 600;
// Frames by which the highest body of eight has landed: it falls
// 8 x kDropGap, 0.545 n (n + 1) reaching 160 by frame 17.
constexpr int kLandedBy = 60;
constexpr float kRestTolerance = 1.0f;

class PhysicZantStackTest : public PhysicWorldTest {
protected:
    void TearDown() override
    {
        terrain.reset();
        PhysicWorldTest::TearDown();
    }

    float MakeFloor(STACK_FLOOR floor)
    {
        switch (floor) {
        case STACK_FLOOR::kStatic:
            AddStatic({Floor(5000.0f)});
            return 0.0f;
        case STACK_FLOOR::kTerrain:
            terrain = std::make_unique<TERRAIN>();
            EXPECT_TRUE(terrain->SetTileCounts(2, 2));
            terrain->sizeU = terrain->sizeV = 6200.0f;
            for (int i = 0; i < 4; ++i)
                for (int16_t& s : terrain->Tile(i % 2, i / 2)->samples)
                    s = int16_t(kStackTerrainHeight);
            terrain->JoinWorld(&world);
            return kStackTerrainHeight;
        case STACK_FLOOR::kZone:
            AddZone(5000.0f, 0.0f, 50.0f, 1);
            return 0.0f;
        }
        return 0.0f;
    }

    PHYSIC_OBJECT_ZANT* Place(const SHAPE_FORM& form, const qzsPoint3f& at)
    {
        PHYSIC_OBJECT_ZANT* body = AddTreeBody(at, form.rootRadius, form.leaves, form.leafRadius);
        static_cast<SPHERE_TREE*>(body->GetShape())->centre = form.rootCentre;
        return body;
    }

    std::unique_ptr<TERRAIN> terrain;
};

} // namespace

TEST_F(PhysicZantStackTest, StacksOfEveryShapeRestOnEveryFloorInTheirOrder)
{
    std::vector<STACK_CASE> cases;
    for (STACK_FLOOR floor : {STACK_FLOOR::kStatic, STACK_FLOOR::kTerrain, STACK_FLOOR::kZone})
        for (SHAPE_KIND shape : {SHAPE_KIND::kSphere, SHAPE_KIND::kBox, SHAPE_KIND::kCharacter, SHAPE_KIND::kColumn})
            for (int count : {2, 4, 8})
                cases.push_back({floor, shape, count});
    for (const STACK_CASE& c : cases) {
        SCOPED_TRACE(DescribeStack(c));
        const float surface = MakeFloor(c.floor);
        const SHAPE_FORM form = FormOf(c.shape);
        const float height = form.top - form.bottom;
        // Two stacks side by side, 300 apart: the second shows that one
        // stack's contacts leave the other's alone.
        std::vector<PHYSIC_OBJECT_ZANT*> stacked;
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < c.bodies; ++i)
                stacked.push_back(Place(form, qzsPoint3f(1000.0f + 300.0f * float(s), 1000.0f,
                                                         surface + kDropGap - form.bottom +
                                                             float(i) * (height + kDropGap))));
        int cappedFrames = 0, firstUnsettled = 0, firstDisorder = 0, firstBelow = 0;
        float worst = 0.0f;
        for (int n = 1; n <= kFrames; ++n) {
            world.Step(kFrame);
            if (world.GetLastSubSteps() >= world.GetSubStepCap())
                ++cappedFrames;
            for (size_t k = 0; k < stacked.size(); ++k) {
                const int i = int(k) % c.bodies;
                const float low = Position(stacked[k]).z + form.bottom;
                if (!firstBelow && low < surface - kRestTolerance)
                    firstBelow = n;
                if (i > 0 && !firstDisorder && !(Position(stacked[k]).z > Position(stacked[k - 1]).z))
                    firstDisorder = n;
                if (n < kLandedBy)
                    continue;
                const float off = std::fabs(low - (surface + float(i) * height));
                worst = std::max(worst, off);
                if (!firstUnsettled && off > kRestTolerance)
                    firstUnsettled = n;
            }
        }
        EXPECT_EQ(cappedFrames, 0);
        EXPECT_EQ(firstBelow, 0) << "a body went into the floor on that frame";
        EXPECT_EQ(firstDisorder, 0) << "the stack's order changed on that frame";
        EXPECT_EQ(firstUnsettled, 0) << "a body left its rest on that frame; worst " << worst;
        for (PHYSIC_OBJECT_ZANT* body : stacked)
            world.RemoveObject(body);
        world.SetStaticMesh(nullptr, nullptr, false);
        terrain.reset();
        for (ZONE* zone : zones)
            zone->LeaveWorld();
    }
}

// A sphere squeezed between a floor and a ceiling closer than its
// diameter is pushed from one to the other in every sub-step: the step
// reaches its cap. A probe falling far away and a body sliding along the
// floor meet nothing in the rest of their motion, so they still make the
// whole of it, frame after frame, as they do in a world without the
// squeezed sphere (to rounding); in both steps, scheduled and exhaustive.
TEST_F(PhysicZantStackTest, BodiesWithNoContactMakeTheirWholeMotionWhenTheStepReachesItsCap)
{
    const auto build = [](PHYSIC_ZANT& in, bool squeezed, std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>>& made) {
        std::vector<QUAD> quads = {Floor(5000.0f)};
        if (squeezed)  // facing down, 15 up, over the squeezed sphere only
            quads.push_back(
                {qzsPoint3f(-50.0f, -50.0f, 15.0f), qzsPoint3f(-50.0f, 50.0f, 15.0f), qzsPoint3f(50.0f, 50.0f, 15.0f),
                 qzsPoint3f(50.0f, -50.0f, 15.0f)});
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh(quads);
        in.AddStaticMesh(mesh.get(), nullptr, false);
        const auto add = [&](const qzsPoint3f& at, const qzsPoint3f& speed) {
            made.push_back(std::make_unique<PHYSIC_OBJECT_ZANT>(&in));
            PHYSIC_OBJECT_ZANT& body = *made.back();
            body.SetShape(0);
            static_cast<SPHERE_TREE*>(body.GetShape())->radius = 10.0f;
            body.SetPosition(&at);
            body.SetSpeed(speed.x, speed.y, speed.z);
            in.AddObject(&body);
        };
        if (squeezed)
            add(qzsPoint3f(0.0f, 0.0f, 7.5f), qzsPoint3f(0.0f, 0.0f, 0.0f));
        add(qzsPoint3f(1000.0f, 1000.0f, 3000.0f), qzsPoint3f(0.0f, 0.0f, 0.0f));    // the probe
        add(qzsPoint3f(-1000.0f, 0.0f, 10.01f), qzsPoint3f(200.0f, 0.0f, 0.0f));     // the walker
    };
    for (bool exhaustive : {false, true}) {
        SCOPED_TRACE(exhaustive ? "exhaustive" : "scheduled");
        PHYSIC_ZANT alone, crowded;
        std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>> aloneBodies, crowdedBodies;
        alone.SetExhaustiveStep(exhaustive);
        crowded.SetExhaustiveStep(exhaustive);
        build(alone, false, aloneBodies);
        build(crowded, true, crowdedBodies);
        int capped = 0;
        for (int n = 1; n <= 30; ++n) {
            alone.Step(kFrame);
            crowded.Step(kFrame);
            capped += crowded.GetLastSubSteps() >= crowded.GetSubStepCap() ? 1 : 0;
            // The same motion but for rounding: the capped step carried them
            // in many small fractions.
            for (int k = 0; k < 2; ++k)
                for (int axis = 0; axis < 3; ++axis)
                    ASSERT_NEAR(Position(crowdedBodies[size_t(k) + 1].get())[axis],
                                Position(aloneBodies[size_t(k)].get())[axis], 1e-2f)
                        << "frame " << n << (k == 0 ? ", the probe" : ", the walker");
        }
        EXPECT_EQ(capped, 30);
        // The walker crossed 200 in the second, less about 1 %: each frame it
        // meets the floor after t = 0.01 / 1.09 of its motion and slides
        // with the rest scaled by 1 - t once more. The probe fell
        // 0.545 n (n + 1).
        EXPECT_NEAR(Position(crowdedBodies[2].get()).x, -1000.0f + 200.0f * (1.0f - 0.01f / 1.09f), 0.1f);
        EXPECT_NEAR(Position(crowdedBodies[1].get()).z, 3000.0f - 0.545f * 30.0f * 31.0f, 1e-1f);
        for (auto& body : aloneBodies)
            alone.RemoveObject(body.get());
        for (auto& body : crowdedBodies)
            crowded.RemoveObject(body.get());
    }
}

// 1,024 spheres resting on a floor, each met by it every frame, and a
// probe falling far from them: the probe falls as it does alone, and no
// frame reaches the cap; in both steps.
TEST_F(PhysicZantStackTest, ACrowdOf1024RestingBodiesLeavesAFallingProbeItsFreeFall)
{
    for (bool exhaustive : {false, true}) {
        SCOPED_TRACE(exhaustive ? "exhaustive" : "scheduled");
        PHYSIC_ZANT crowded, alone;
        std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>> made;
        const auto add = [&](PHYSIC_ZANT& in, const qzsPoint3f& at) {
            made.push_back(std::make_unique<PHYSIC_OBJECT_ZANT>(&in));
            made.back()->SetShape(0);
            static_cast<SPHERE_TREE*>(made.back()->GetShape())->radius = 10.0f;
            made.back()->SetPosition(&at);
            in.AddObject(made.back().get());
            return made.back().get();
        };
        for (PHYSIC_ZANT* in : {&crowded, &alone}) {
            in->SetExhaustiveStep(exhaustive);
            qztPtr<qzcMeshStream> mesh = QuadStreamMesh({Floor(5000.0f)});
            in->AddStaticMesh(mesh.get(), nullptr, false);
        }
        // Exhaustive: a smaller crowd keeps its every-pair scan short.
        const int count = exhaustive ? 256 : 1024;
        for (int i = 0; i < count; ++i)
            add(crowded, qzsPoint3f(-1600.0f + 50.0f * float(i % 32), -1600.0f + 50.0f * float(i / 32), 10.01f));
        PHYSIC_OBJECT_ZANT* probe = add(crowded, qzsPoint3f(3000.0f, 3000.0f, 3000.0f));
        PHYSIC_OBJECT_ZANT* lone = add(alone, qzsPoint3f(3000.0f, 3000.0f, 3000.0f));
        int capped = 0;
        for (int n = 1; n <= 30; ++n) {
            crowded.Step(kFrame);
            alone.Step(kFrame);
            capped += crowded.GetLastSubSteps() >= crowded.GetSubStepCap() ? 1 : 0;
            ASSERT_NEAR(Position(probe).z, Position(lone).z, 1e-2f) << "frame " << n;
        }
        EXPECT_EQ(capped, 0);
        EXPECT_NEAR(Position(probe).z, 3000.0f - 0.545f * 30.0f * 31.0f, 0.1f);
        for (auto& body : made) {
            crowded.RemoveObject(body.get());
            alone.RemoveObject(body.get());
        }
    }
}
