// The level's picks for the editor and the free camera: the segment of a
// window position through camera 0, the sphere swept along it onto a level
// floor, the editor's point, sphere and distance answers, the zone rays
// (material zones on a segment, the zone's plane under the cursor), the
// drag of a zone, and the name of what the world's last query hit. The
// expected points come from a ray worked out in double precision from the
// camera's fields and from the floor's and zones' planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services/editor/editor_link.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/physics/terrain.h"
#include "tests/runtime/services/editor/editor_fixture.h"
#include "tests/runtime/level/level_edit_fixture.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/scene/reference_ray.h"

namespace {

// The point where the ray meets the plane z = height.
std::vector<double> AtHeight(const REFERENCE_RAY& ray, double height, double* fraction = nullptr)
{
    const double s = (height - ray.origin[2]) / ray.direction[2];
    if (fraction)
        *fraction = s;
    return {ray.origin[0] + s * ray.direction[0], ray.origin[1] + s * ray.direction[1], height};
}

} // namespace

TEST_F(LevelEditTest, TheCentreOfTheWindowCastsAlongTheViewingAxisFromTheNearToTheFarPlane)
{
    qzcCamera* camera = world->GetCamera(0);
    qzsMatrix3x4 place(1.0f);
    place.setRotationYPR(0.7f, 1.1f, -0.4f);
    place.setPosition(qzsPoint3f(30.0f, -20.0f, 250.0f));
    camera->SetXformTM(place);
    camera->Update(0);
    qzsPoint3f start, end;
    ASSERT_TRUE(level->PickSegment(0.5f, 0.5f, start, end));
    const qzsMatrix3x4& w = camera->GetObjectTM();
    for (int k = 0; k < 3; ++k) {
        // The view looks along -k of the camera's world matrix.
        EXPECT_NEAR((&start.x)[k], w.m[3][k] - kNear * w.m[2][k], 1e-3) << k;
        EXPECT_NEAR((&end.x)[k], w.m[3][k] - kFar * w.m[2][k], 1e-2) << k;
    }
    // Off the centre, the segment is the reference ray through the point.
    ASSERT_TRUE(level->PickSegment(0.2f, 0.9f, start, end));
    const REFERENCE_RAY ray = ReferenceRay(*camera, 0.2, 0.9);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR((&start.x)[k], ray.origin[k], 1e-3) << k;
        EXPECT_NEAR((&end.x)[k], ray.origin[k] + ray.direction[k], 1e-2) << k;
    }
}

TEST_F(LevelEditTest, PicksSweepASphereOntoTheFloorAndTheEditorGetsThePointOrNone)
{
    const qzcCamera& camera = *world->GetCamera(0);
    struct CASE {
        float x, y, radius;
    } const cases[] = {{0.5f, 0.5f, 1.0f}, {0.7f, 0.3f, 1.0f}, {0.15f, 0.8f, 5.0f}, {0.9f, 0.95f, 20.0f}};
    for (const CASE& c : cases) {
        const std::vector<double> expected = FloorPick(ReferenceRay(camera, c.x, c.y), c.radius);
        qzsPoint3f picked;
        if (c.radius == 1.0f) {
            ASSERT_TRUE(level->PickPoint(c.x, c.y, picked)) << c.x << " " << c.y;
            ExpectPoint(picked, expected, "PickPoint");
            level->SendPickedPointToEditor(c.x, c.y);
        } else {
            level->SendPickedSphereToEditor(c.x, c.y, c.radius);
        }
        ExpectSentPoint(expected);
    }
    // Rows 7 and 8 of the table belong to the picking natives; the same
    // answers come through the operations alone.
    LookUp();
    qzsPoint3f picked;
    EXPECT_FALSE(level->PickPoint(0.5f, 0.5f, picked));
    level->SendPickedPointToEditor(0.5f, 0.5f);
    level->SendPickedSphereToEditor(0.3f, 0.6f, 3.0f);
    EXPECT_EQ(Results(), (std::vector<std::string>{"NONE", "NONE"}));
    // Without camera 0 there is no pick at all.
    world->RemoveCamera(world->GetCamera(0));
    level->SendPickedPointToEditor(0.5f, 0.5f);
    level->GetPointFromPoint(0.5f, 0.5f, qzsPoint3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Results(), (std::vector<std::string>{"NONE", "NONE"}));
}

