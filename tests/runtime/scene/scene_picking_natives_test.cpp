// The "Scene" rows of picking and projection, called as the machine calls
// them on a scene running the built-in physics world, looked at from above
// by camera 0: projections checked against the ray of the screen point and
// against GLM's perspective (an outside reference), `_RayCast` through a
// table of scenes (level, zone, object, character in front of one another),
// the sphere sweeps, `_RayCastObject` and `_GetUV` on textured quads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "runtime/services/values/value_classes.h"
#include "runtime/physics/physic.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/runtime/scene/picking_fixture.h"

using level_item_records::KEEP;

namespace {

// Drives the scene's picking natives by filling argument slots, calling them by name through
// `CallScene` and reading the answer from the machine's shared result. A call replaces that
// result, so each test reads or copies an answer before calling again. Expected values come from
// the geometry placed under the camera, from `ScreenPointToRay` or from GLM. The boolean of a call
// tells whether the native accepted its arguments, while a miss is a successful call whose result
// is nil, an empty list or zero points.
class ScenePickingTest : public PickingTest {
protected:
    bool Call(const char* name, SCENE_ARGS& args) { return CallScene(scene, name, args.values); }
    bool CallXY(const char* name, float x, float y)
    {
        SCENE_ARGS args;
        args.Number(0, x).Number(1, y);
        return Call(name, args);
    }
    // `_GetPoint2DFrom3D` of the point in viewport 0: true with the screen
    // point when it answers one.
    bool Project(const qzsPoint3f& p, qzsPoint2f& out, int32_t viewport = 0)
    {
        SCENE_ARGS args;
        args.Object(0, POINT_3::New(p)).Integer(1, viewport);
        // The call has to succeed even for a point that cannot be seen; only the type of the
        // result tells the caller there is no screen point.
        EXPECT_TRUE(Call("_GetPoint2DFrom3D", args));
        if (MainVMThread->result.type != TYPE_OBJECT)
            return false;
        const qzsPoint3f got = ResultPoint3(0);
        out = qzsPoint2f(got.x, got.y);
        return true;
    }
    // Replaces the machine's current result, so whatever the ray cast itself answered must be
    // checked before this is called.
    std::vector<float> LastRay(const char* name)
    {
        SCENE_ARGS none;
        EXPECT_TRUE(Call(name, none));
        return ResultFloats();
    }
};

// A turned camera: heading, pitch and roll from the generator.
qzsMatrix3x4 TurnedCamera(std::mt19937& random, const qzsPoint3f& at)
{
    // In radians, so each turn stays within about 86 degrees either way.
    std::uniform_real_distribution<float> angle(-1.5f, 1.5f);
    qzsMatrix3x4 x(1.0f), y(1.0f), z(1.0f);
    x.setRotationX(angle(random));
    y.setRotationY(angle(random));
    z.setRotationZ(angle(random));
    qzsMatrix3x4 m = x * y * z;
    // Set after the rotations are multiplied, so the camera stands exactly at `at` whatever the
    // angles are.
    m.setPosition(at);
    return m;
}

} // namespace

TEST_F(ScenePickingTest, GetPoint2DFrom3DInvertsTheRayOfTheScreenPoint)
{
    // A fixed seed keeps the rounds repeatable with one toolchain. The draws inside a single
    // argument list have no set order, so another compiler may test other cameras; no check relies
    // on particular values.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        PlaceCamera(TurnedCamera(random, P3(unit(random) * 200, unit(random) * 200, 300)),
                    0.4f + unit(random), 0.5f + unit(random));
        const float x = unit(random), y = unit(random);
        qzsPoint3f origin, direction;
        ASSERT_TRUE(scene->ScreenPointToRay(x, y, origin, direction));
        // Anywhere along the ray past the near plane.
        const float t = 0.001f + 0.998f * unit(random);
        // `t` is a fraction of `direction`, not a distance: it runs from 0.001 to 0.999 and keeps
        // the point off both ends of the segment, where rounding could push it out of the clip
        // range.
        qzsPoint2f screen;
        ASSERT_TRUE(Project(origin + direction * t, screen)) << round;
        EXPECT_NEAR(screen.x, x, 2e-3) << round;
        EXPECT_NEAR(screen.y, y, 2e-3) << round;
    }
}

