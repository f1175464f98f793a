// The object twin's choice of its sector's lights: the eight hardware
// enable flags (directional and unattenuated lights always, attenuated
// ones by range^2 <= d^2 - r^2, nothing past the count) and the CPU light
// records (positions and directions in the object's space, or in world
// space for a skin, with the camera's position as the eye). Expected values
// come from double-precision geometry written here.
#include <cmath>
#include <vector>

#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_object.h"
#include "renderers/fixed/dxns_skin.h"
#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/renderers/fixed/light_frame.h"

namespace {

struct LightVec {
    double x, y, z;
};
double Dot(LightVec a, LightVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class ObjectLightsTest : public StartedFixedTest {
protected:
    // An object (or skin) whose world sphere has that radius and is
    // centred on the node's position: a mesh bounded by a sphere at the
    // origin, its radius divided by the engine's (conservative) scale bound
    // of the node's matrix.
    qzcObject* NewObject(float radius, const qzsMatrix3x4& world, uint32_t classId = qzCLASS_Object)
    {
        auto* mesh = New<qzcMesh>(qzCLASS_Mesh);
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), radius / world.maxScale()});
        auto* object = New<qzcObject>(classId);
        object->SetMesh(mesh);
        object->EnableVisibility(1);
        object->SetXformTM(world);
        object->Update(1);
        Twin(object)->Synchronize(object);
        return object;
    }
    static qzcDxnsObject* Twin(qzcObject* object) { return qzDxnsObjectOf(object); }
    // A light of the class at a position, its z axis `z`; attenuated with
    // that end of range when end > 0.
    qzcLight* NewLight(uint32_t classId, qzsPoint3f position, float end = 0.0f,
                       qzsPoint3f z = qzsPoint3f(0.0f, 0.0f, 1.0f))
    {
        auto* light = New<qzcLight>(classId);
        light->SetNodeTM(LightFrame(z, position));
        uint32_t flags = 0x1;
        if (end > 0.0f) {
            flags |= 0x4;
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(end / 2.0f, end));
        }
        light->SetFlags(qzFlags(flags));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        static_cast<qzcDxnsLight*>(light->GetRender())->Synchronize(light);
        lights.push_back(light);
        return light;
    }
    std::vector<int32_t> Flags(qzcObject* object)
    {
        Twin(object)->SelectObjectLights(lights.data(), int32_t(lights.size()));
        return std::vector<int32_t>(Twin(object)->lightEnabled, Twin(object)->lightEnabled + 8);
    }

    std::vector<qzcLight*> lights;
};

TEST_F(ObjectLightsTest, AttenuatedLightIsJudgedByRangeAgainstDistanceLessRadius)
{
    // Range 10, radius 5, distance 12: the spheres overlap (12 < 15) but
    // 10^2 <= 12^2 - 5^2 (100 <= 119), so the light is off.
    struct Case {
        uint32_t kind;
        float distance, radius, range;
    };
    const Case cases[] = {
        {qzCLASS_LightOmni, 12.0f, 5.0f, 10.0f}, {qzCLASS_LightSpot, 12.0f, 5.0f, 10.0f},
        {qzCLASS_LightOmni, 11.0f, 5.0f, 10.0f},  {qzCLASS_LightOmni, 10.5f, 0.0f, 10.0f},
        {qzCLASS_LightOmni, 9.5f, 0.0f, 10.0f},   {qzCLASS_LightOmni, 30.0f, 28.0f, 10.0f},
    };
    for (const Case& c : cases) {
        lights.clear();
        qzcObject* object = NewObject(c.radius, At(3.0f, -2.0f, 1.0f));
        NewLight(c.kind, qzsPoint3f(3.0f, -2.0f + c.distance, 1.0f), c.range);
        const double d = c.distance, r = c.radius, range = c.range;
        const int32_t expected = range * range <= d * d - r * r ? 0 : 1;
        ASSERT_NEAR(Twin(object)->GetSphere().radius, c.radius, 1e-4);
        EXPECT_EQ(Flags(object)[0], expected) << c.distance << " " << c.radius;
    }
}