TEST_F(LevelEditTest, GetPointFromPointAnswersThePointOfTheRayAsFarFromItsStartAsTheGivenPoint)
{
    const qzcCamera& camera = *world->GetCamera(0);
    const struct {
        float x, y;
        qzsPoint3f p;
    } cases[] = {{0.5f, 0.5f, qzsPoint3f(0, 0, 0)},
                 {0.25f, 0.75f, qzsPoint3f(300.0f, -40.0f, 120.0f)},
                 {0.9f, 0.1f, qzsPoint3f(-1000.0f, 0.0f, 2000.0f)}};
    for (const auto& c : cases) {
        const REFERENCE_RAY ray = ReferenceRay(camera, c.x, c.y);
        const double reach = std::sqrt(std::pow(c.p.x - ray.origin[0], 2) + std::pow(c.p.y - ray.origin[1], 2) +
                                       std::pow(c.p.z - ray.origin[2], 2));
        const double length = std::sqrt(std::pow(ray.direction[0], 2) + std::pow(ray.direction[1], 2) +
                                        std::pow(ray.direction[2], 2));
        std::vector<double> expected(3);
        for (int k = 0; k < 3; ++k)
            expected[size_t(k)] = ray.origin[k] + ray.direction[k] * (reach / length);
        level->GetPointFromPoint(c.x, c.y, c.p);
        ExpectSentPoint(expected);
    }
}

TEST_F(LevelEditTest, ARayOverTwoMaterialZonesAnswersTheNearerAndItsDistance)
{
    ZONE* low = AddBoxZone("low", -100, 100, 100, 50);
    ZONE* high = AddBoxZone("high", -100, 100, 300, 50);
    ZONE* ghost = AddBoxZone("ghost", -100, 100, 400, 20);  // not material: never hit
    low->material = 1;
    high->material = 1;
    const qzsPoint3f origin(0.0f, 0.0f, 500.0f), delta(0.0f, 0.0f, -1000.0f);
    float distance = -1.0f;
    EXPECT_EQ(level->RayCastZones(origin, delta, distance), high);
    EXPECT_NEAR(distance, 150.0f, 1e-3);  // enters its top at z = 350
    high->material = 0;
    EXPECT_EQ(level->RayCastZones(origin, delta, distance), low);
    EXPECT_NEAR(distance, 350.0f, 1e-3);
    // Beside both: none, the distance untouched.
    distance = -1.0f;
    EXPECT_EQ(level->RayCastZones(qzsPoint3f(500.0f, 0.0f, 500.0f), delta, distance), nullptr);
    EXPECT_EQ(distance, -1.0f);
    (void)ghost;
}

