// The editor's rows of the "Level" table: their places and declared
// columns, a level script that grabs a zone, drags it, asks for a zone
// point and lets go, and one that asks for picked points, through the
// machine's native calls; the scene's own `_GetPoint`. Built twice: as
// is, and with every allocation collecting and moving every object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/level/level_edit_fixture.h"
#include "tests/runtime/scene/reference_ray.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/native_type_codes.h"

using LevelEditRowsTest = LevelEditTest;

// Checks the level's zone and pick rows as table entries, then runs them and compares the points
// they give with points worked out here from reference rays. The scripted tests write a script,
// restart the level with it and run it to the end before they look at a zone or an answer. A
// window position becomes a ray of camera 0, which is then cut by a plane, a floor or a set
// distance. The last test calls the scene's row directly, with a level and then without one.
TEST_F(LevelEditRowsTest, TheZoneEditRowsStandAtTheirPlacesWithTheirDeclaredColumns)
{
    const struct {
        int row;
        const char* name;
        uint32_t required;
        const char* types;  // tests/support/native_type_codes.h
        char result;
    } rows[] = {
        {7, "_GetPoint", 2, "NN--", '-'},
        {8, "_GetSphere", 3, "NNN-", '-'},
        {19, "_GetZonePoint", 3, "SNN-", '-'},
        {76, "_GetPointFromPoint", 3, "NNLN", '-'},
        {26, "_MoveZone", 3, "SNN-", '-'},
        {29, "_ZoneMouse", 3, "SNN-", '-'},
    };
    // The required count can be lower than the number of typed columns: _GetPointFromPoint types
    // four, NNLN, but requires three, so the pick script below may leave out the last number.
    for (const auto& r : rows) {
        const NATIVE_ROW& row = LevelNatives[r.row];
        EXPECT_STREQ(row.name, r.name);
        EXPECT_EQ(row.required, r.required) << r.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.types[i], NativeTypeOf(r.types[i])) << r.name << " " << i;
        EXPECT_EQ(row.result, NativeTypeOf(r.result)) << r.name;
    }
}

TEST_F(LevelEditRowsTest, ALevelScriptDragsAZoneAndAsksForAZonePoint)
{
    AddBoxZone("box", -50, 50, 300, 50);  // z 300 to 350
    AddZone("tri", {qzsPoint3f(0, 0, 200), qzsPoint3f(100, 0, 200), qzsPoint3f(0, 100, 200)}, 10);
    // The corners are copied by value because the drag changes the zone's points, and the inner
    // block keeps the ZONE pointer from being used after the script has allocated.
    std::vector<qzsPoint3f> corners;
    {
        const ZONE* box = level->FindZone(STRING("box"));
        corners.assign(box->points.begin(), box->points.end());
    }
    float px = 0.0f, py = 0.0f;
    // The target (80, 80) lies outside the triangle, whose long edge is x + y = 100, but on its
    // plane z = 200, so the expected answer rests on the plane alone.
    WindowPointOf(qzsPoint3f(80.0f, 80.0f, 200.0f), px, py);
    // The second _ZoneMouse points past the box and ends the drag, so the _MoveZone after it must
    // leave the box where the first move put it.
    const std::string source = "_ZoneMouse \"box\" 0.5 0.5\n"
                               "_MoveZone \"box\" 0.625 0.375\n"
                               "_GetZonePoint \"tri\" " + std::to_string(px) + " " + std::to_string(py) + "\n"
                               "_ZoneMouse \"box\" 0.98 0.5\n"
                               "_MoveZone \"box\" 0.125 0.125\n"
                               "_Print \"rows done\"\n";
    WriteScript("Rows.logo", source);
    SCRIPT* program = level->Restart(STRING("Rows.logo"));
    ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
    ASSERT_FALSE(level->dragging);

    const qzcCamera& camera = *world->GetCamera(0);
    const REFERENCE_RAY grab = ReferenceRay(camera, 0.5, 0.5), move = ReferenceRay(camera, 0.625, 0.375);
    // The grab ray meets the box's top, z = 350, at this multiple of its direction; from z 1000
    // with a direction z of -1 it would be 650. The move ray is followed by the same multiple, so
    // the shift may have a z part too.
    const double fraction = (350.0 - grab.origin[2]) / grab.direction[2];
    double by[3];
    for (int k = 0; k < 3; ++k)
        by[k] = (move.origin[k] + fraction * move.direction[k]) - (grab.origin[k] + fraction * grab.direction[k]);
    const ZONE* box = level->FindZone(STRING("box"));
    ASSERT_NE(box, nullptr);
    for (size_t i = 0; i < corners.size(); ++i)
        ExpectPoint(box->points[int32_t(i)], {corners[i].x + by[0], corners[i].y + by[1], corners[i].z + by[2]},
                    "dragged corner");
    const REFERENCE_RAY pick = ReferenceRay(camera, double(px), double(py));
    const double s = (200.0 - pick.origin[2]) / pick.direction[2];
    ExpectSentPoint({pick.origin[0] + s * pick.direction[0], pick.origin[1] + s * pick.direction[1], 200.0});
}

