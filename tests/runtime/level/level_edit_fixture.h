// The fixture of the level's edit-mode picks: the test editor attached (its
// results are what the picks answer), a scene "W" of the built-in physics
// world whose level loads a floor (z = 0, 2000 wide, its static object's
// first material named kFloorMaterial), camera 0 of that scene 500 above
// the origin looking straight down, and zones made as the level makes
// them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/services/editor/editor_link.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "tests/runtime/services/editor/editor_fixture.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/physics/physic_world_fixture.h"
#include "tests/runtime/scene/reference_ray.h"

class LevelEditTest : public LevelTest {
protected:
    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 1000.0f;
    static constexpr float kFov = 1.0f;
    static constexpr float kAspect = 1.5f;
    static constexpr float kHeight = 500.0f;
    static constexpr const char* kFloorMaterial = "floorStone";

    void SetUp() override
    {
        ASSERT_TRUE(editor.Attach(TEST_EDITOR_PATH, Root().path()));
        LevelTest::SetUp();
        world = MakeSceneWith("W", "");
        ASSERT_NE(world, nullptr);
        qztPtr<qzcScene> file(NewEngineScene());
        qzcObject* ground = AddObject(file.get(), "static");
        qztPtr<qzcMeshStream> mesh = FLOOR_MESHES::QuadMesh({FLOOR_MESHES::Floor(1000.0f)});
        ground->SetMesh(mesh.get());
        SaveLevelFile("floor.qz", file.get());
        WriteScript("F.logo", "_SetMesh \"floor.qz\"\n");
        level = new LEVEL(world);
        world->SetLevel(level);
        SCRIPT* program = level->Restart(STRING("F.logo"));
        ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
        ASSERT_EQ(level->staticNodes.size(), 1);
        floorMaterial = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3));
        floorMaterial->SetName(kFloorMaterial);
        static_cast<qzcObject*>(level->FirstStatic())->GetMaterials().add(floorMaterial.get());
        LookDown();
        sent = size_t(editor.Count("results"));
    }
    void TearDown() override
    {
        floorMaterial = nullptr;
        MainVMThread->result.Clear();
        LevelTest::TearDown();
        editor.Detach();
    }

    // Camera 0 at (0, 0, kHeight), its axes the world's: it looks down -z.
    void LookDown() { PlaceCamera(qzsPoint3f(1, 0, 0), qzsPoint3f(0, 1, 0), qzsPoint3f(0, 0, 1)); }
    // The same place looking up.
    void LookUp() { PlaceCamera(qzsPoint3f(1, 0, 0), qzsPoint3f(0, -1, 0), qzsPoint3f(0, 0, -1)); }
    void PlaceCamera(const qzsPoint3f& i, const qzsPoint3f& j, const qzsPoint3f& k)
    {
        qzcCamera* camera = world->GetCamera(0);
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFov(kFov);
        camera->SetAspectRatio(kAspect);
        camera->SetClipNear(kNear);
        camera->SetClipFar(kFar);
        qzsMatrix3x4 place(1.0f);
        place.i() = i;
        place.j() = j;
        place.k() = k;
        place.o() = qzsPoint3f(0.0f, 0.0f, kHeight);
        camera->SetXformTM(place);
        camera->Update(0);
    }
    // The window point whose ray through the looking-down camera 0 passes
    // through the world point.
    static void WindowPointOf(const qzsPoint3f& p, float& x, float& y)
    {
        const double depth = kHeight - double(p.z);
        const double t = std::tan(double(kFov) / 2.0);
        x = float(0.5 + (double(p.x) / depth) / (2.0 * t));
        y = float(0.5 - (double(p.y) / depth) * kAspect / (2.0 * t));
    }

    // A zone of the level holding the points as given, with its hit id.
    ZONE* AddZone(const char* name, const std::vector<qzsPoint3f>& points, float depth)
    {
        auto* zone = static_cast<ZONE*>(ZONE::Create());
        EXPECT_NE(zone, nullptr);
        if (!zone)
            return nullptr;
        level->zones.push_back(zone);
        zone->name.AppendUtf8(name);
        for (const qzsPoint3f& p : points)
            zone->points.add(p);
        zone->depth = depth;
        zone->Rebuild();
        level->AssignZoneHitId(zone);
        return zone;
    }
    // A square from `low` to `high` in x and y at height z, depth upwards.
    ZONE* AddBoxZone(const char* name, float low, float high, float z, float depth)
    {
        return AddZone(name, {qzsPoint3f(low, low, z), qzsPoint3f(high, low, z), qzsPoint3f(high, high, z),
                              qzsPoint3f(low, high, z)},
                       depth);
    }

    // Calls a (zone name, x, y) row.
    bool ZoneRow(const char* row, const char* zone, float x, float y)
    {
        LEVEL_ARGS args;
        args.Text(0, zone).Number(1, x).Number(2, y);
        return CallLevel(level, row, args.values);
    }

    // The editor's results since the last reading.
    std::vector<std::string> Results()
    {
        std::vector<std::string> texts;
        const size_t count = size_t(editor.Count("results"));
        for (; sent < count; ++sent)
            texts.push_back(editor.Item("results", int(sent)));
        return texts;
    }
    // One new result, a point "%f %f %f" near the expected one.
    void ExpectSentPoint(const std::vector<double>& expected)
    {
        const std::vector<std::string> texts = Results();
        ASSERT_EQ(texts.size(), 1u);
        float x = 0, y = 0, z = 0;
        char rest = 0;
        ASSERT_EQ(std::sscanf(texts[0].c_str(), "%f %f %f%c", &x, &y, &z, &rest), 3) << texts[0];
        char again[160];
        std::snprintf(again, sizeof again, "%f %f %f", double(x), double(y), double(z));
        EXPECT_EQ(texts[0], again);  // six decimals, single spaces
        ExpectPoint(qzsPoint3f(x, y, z), expected, texts[0].c_str());
    }
    // The point where the sphere of the radius, moving along the ray, first
    // touches the floor z = 0 (its centre at z = radius).
    static std::vector<double> FloorPick(const REFERENCE_RAY& ray, double radius)
    {
        const double s = (radius - ray.origin[2]) / ray.direction[2];
        return {ray.origin[0] + s * ray.direction[0], ray.origin[1] + s * ray.direction[1], radius};
    }
    static void ExpectPoint(const qzsPoint3f& got, const std::vector<double>& expected, const char* what)
    {
        ASSERT_EQ(expected.size(), 3u);
        const float values[3] = {got.x, got.y, got.z};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(values[k], expected[size_t(k)], 2e-2) << what << " " << k;
    }

    TEST_EDITOR_CONTROLS editor;
    SCENE* world = nullptr;
    LEVEL* level = nullptr;
    qztPtr<qzcMaterial> floorMaterial;
    size_t sent = 0;

private:
    // The built-in world fixture's quad meshes.
    struct FLOOR_MESHES : PhysicWorldTest {
        using PhysicWorldTest::Floor;
        using PhysicWorldTest::QuadMesh;
    };
};