TEST_F(LevelEditTest, TheLastHitIsNamedByTheZonesUserValueOrTheStaticMaterial)
{
    PHYSIC* physic = world->GetPhysic();
    // A ray down onto the floor: the static object's material.
    PHYSIC_HIT hit;
    const qzsPoint3f origin(10.0f, 10.0f, 100.0f), down(0.0f, 0.0f, -200.0f);
    ASSERT_TRUE(physic->RayCast(&origin, &down, &hit, 0));
    ASSERT_EQ(physic->lastHitStaticMesh, 0);
    SCRIPT_VALUE name;
    level->GetLastHitName(name);
    ASSERT_EQ(name.type, TYPE_STRING);
    EXPECT_EQ(std::string(name.GetString()->ToUtf8().get()), kFloorMaterial);
    name.Clear();

    // A zone's hit id: its user value; once the zone is gone, nil.
    ZONE* zone = AddBoxZone("z", -10, 10, 0, 10);
    SetText(zone->userData, "the zone's own");
    physic->lastHitId = int32_t(zone->userId);
    physic->lastHitStaticMesh = -1;
    level->GetLastHitName(name);
    ASSERT_EQ(name.type, TYPE_STRING);
    EXPECT_EQ(std::string(name.GetString()->ToUtf8().get()), "the zone's own");
    name.Clear();
    level->zones.pop_back();
    level->GetLastHitName(name);
    EXPECT_EQ(name.type, TYPE_NIL);
    name.Clear();

    // Nothing hit: false.
    physic->lastHitId = -1;
    level->GetLastHitName(name);
    ASSERT_EQ(name.type, TYPE_BOOLEAN);
    EXPECT_FALSE(name.GetBoolean());
}

// A body's ground query names its floor as a character's update does it
// (the ground height, then the last hit's name): walking from a colliding
// zone or the static floor onto nothing or onto a terrain, the floor left
// behind is no longer named.
TEST_F(LevelEditTest, TheFloorUnderABodyIsNamedAndForgottenWhenItWalksOff)
{
    PHYSIC* physic = world->GetPhysic();
    ZONE* zone = AddBoxZone("z", 200, 400, 50, 10);
    SetText(zone->userData, "the zone's own");
    ASSERT_TRUE(zone->JoinWorld(physic));
    // A terrain of one tile at height 20 from 1400 to 4500 on both axes.
    TERRAIN terrain;
    ASSERT_TRUE(terrain.SetTileCounts(1, 1));
    terrain.sizeU = terrain.sizeV = 3100.0f;
    terrain.posX = terrain.posY = 3000.0f;
    for (int16_t& sample : terrain.Tile(0, 0)->samples)
        sample = 20;
    terrain.JoinWorld(physic);
    std::unique_ptr<PHYSIC_OBJECT> body(physic->CreateObject());

    const auto floorAt = [&](float x, float y, float& distance) {
        const qzsPoint3f at(x, y, 200.0f);
        body->SetPosition(&at);
        const float radius = 5.0f;
        distance = -1.0f;
        physic->GetGroundHeight(body.get(), &radius, &distance);
        SCRIPT_VALUE name;
        level->GetLastHitName(name);
        std::string text = name.type == TYPE_STRING ? name.GetString()->ToUtf8().get()
                           : name.type == TYPE_BOOLEAN && !name.GetBoolean() ? "false"
                                                                              : "?";
        name.Clear();
        return text;
    };
    const struct {
        const char* over;
        float x, y;
        const char* named;
        float distance;
    } walk[] = {
        {"the zone", 300, 300, "the zone's own", 150},   {"nothing", 6000, 6000, "false", 100000},
        {"the zone", 300, 300, "the zone's own", 150},   {"the terrain", 3000, 3000, "false", 180},
        {"the floor", -500, -500, kFloorMaterial, 200},   {"nothing", -6000, 6000, "false", 100000},
        {"the floor", -500, -500, kFloorMaterial, 200},   {"the zone", 300, 300, "the zone's own", 150},
        {"the floor", 100, 100, kFloorMaterial, 200},     {"the terrain", 2000, 2000, "false", 180},
    };
    for (const auto& step : walk) {
        float distance;
        EXPECT_EQ(floorAt(step.x, step.y, distance), step.named) << step.over << " at " << step.x;
        EXPECT_NEAR(distance, step.distance, 1e-2) << step.over << " at " << step.x;
    }
    terrain.LeaveWorld(physic);
    zone->LeaveWorld();
}