TEST_F(ObjectLightsTest, DirectionalAndUnattenuatedLightsReachEveryObject)
{
    qzcObject* object = NewObject(1.0f, At(0.0f, 0.0f, 0.0f));
    NewLight(qzCLASS_LightDirectional, qzsPoint3f(1e6f, 0.0f, 0.0f));
    NewLight(qzCLASS_LightOmni, qzsPoint3f(1e6f, 0.0f, 0.0f));
    NewLight(qzCLASS_LightSpot, qzsPoint3f(0.0f, 1e6f, 0.0f));
    NewLight(qzCLASS_LightOmni, qzsPoint3f(1e6f, 0.0f, 0.0f), 10.0f);  // attenuated, far away
    EXPECT_EQ(Flags(object), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0}));
}

TEST_F(ObjectLightsTest, FlagsPastTheLightCountAreCleared)
{
    qzcObject* object = NewObject(1.0f, At(0.0f, 0.0f, 0.0f));
    for (int32_t& flag : Twin(object)->lightEnabled)
        flag = 1;
    for (int i = 0; i < 3; ++i)
        NewLight(qzCLASS_LightDirectional, qzsPoint3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Flags(object), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0}));
    // Nine lights: only eight flags exist.
    for (int i = 0; i < 6; ++i)
        NewLight(qzCLASS_LightDirectional, qzsPoint3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Flags(object), (std::vector<int32_t>(8, 1)));
}

TEST_F(ObjectLightsTest, LightOfAnotherClassIsNeverEnabled)
{
    qzcObject* object = NewObject(1.0f, At(0.0f, 0.0f, 0.0f));
    for (int32_t& flag : Twin(object)->lightEnabled)
        flag = 1;
    NewLight(qzCLASS_Light, qzsPoint3f(0.0f, 0.0f, 0.0f));
    NewLight(qzCLASS_LightDirectional, qzsPoint3f(0.0f, 0.0f, 0.0f));
    // A plain light is given no hardware light by the sector: a flag left
    // from an earlier frame would switch on a stale one.
    EXPECT_EQ(Flags(object), (std::vector<int32_t>{0, 1, 0, 0, 0, 0, 0, 0}));
    Twin(object)->BuildLightRecords(lights.data(), int32_t(lights.size()));
    ASSERT_EQ(Twin(object)->GetLightRecords().size(), 1u);
    EXPECT_EQ(Twin(object)->GetLightRecords()[0].light, lights[1]->GetRender());
}

TEST_F(ObjectLightsTest, RecordsAreInTheObjectsSpaceWithTheCameraAsEye)
{
    // The object turned 90 degrees about z (x -> y) and moved to (10, 20, 30).
    qzsMatrix3x4 world(1.0f);
    world.setRow(0, qzsPoint3f(0.0f, 1.0f, 0.0f));
    world.setRow(1, qzsPoint3f(-1.0f, 0.0f, 0.0f));
    world.setRow(2, qzsPoint3f(0.0f, 0.0f, 1.0f));
    world.setPosition(qzsPoint3f(10.0f, 20.0f, 30.0f));
    qzcObject* object = NewObject(2.0f, world);
    const float s = std::sqrt(0.5f);
    NewLight(qzCLASS_LightDirectional, qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f, qzsPoint3f(s, 0.0f, s));
    NewLight(qzCLASS_LightOmni, qzsPoint3f(13.0f, 20.0f, 30.0f), 100.0f);
    NewLight(qzCLASS_LightSpot, qzsPoint3f(10.0f, 25.0f, 31.0f), 0.0f, qzsPoint3f(0.0f, -1.0f, 0.0f));
    NewLight(qzCLASS_LightOmni, qzsPoint3f(500.0f, 20.0f, 30.0f), 100.0f);  // out of range: no record
    auto* camera = New<qzcCamera>(qzCLASS_Camera);
    camera->SetNodeTM(At(10.0f, 15.0f, 32.0f));
    camera->GetRender()->Synchronize(camera);  // as the scene does each frame
    gfx->PushCamera(camera);
    Twin(object)->BuildLightRecords(lights.data(), int32_t(lights.size()));
    gfx->PopCamera();

    // Into object space: subtract the position, then the row vector times
    // the transposed rotation, i.e. its dot products with the axis rows.
    const LightVec axes[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    auto local = [&](LightVec p, bool point) {
        if (point)
            p = LightVec{p.x - 10.0, p.y - 20.0, p.z - 30.0};
        return LightVec{Dot(p, axes[0]), Dot(p, axes[1]), Dot(p, axes[2])};
    };
    auto expectNear = [](const qzsPoint3f& got, LightVec want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-4) << what;
        EXPECT_NEAR(got.y, want.y, 1e-4) << what;
        EXPECT_NEAR(got.z, want.z, 1e-4) << what;
    };
    const auto& records = Twin(object)->GetLightRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].light, lights[0]->GetRender());
    expectNear(records[0].direction, local(LightVec{std::sqrt(0.5), 0.0, std::sqrt(0.5)}, false), "directional");
    expectNear(records[1].position, local(LightVec{13, 20, 30}, true), "omni");
    expectNear(records[2].position, local(LightVec{10, 25, 31}, true), "spot position");
    expectNear(records[2].direction, local(LightVec{0, -1, 0}, false), "spot direction");
    expectNear(Twin(object)->GetEyePosition(), local(LightVec{10, 15, 32}, true), "eye");
}