TEST_F(LevelEditRowsTest, PickRowsSendTheEditorThePointsUnderTheWindowPositions)
{
    const std::string source = "_GetPoint 0.7 0.3\n"
                               "_GetSphere 0.15 0.8 5\n"
                               "_GetPointFromPoint 0.25 0.75 [300 -40 120]\n"
                               "_Print \"rows done\"\n";
    WriteScript("Picks.logo", source);
    SCRIPT* program = level->Restart(STRING("Picks.logo"));
    ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
    const std::vector<std::string> texts = Results();
    ASSERT_EQ(texts.size(), 3u);
    const qzcCamera& camera = *world->GetCamera(0);
    const REFERENCE_RAY far = ReferenceRay(camera, 0.25, 0.75);
    double reach = 0.0, length = 0.0;
    const double p[3] = {300.0, -40.0, 120.0};
    for (int k = 0; k < 3; ++k) {
        reach += (p[k] - far.origin[k]) * (p[k] - far.origin[k]);
        length += far.direction[k] * far.direction[k];
    }
    // The direction is scaled until the point is as far from the ray's origin as p is: reach 90000
    // and length 4 give the factor 150, and 150 times the direction's length 2 is the distance
    // 300.
    std::vector<double> along(3);
    for (int k = 0; k < 3; ++k)
        along[size_t(k)] = far.origin[k] + far.direction[k] * std::sqrt(reach / length);
    const std::vector<double> expected[3] = {FloorPick(ReferenceRay(camera, 0.7, 0.3), 1.0),
                                             FloorPick(ReferenceRay(camera, 0.15, 0.8), 5.0), along};
    for (int i = 0; i < 3; ++i) {
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(texts[size_t(i)].c_str(), "%f %f %f", &x, &y, &z), 3) << texts[size_t(i)];
        ExpectPoint(qzsPoint3f(x, y, z), expected[i], texts[size_t(i)].c_str());
    }
    // A third argument that is not three numbers fails the row and sends
    // nothing.
    LEVEL_ARGS args;
    args.Number(0, 0.5f).Number(1, 0.5f).Number(2, 4.0f);
    EXPECT_FALSE(CallLevel(level, "_GetPointFromPoint", args.values));
    EXPECT_TRUE(Results().empty());
}

TEST_F(LevelEditRowsTest, TheScenesGetPointAsksItsLevelOrAnswersNone)
{
    SCENE_ARGS args;
    args.Number(0, 0.5f).Number(1, 0.5f);
    ASSERT_TRUE(CallScene(world, "_GetPoint", args.values));
    ExpectSentPoint(FloorPick(ReferenceRay(*world->GetCamera(0), 0.5, 0.5), 1.0));
    world->SetLevel(nullptr);
    level = nullptr;
    // A missing level is an answer, not a failure: the call succeeds and sends NONE, while the
    // text put in place of the first number below makes it fail.
    ASSERT_TRUE(CallScene(world, "_GetPoint", args.values));
    EXPECT_EQ(Results(), std::vector<std::string>{"NONE"});
    args.Text(0, "x");
    EXPECT_FALSE(CallScene(world, "_GetPoint", args.values));
}