TEST_F(ScenePickingTest, GetPoint2DFrom3DAnswersNothingOutsideTheClipRangeAndRefusesAMissingViewport)
{
    // The first point lies exactly at the near distance, which makes that limit part of the
    // accepted range.
    qzsPoint2f screen;
    // Straight below the camera: its depth is the height above the point.
    EXPECT_TRUE(Project(P3(0, 0, kCameraHeight - kNear), screen));
    EXPECT_NEAR(screen.x, 0.5f, 1e-6);
    EXPECT_NEAR(screen.y, 0.5f, 1e-6);
    EXPECT_FALSE(Project(P3(0, 0, kCameraHeight + 10), screen));         // behind the camera
    EXPECT_FALSE(Project(P3(0, 0, kCameraHeight - kFar - 10), screen));  // beyond the far plane
    // Only index 0 exists, so both neighbours are tried. Unlike a clipped point, a missing
    // viewport makes the call itself fail, which is why `Project` is not used here.
    for (const int32_t viewport : {1, -1}) {
        SCENE_ARGS args;
        args.Object(0, POINT_3::New(P3(0, 0, 0))).Integer(1, viewport);
        const size_t before = Output().size();
        EXPECT_FALSE(Call("_GetPoint2DFrom3D", args)) << viewport;
        EXPECT_EQ(Output().size(), before);  // silently
    }
    // A 2D point in the place of the 3D one is refused, even with a valid viewport.
    SCENE_ARGS wrong;
    wrong.Object(0, POINT_2::New(qzsPoint2f(0, 0))).Integer(1, 0);
    EXPECT_FALSE(Call("_GetPoint2DFrom3D", wrong));
}

TEST_F(ScenePickingTest, ToScreenCoordinatesMatchesGlmsPerspective)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        const float fov = 0.4f + unit(random), aspect = 0.5f + unit(random);
        const qzsMatrix3x4 world = TurnedCamera(random, P3(unit(random) * 100, unit(random) * 100, 50));
        PlaceCamera(world, fov, aspect);
        // GLM: the view is the inverse of the camera's world matrix (rows
        // i, j, k, o become columns), the right-handed perspective looks
        // down -z; the vertical field follows from the horizontal one.
        glm::mat4 placed(1.0f);
        // GLM indexes columns first, so row r lands in column r. The inner loop stops at 3 and
        // leaves the identity's last components: 0 for the three axes and 1 for the position.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                placed[r][c] = world.m[r][c];
        const glm::mat4 view = glm::inverse(placed);
        // The half-angle tangents differ by the aspect. With fov 1.0 and aspect 1.25, tan(0.5) =
        // 0.546, divided by 1.25 gives 0.437, and twice its arctangent is a vertical field of
        // about 0.824.
        const float fovy = 2.0f * std::atan(std::tan(fov / 2.0f) / aspect);
        const glm::mat4 projection = glm::perspectiveRH_ZO(fovy, aspect, kNear, kFar);
        for (int k = 0; k < 5; ++k) {
            // The box reaches 200 units to each side of the origin, so points may fall outside the
            // view or behind the camera. Two numbers are still required for each, since this
            // native does not clip as `_GetPoint2DFrom3D` does.
            const glm::vec4 point(unit(random) * 400 - 200, unit(random) * 400 - 200, unit(random) * 400 - 200, 1);
            const glm::vec4 clip = projection * view * point;
            SCENE_ARGS args;
            args.Integer(0, 0).Number(1, point.x).Number(2, point.y).Number(3, point.z);
            ASSERT_TRUE(Call("_ToScreenCoordinates", args));
            const std::vector<float> got = ResultFloats();
            ASSERT_EQ(got.size(), 2u);
            // Near the camera's plane w is small and the ratios grow, and the rounding error with
            // them. Ratios of 30 and 20 allow 50 * 1e-4 = 0.005; the allowance never drops below
            // 1e-4.
            const double tolerance = 1e-4 * std::max(1.0f, std::fabs(clip.x / clip.w) + std::fabs(clip.y / clip.w));
            // Maps -1..1 to 0..1: a ratio of 0.5 becomes 0.75.
            EXPECT_NEAR(got[0], clip.x / clip.w * 0.5 + 0.5, tolerance) << round;
            // The vertical axis is flipped, as screen y grows downwards: a ratio of 0.5 becomes
            // 0.25.
            EXPECT_NEAR(got[1], 0.5 - clip.y / clip.w * 0.5, tolerance) << round;
        }
        // The look-at point, on the camera's axis.
        const qzsPoint3f ahead = world.getPosition() - world.getRow(2) * 250.0f;
        SCENE_ARGS args;
        args.Integer(0, 0).Number(1, ahead.x).Number(2, ahead.y).Number(3, ahead.z);
        ASSERT_TRUE(Call("_ToScreenCoordinates", args));
        EXPECT_NEAR(ResultFloats()[0], 0.5f, 1e-4);
        EXPECT_NEAR(ResultFloats()[1], 0.5f, 1e-4);
    }
    // Here a missing viewport fails with exactly one line of output, where `_GetPoint2DFrom3D`
    // fails without any.
    for (const int32_t viewport : {1, -1}) {
        SCENE_ARGS args;
        args.Integer(0, viewport).Number(1, 0).Number(2, 0).Number(3, 0);
        const size_t before = Output().size();
        EXPECT_FALSE(Call("_ToScreenCoordinates", args));
        EXPECT_EQ(OutputSince(before), std::vector<std::string>{"Viewport doesn't exist"});
    }
}