TEST_F(ObjectLightsTest, CpuRecordsReadEveryLightAndNoneLeavesTheEye)
{
    qzcObject* object = NewObject(1.0f, At(0.0f, 0.0f, 0.0f));
    // Without records the step ends before the eye is placed.
    NewLight(qzCLASS_LightOmni, qzsPoint3f(100.0f, 0.0f, 0.0f), 10.0f);
    auto* camera = New<qzcCamera>(qzCLASS_Camera);
    camera->SetNodeTM(At(1.0f, 2.0f, 3.0f));
    camera->GetRender()->Synchronize(camera);  // as the scene does each frame
    gfx->PushCamera(camera);
    Twin(object)->BuildLightRecords(lights.data(), int32_t(lights.size()));
    EXPECT_TRUE(Twin(object)->GetLightRecords().empty());
    EXPECT_EQ(Twin(object)->GetEyePosition().x, 0.0f);
    // Software lighting is not held to the eight hardware lights.
    for (int i = 0; i < 10; ++i)
        NewLight(qzCLASS_LightDirectional, qzsPoint3f(0.0f, 0.0f, 0.0f));
    // The eye is the camera twin's copy of the node from the hand-over, not
    // the node the engine may be moving meanwhile.
    camera->SetNodeTM(At(9.0f, 9.0f, 9.0f));
    Twin(object)->BuildLightRecords(lights.data(), int32_t(lights.size()));
    gfx->PopCamera();
    EXPECT_EQ(Twin(object)->GetLightRecords().size(), 10u);
    EXPECT_NEAR(Twin(object)->GetEyePosition().z, 3.0f, 1e-6);
}

TEST_F(ObjectLightsTest, SkinRecordsStayInWorldSpace)
{
    qzsMatrix3x4 world(1.0f);
    world.setRow(0, qzsPoint3f(0.0f, 1.0f, 0.0f));
    world.setRow(1, qzsPoint3f(-1.0f, 0.0f, 0.0f));
    world.setPosition(qzsPoint3f(5.0f, 0.0f, 0.0f));
    qzcObject* skin = NewObject(1.0f, world, qzCLASS_Skin);
    ASSERT_NE(qzDxnsSkinOf(Twin(skin)), nullptr);
    NewLight(qzCLASS_LightDirectional, qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f, qzsPoint3f(1.0f, 0.0f, 0.0f));
    NewLight(qzCLASS_LightOmni, qzsPoint3f(7.0f, 8.0f, 9.0f));
    auto* camera = New<qzcCamera>(qzCLASS_Camera);
    camera->SetNodeTM(At(-1.0f, -2.0f, -3.0f));
    camera->GetRender()->Synchronize(camera);  // as the scene does each frame
    gfx->PushCamera(camera);
    Twin(skin)->BuildLightRecords(lights.data(), int32_t(lights.size()));
    gfx->PopCamera();
    const auto& records = Twin(skin)->GetLightRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[0].direction.x, 1.0f, 1e-6);
    EXPECT_NEAR(records[0].direction.y, 0.0f, 1e-6);
    EXPECT_NEAR(records[1].position.x, 7.0f, 1e-6);
    EXPECT_NEAR(records[1].position.y, 8.0f, 1e-6);
    EXPECT_NEAR(Twin(skin)->GetEyePosition().x, -1.0f, 1e-6);
    EXPECT_NEAR(Twin(skin)->GetEyePosition().z, -3.0f, 1e-6);
}

} // namespace