TEST_F(LevelEditTest, AZonePointIsWhereTheRayMeetsItsPlaneWhereTheZoneCouldTakeIt)
{
    // A triangle facing the camera at z = 200; the quad it makes with
    // (80, 80) stays convex, a point inside it cannot be added.
    ZONE* triangle = AddZone("tri", {qzsPoint3f(0, 0, 200), qzsPoint3f(100, 0, 200), qzsPoint3f(0, 100, 200)}, 10);
    const qzcCamera& camera = *world->GetCamera(0);
    float x = 0.0f, y = 0.0f;
    WindowPointOf(qzsPoint3f(80.0f, 80.0f, 200.0f), x, y);
    ASSERT_TRUE(ZoneRow("_GetZonePoint", "tri", x, y));
    ExpectSentPoint(AtHeight(ReferenceRay(camera, x, y), 200.0));
    WindowPointOf(qzsPoint3f(20.0f, 20.0f, 200.0f), x, y);
    ASSERT_TRUE(ZoneRow("_GetZonePoint", "tri", x, y));
    EXPECT_EQ(Results(), std::vector<std::string>{"NONE"});
    // From behind its plane the zone is not seen.
    for (int32_t i = 0; i < triangle->points.size(); ++i)
        triangle->points[i].z = 600.0f;
    triangle->Rebuild();
    WindowPointOf(qzsPoint3f(80.0f, 80.0f, 200.0f), x, y);
    ASSERT_TRUE(ZoneRow("_GetZonePoint", "tri", x, y));
    EXPECT_EQ(Results(), std::vector<std::string>{"NONE"});
    // A missing zone: false, no answer, no message.
    editor.ClearOutput();
    EXPECT_FALSE(ZoneRow("_GetZonePoint", "nowhere", 0.5f, 0.5f));
    EXPECT_TRUE(Results().empty());
    EXPECT_EQ(editor.Output(), "");
}

TEST_F(LevelEditTest, ATwoPointZoneAnswersLikeThePickOfThePoint)
{
    AddZone("line", {qzsPoint3f(0, 0, 0), qzsPoint3f(100, 0, 0)}, 10);
    const qzcCamera& camera = *world->GetCamera(0);
    for (const auto& at : {std::pair<float, float>{0.5f, 0.5f}, {0.3f, 0.65f}}) {
        ASSERT_TRUE(ZoneRow("_GetZonePoint", "line", at.first, at.second));
        const std::vector<std::string> zoneAnswer = Results();
        level->SendPickedPointToEditor(at.first, at.second);
        EXPECT_EQ(zoneAnswer, Results());
        ASSERT_EQ(zoneAnswer.size(), 1u);
        EXPECT_NE(zoneAnswer[0], "NONE");
        (void)camera;
    }
    LookUp();
    ASSERT_TRUE(ZoneRow("_GetZonePoint", "line", 0.5f, 0.5f));
    EXPECT_EQ(Results(), std::vector<std::string>{"NONE"});
}