TEST_F(ScenePickingTest, RayCastTakesTheCharacterBeforeTheObjectBeforeTheLevel)
{
    // The ray through the middle of the screen starts on the near plane, straight below the
    // camera; all rows share this base.
    const qzsPoint3f base = P3(0, 0, kCameraHeight - kNear);
    struct CASE {
        const char* what;
        bool floor, zone, object, character, characterPhysic;
        const char* expected;  // "level", "object", "character" or "nil"
        qzsPoint3f point;
    };
    // The heights tell the hits apart: floor at 0, object at 100, character at 150, zone top at
    // 300. A zone alone answers nil yet still moves the last point to 300; with a floor beneath it
    // the level is answered, but the point stays at the zone. A character with inactive physics is
    // passed over in favour of the object.
    const CASE cases[] = {
        {"floor only", true, false, false, false, false, "level", P3(0, 0, 0)},
        {"nothing", false, false, false, false, false, "nil", P3(0, 0, kCameraHeight - kNear - 10000)},
        {"zone over the floor", true, true, false, false, false, "level", P3(0, 0, 300)},
        {"zone only", false, true, false, false, false, "nil", P3(0, 0, 300)},
        {"object over the floor", true, false, true, false, false, "object", P3(0, 0, 100)},
        {"character before the object", true, false, true, true, true, "character", P3(0, 0, 150)},
        {"character without physics", true, false, true, true, false, "object", P3(0, 0, 100)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows run on the same fixture, so each one first strips the scene of what the row
        // before put there. Resetting `lastHitId` keeps an earlier hit from satisfying the zone
        // check at the end of the loop.
        scene->GetPhysic()->SetStaticMesh(nullptr, nullptr, false);
        level->Clear();
        scene->physic->lastHitId = -1;
        for (SCENE_OBJECT* o : scene->objects)
            o->DeleteLater();
        scene->objects.clear();
        for (SCENE_CHARACTER* ch : scene->characters)
            ch->DeleteLater();
        scene->characters.clear();
        // Runs once the scene's lists are empty, so they hold no pointer to an object being
        // destroyed.
        FlushDeletedObjects();

        if (c.floor)
            AddFloor(500, 0);
        // A material zone outside the world: only the level's zone test
        // meets it (its top at 300).
        if (c.zone)
            AddZone("roof", 100, 250, 50, false);
        // Both pointers stay null when the row leaves them out; they are dereferenced below only
        // where the row expects that very thing to be hit.
        OBJECT* object = c.object ? AddBoxObject(P3(0, 0, 100), 20) : nullptr;
        PLAYER* character = c.character ? AddCharacter(P3(0, 0, 150)) : nullptr;
        if (character)
            character->isPhysicActive = c.characterPhysic ? 1 : 0;

        ASSERT_TRUE(CallXY("_RayCast", 0.5f, 0.5f));
        // A reference to the shared result, not a copy: the checks on it must stay above the
        // `LastRay` calls, which overwrite it.
        const SCRIPT_VALUE& result = MainVMThread->result;
        const std::string expected = c.expected;
        if (expected == "nil") {
            EXPECT_EQ(result.type, TYPE_NIL);
        } else {
            ASSERT_EQ(result.type, TYPE_PROCESSID);
            PROCESS_ID* want = expected == "level"    ? level->GetProcess()
                               : expected == "object" ? object->GetProcess()
                                                      : character->GetProcess();
            EXPECT_EQ(result.GetProcessID(), want);
        }
        const std::vector<float> point = LastRay("_GetLastRayCastPoint");
        ASSERT_EQ(point.size(), 3u);
        EXPECT_NEAR(point[0], c.point.x, 1e-2);
        EXPECT_NEAR(point[1], c.point.y, 1e-2);
        // The ray falls straight down, so x and y hold in each row, but the height is compared
        // only where something was met.
        if (expected != "nil" || c.zone) {
            EXPECT_NEAR(point[2], c.point.z, 0.1);
        }
        EXPECT_EQ(LastRay("_GetLastRayCastBase"), (std::vector<float>{base.x, base.y, base.z}));
        if (c.zone && !c.floor) {
            // The zone is recorded as the world's last hit.
            EXPECT_EQ(uint32_t(scene->physic->lastHitId), level->zones[0]->userId);
            EXPECT_EQ(scene->physic->lastHitStaticMesh, -1);
        }
    }
}

TEST_F(ScenePickingTest, RayCastOffEveryViewportKeepsTheLastBaseAndPoint)
{
    AddFloor(500, 0);
    ASSERT_TRUE(CallXY("_RayCast", 0.5f, 0.5f));
    const std::vector<float> point = LastRay("_GetLastRayCastPoint"), base = LastRay("_GetLastRayCastBase");
    // The viewport now covers the left half of the screen, which leaves x = 0.75 outside it. The
    // cast still succeeds, answers nil and must not touch the stored ray.
    Camera().SetViewport(qzsRect(0.0f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(CallXY("_RayCast", 0.75f, 0.5f));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NIL);
    EXPECT_EQ(LastRay("_GetLastRayCastPoint"), point);
    EXPECT_EQ(LastRay("_GetLastRayCastBase"), base);
    SCENE_ARGS wrong;
    wrong.Text(0, "x").Number(1, 0.5f);
    EXPECT_FALSE(Call("_RayCast", wrong));
}

TEST_F(ScenePickingTest, SphereSweepsStopAtTheFloorAndOnlyTheZoneRowsAtZones)
{
    AddFloor(500, 0);
    // Radius 1: the centre stops 1 above the floor.
    ASSERT_TRUE(CallXY("_GetPoint3DFrom2D", 0.5f, 0.5f));
    std::vector<float> got = ResultFloats();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[2], 1.0f, 1e-2);
    level->Clear();
    scene->GetPhysic()->SetStaticMesh(nullptr, nullptr, false);
    // Unlike in the ray cast table, this zone has to be part of the physics world, because the
    // sweeps below are expected to stop at it.
    AddZone("roof", 100, 250, 50);
    ASSERT_TRUE(CallXY("_GetPoint3DFrom2D", 0.5f, 0.5f));
    EXPECT_TRUE(ResultFloats().empty());  // zones are not tested
    SCENE_ARGS sphere;
    sphere.Number(0, 0.5f).Number(1, 0.5f).Number(2, 10.0f);
    ASSERT_TRUE(Call("_GetSphereFrom2D", sphere));
    got = ResultFloats();
    ASSERT_EQ(got.size(), 3u);
    // The polygon lies at the zone's base height of 250, so a sphere of radius 10 stops with its
    // centre at 250 + 10 = 260, not at the zone's top of 300.
    EXPECT_NEAR(got[2], 260.0f, 0.1);  // the world sweeps against the zone's polygon

    // From a list point by a list displacement.
    SCENE_ARGS from;
    from.values[0].Reset(TYPE_LIST);
    from.values[1].Reset(TYPE_LIST);
    for (float v : {0.0f, 0.0f, 500.0f}) {
        SCRIPT_VALUE item;
        item.SetFloat(v);
        from.values[0].GetList()->AddLast(item);
    }
    // A displacement, not an end point: the sweep runs from 500 down to 100 and so crosses the
    // polygon at 250.
    for (float v : {0.0f, 0.0f, -400.0f}) {
        SCRIPT_VALUE item;
        item.SetFloat(v);
        from.values[1].GetList()->AddLast(item);
    }
    // Radius 5 puts the stopped centre at 250 + 5 = 255.
    from.Number(2, 5.0f);
    ASSERT_TRUE(Call("_RaySphere", from));
    got = ResultFloats();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[2], 255.0f, 0.1);
    // With two numbers left the displacement is no longer a 3D vector, so the call fails and
    // leaves no coordinates in the result.
    from.values[1].GetList()->RemoveLast();
    EXPECT_FALSE(Call("_RaySphere", from));
    EXPECT_TRUE(ResultFloats().empty());
    // Off every viewport: an empty list.
    Camera().SetViewport(qzsRect(0.0f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(CallXY("_GetPoint3DFrom2D", 0.75f, 0.5f));
    // The type is checked by itself so that a nil answer cannot pass for an empty list.
    EXPECT_EQ(MainVMThread->result.type, TYPE_LIST);
    EXPECT_TRUE(ResultFloats().empty());
}

TEST_F(ScenePickingTest, RayCastObjectAnswersTheLastObjectTheSegmentMeets)
{
    AddFloor(500, 0);
    // Both boxes stand on the central vertical line, so the segment through the middle of the
    // screen meets the two of them.
    OBJECT* low = AddBoxObject(P3(0, 0, 100), 20);
    OBJECT* high = AddBoxObject(P3(0, 0, 400), 20);
    ASSERT_TRUE(CallXY("_RayCastObject", 0.5f, 0.5f));
    ASSERT_EQ(MainVMThread->result.type, TYPE_PROCESSID);
    EXPECT_EQ(MainVMThread->result.GetProcessID(), high->GetProcess());  // list order, the last wins
    // Well to the side of both boxes. The check asks only that no process comes back and leaves
    // the type of the empty answer open.
    ASSERT_TRUE(CallXY("_RayCastObject", 0.9f, 0.5f));
    EXPECT_NE(MainVMThread->result.type, TYPE_PROCESSID);
    (void)low;
}

TEST_F(ScenePickingTest, Point2DToRayAnswersTheRayOrZeroPointsOffEveryViewport)
{
    SCENE_ARGS args;
    args.Object(0, POINT_2::New(qzsPoint2f(0.25f, 0.75f)));
    ASSERT_TRUE(Call("_Point2DToRay", args));
    qzsPoint3f origin, direction;
    ASSERT_TRUE(scene->ScreenPointToRay(0.25f, 0.75f, origin, direction));
    // Both points are copied out here, before a later call replaces the result.
    const qzsPoint3f got0 = ResultPoint3(0), got1 = ResultPoint3(1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(got0[k], origin[k]);
        EXPECT_FLOAT_EQ(got1[k], direction[k]);
    }
    // Only the right half is covered now, so x = 0.25 is off the viewport. The call still
    // succeeds, and zero points stand for the missing ray.
    Camera().SetViewport(qzsRect(0.5f, 0.0f, 1.0f, 1.0f));
    args.Object(0, POINT_2::New(qzsPoint2f(0.25f, 0.75f)));  // the first may have moved
    ASSERT_TRUE(Call("_Point2DToRay", args));
    EXPECT_EQ(ResultPoint3(0), P3(0, 0, 0));
    EXPECT_EQ(ResultPoint3(1), P3(0, 0, 0));
    SCENE_ARGS wrong;
    wrong.Object(0, POINT_3::New(P3(0, 0, 0)));
    EXPECT_FALSE(Call("_Point2DToRay", wrong));
}

TEST_F(ScenePickingTest, DebugShapesTakePoint3sOnly)
{
    // Held where the collector moves them while the second is made.
    KEEP keep;
    keep.Add(POINT_3::New(P3(0, 0, 0)));
    keep.Add(POINT_3::New(P3(1, 2, 3)));
    SCENE_ARGS line;
    line.Object(0, keep.Get<NATIVE_OBJECT>(0)).Object(1, keep.Get<NATIVE_OBJECT>(1));
    EXPECT_TRUE(Call("_DisplayLine", line));
    keep.Add(POINT_2::New(qzsPoint2f(0, 0)));
    // Both slots are filled again from `keep`, since making the 2D point may have moved the first
    // one.
    line.Object(0, keep.Get<NATIVE_OBJECT>(0)).Object(1, keep.Get<NATIVE_OBJECT>(2));
    EXPECT_FALSE(Call("_DisplayLine", line));
    SCENE_ARGS sphere;
    sphere.Object(0, POINT_3::New(P3(0, 0, 0))).Number(1, 5.0f);
    EXPECT_TRUE(Call("_DisplaySphere", sphere));
    // Text that reads as a number is not converted; the radius has to be a number.
    sphere.Text(1, "5");
    EXPECT_FALSE(Call("_DisplaySphere", sphere));
}