TEST_F(LevelEditTest, AGrabbedZoneFollowsTheCursorAtTheDistanceItWasGrabbedAt)
{
    ZONE* zone = AddBoxZone("box", -50, 50, 300, 50);  // z 300 to 350
    const std::vector<qzsPoint3f> before(zone->points.begin(), zone->points.end());
    const qzcCamera& camera = *world->GetCamera(0);
    ASSERT_TRUE(ZoneRow("_ZoneMouse", "box", 0.5f, 0.5f));
    EXPECT_TRUE(level->dragging);
    double grabbed = 0.0;
    const std::vector<double> grab = AtHeight(ReferenceRay(camera, 0.5, 0.5), 350.0, &grabbed);
    EXPECT_NEAR(level->dragDistance, grabbed, 1e-5);
    ExpectPoint(level->dragPoint, grab, "drag point");

    // Two moves: the zone goes by the difference of the ray's points at
    // the grabbed fraction.
    std::vector<double> last = grab;
    double moved[3] = {0, 0, 0};
    for (const auto& at : {std::pair<float, float>{0.6f, 0.45f}, {0.3f, 0.7f}}) {
        ASSERT_TRUE(ZoneRow("_MoveZone", "box", at.first, at.second));
        const REFERENCE_RAY ray = ReferenceRay(camera, at.first, at.second);
        for (int k = 0; k < 3; ++k) {
            const double now = ray.origin[k] + grabbed * ray.direction[k];
            moved[k] += now - last[size_t(k)];
            last[size_t(k)] = now;
        }
    }
    ExpectPoint(level->dragPoint, last, "drag point after the moves");
    for (size_t i = 0; i < before.size(); ++i)
        ExpectPoint(zone->points[int32_t(i)],
                    {before[i].x + moved[0], before[i].y + moved[1], before[i].z + moved[2]}, "moved corner");

    // A press beside the zone ends the drag; a move then changes nothing
    // and succeeds.
    ASSERT_TRUE(ZoneRow("_ZoneMouse", "box", 0.98f, 0.5f));
    EXPECT_FALSE(level->dragging);
    const std::vector<qzsPoint3f> still(zone->points.begin(), zone->points.end());
    ASSERT_TRUE(ZoneRow("_MoveZone", "box", 0.1f, 0.1f));
    for (size_t i = 0; i < still.size(); ++i)
        ExpectPoint(zone->points[int32_t(i)], {still[i].x, still[i].y, still[i].z}, "still");
    EXPECT_TRUE(Results().empty());  // the drag rows answer the editor nothing
}

TEST_F(LevelEditTest, DragRowsRefuseMissingZonesThinZonesAndPositionsOutsideEveryViewport)
{
    AddBoxZone("box", -50, 50, 300, 50);
    AddZone("line", {qzsPoint3f(0, 0, 330), qzsPoint3f(100, 0, 330)}, 50);
    editor.ClearOutput();
    EXPECT_FALSE(ZoneRow("_ZoneMouse", "nowhere", 0.5f, 0.5f));
    EXPECT_FALSE(ZoneRow("_MoveZone", "nowhere", 0.5f, 0.5f));
    // Each prints the text through the debug output, framed.
    const std::string missing = "!!!!!!!!!!!!!!! Can't find this zone !!!!!!!!!!!!!!!!!!!!!!";
    EXPECT_EQ(editor.Output(), "DEBUG \\*" + missing + "*\\DEBUG \\*" + missing + "*\\") << editor.Output();
    // Fewer than three points: no drag, success.
    ASSERT_TRUE(ZoneRow("_ZoneMouse", "line", 0.5f, 0.5f));
    EXPECT_FALSE(level->dragging);
    // A drag, then a press outside every viewport: the drag ends; the
    // zone point there is "NONE".
    ASSERT_TRUE(ZoneRow("_ZoneMouse", "box", 0.5f, 0.5f));
    ASSERT_TRUE(level->dragging);
    world->GetCamera(0)->SetViewport(qzsRect(0.0f, 0.0f, 0.6f, 1.0f));
    ASSERT_TRUE(ZoneRow("_ZoneMouse", "box", 0.8f, 0.5f));
    EXPECT_FALSE(level->dragging);
    ASSERT_TRUE(ZoneRow("_GetZonePoint", "box", 0.8f, 0.5f));
    EXPECT_EQ(Results(), std::vector<std::string>{"NONE"});
    // A drag outside every viewport does not move the zone.
    ASSERT_TRUE(ZoneRow("_ZoneMouse", "box", 0.3f, 0.5f));
    ASSERT_TRUE(level->dragging);
    const qzsPoint3f corner = level->FindZone(STRING("box"))->points[0];
    ASSERT_TRUE(ZoneRow("_MoveZone", "box", 0.8f, 0.5f));
    EXPECT_EQ(level->FindZone(STRING("box"))->points[0].x, corner.x);
    EXPECT_TRUE(level->dragging);
}
