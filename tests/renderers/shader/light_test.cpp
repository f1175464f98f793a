// Light twins and the light manager: weights by table (attenuation, cone,
// reach), the excluded word recomputed at every weighing (shadow rule for
// opaque receivers only, a light out of range and back), only moved lights
// re-weighed (also when they moved in a frame the thing was not weighed),
// a stable heaviest-first order, and records of lights gone from the
// sector purged and weighed again when they come back.
#include "renderers/shader/dxs_light.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace {

class LightManagerTest : public StartedShaderTest {
protected:
    // Light classes (members: another test source of this batch may name
    // its own).
    static constexpr uint32_t kDirectional = 32, kOmni = 33, kSpot = 34;

    void SetUp() override
    {
        StartedShaderTest::SetUp();
        manager = static_cast<qzcDxsLightManager*>(qzCreate(0x2000014));
        ASSERT_NE(manager, nullptr);
        manager->AddRef();
    }
    void TearDown() override
    {
        records.free();
        lights.free();
        if (manager)
            manager->Release();
        StartedShaderTest::TearDown();
    }
    template <class T>
    T* NewLight(uint32_t classId, float x, float y, float z)
    {
        auto* light = New<T>(classId);
        light->SetColor(qzsColor32(0.5f, 0.25f, 1.0f, 1.0f));
        Move(light, x, y, z);
        lights.add(light);
        return light;
    }
    static void Move(qzcLight* light, float x, float y, float z)
    {
        qzsMatrix3x4 world;
        world.setIdentity();
        world.m[3][0] = x;
        world.m[3][1] = y;
        world.m[3][2] = z;
        light->SetNodeTM(world);
        qzFlags states = light->GetStates();
        light->SetStates(states.raise(qzNODE_STATE_CHANGED));
        light->Synchronize();
    }
    // One frame's weighing of the subject, then the frame ends (the sector
    // clears the lights' changed bits).
    void Weigh(float x, float y, float z, float radius = 1.0f, bool changed = false)
    {
        subject.records = &records;
        subject.sphere = qzsSphere(qzsPoint3f(x, y, z), radius);
        subject.changed = changed;
        manager->WeighLights(lights, subject);
        for (qzcLight* light : lights)
            static_cast<qzcDxsLight*>(light->GetRender())->ClearChanged();
    }
    const qzsDxsLightData* RecordOf(qzcLight* light) const
    {
        for (int32_t i = 0; i < records.size(); ++i)
            if (records[i].light == light)
                return &records[i];
        return nullptr;
    }

    qzcDxsLightManager* manager = nullptr;
    qztArray<qzcLight*> lights;
    qztArray<qzsDxsLightData> records;
    qzsDxsLightSubject subject{nullptr, {}, false, 0, 0};
};

TEST_F(LightManagerTest, WeightsByTable)
{
    auto* omni = NewLight<qzcLightOmni>(kOmni, 0, 0, 0);
    omni->SetAttenuation(qzsRange(100.0f, 500.0f));
    omni->EnableAttenuation(1);
    Move(omni, 0, 0, 0);
    const struct {
        float x, radius;
        float weight;
        int32_t excluded;
    } rows[] = {
        {301, 1, 0.5f, 0}, {601, 1, 0.0f, 1}, {50, 60, 1.0f, 0}, {101, 1, 1.0f, 0}, {1000, 1, 0.0f, 1},
    };
    for (const auto& row : rows) {
        Weigh(row.x, 0, 0, row.radius, true);
        const qzsDxsLightData* record = RecordOf(omni);
        ASSERT_NE(record, nullptr);
        EXPECT_NEAR(record->weight, row.weight, 1e-5f) << row.x;
        EXPECT_EQ(record->excluded, row.excluded) << row.x;
        EXPECT_NEAR(record->attenuation[0], 1.25f, 1e-6f);
        EXPECT_NEAR(record->attenuation[1], -0.0025f, 1e-8f);
        EXPECT_EQ(record->materialPending, 1);
        EXPECT_EQ(record->diffuse[2], 1.0f);
        EXPECT_EQ(record->specular[1], 0.25f);
    }
    // A directional light always weighs 1: a0 0, a1 1, even with the
    // attenuation bit in its flags (it has no range).
    auto* sun = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    sun->SetFlags(qzFlags(sun->GetFlags().word() | qzNODE_LIGHT_ATTENUATION));
    Move(sun, 0, 0, 0);
    Weigh(100000, 0, 0, 1, true);
    EXPECT_EQ(RecordOf(sun)->weight, 1.0f);
    EXPECT_EQ(RecordOf(sun)->attenuation[0], 0.0f);
    EXPECT_EQ(RecordOf(sun)->attenuation[1], 1.0f);
    EXPECT_EQ(RecordOf(sun)->excluded, 0);
}

TEST_F(LightManagerTest, ASpotWeighsNothingOutsideItsCone)
{
    auto* spot = NewLight<qzcLightSpot>(kSpot, 0, 0, 0);
    spot->SetSpot(qzsRange(0.5f, 1.0f));
    Move(spot, 0, 0, 0);
    Weigh(0, 0, -50, 1, true);  // along -k, inside the cone
    const float c1 = std::cos(0.25f), c2 = std::cos(0.5f);
    EXPECT_EQ(RecordOf(spot)->weight, 1.0f);
    EXPECT_NEAR(RecordOf(spot)->cone[0], c2 / (c2 - c1), 1e-4f);
    EXPECT_NEAR(RecordOf(spot)->cone[1], 1.0f / (c1 - c2), 1e-4f);
    Weigh(50, 0, 0, 1, true);
    EXPECT_EQ(RecordOf(spot)->weight, 0.0f);
    EXPECT_EQ(RecordOf(spot)->excluded, 1);
}

TEST_F(LightManagerTest, TheShadowRuleExcludesForOpaqueReceiversOnly)
{
    gfx->EnableShadowMaps(1);
    auto* omni = NewLight<qzcLightOmni>(kOmni, 0, 0, 0);
    omni->EnableCastShadows(1);
    auto* sun = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    sun->EnableCastShadows(1);
    Move(omni, 0, 0, 0);
    Move(sun, 0, 0, 0);
    const struct {
        uint32_t objectFlags, blendClass;
        int32_t excluded;
    } rows[] = {{0x8, 0, 1}, {0x8, 2, 0}, {0x8, 1, 0}, {0, 0, 0}};
    for (const auto& row : rows) {
        subject.objectFlags = row.objectFlags;
        subject.blendClass = row.blendClass;
        Weigh(10, 0, 0, 1, true);
        EXPECT_EQ(RecordOf(omni)->excluded, row.excluded) << row.objectFlags << " " << row.blendClass;
        EXPECT_EQ(RecordOf(sun)->excluded, 0);
    }
    // Without shadow maps the light's copy does not cast.
    gfx->EnableShadowMaps(0);
    Move(omni, 0, 0, 0);
    EXPECT_EQ(static_cast<qzcDxsLight*>(omni->GetRender())->GetFlags() & qzcDxsLight::kCastsShadows, 0u);
}

// The excluded word follows the latest weighing: a light that moved out of
// range and back lights the unmoved object again; one that stops casting
// shadows no longer skips it.
TEST_F(LightManagerTest, ALightOutOfRangeAndBackLightsAgain)
{
    auto* omni = NewLight<qzcLightOmni>(kOmni, 0, 0, 0);
    omni->SetAttenuation(qzsRange(100.0f, 500.0f));
    omni->EnableAttenuation(1);
    Move(omni, 0, 0, 0);
    Weigh(301, 0, 0, 1, true);
    EXPECT_EQ(RecordOf(omni)->excluded, 0);
    Move(omni, -400, 0, 0);
    Weigh(301, 0, 0);
    EXPECT_EQ(RecordOf(omni)->excluded, 1);
    Move(omni, 0, 0, 0);
    Weigh(301, 0, 0);
    EXPECT_EQ(RecordOf(omni)->excluded, 0);
    EXPECT_NEAR(RecordOf(omni)->weight, 0.5f, 1e-5f);

    gfx->EnableShadowMaps(1);
    subject.objectFlags = 0x8;
    omni->EnableCastShadows(1);
    Move(omni, 0, 0, 0);
    Weigh(301, 0, 0);
    EXPECT_EQ(RecordOf(omni)->excluded, 1);
    omni->EnableCastShadows(0);
    Move(omni, 0, 0, 0);
    Weigh(301, 0, 0);
    EXPECT_EQ(RecordOf(omni)->excluded, 0);
}

TEST_F(LightManagerTest, OnlyMovedLightsAreReweighedAndTheOrderIsStable)
{
    auto* near = NewLight<qzcLightOmni>(kOmni, 0, 0, 0);
    auto* far = NewLight<qzcLightOmni>(kOmni, 0, 0, 0);
    auto* sun = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    auto* moon = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    for (qzcLightOmni* omni : {near, far}) {
        omni->SetAttenuation(qzsRange(0.0f, 100.0f));
        omni->EnableAttenuation(1);
    }
    Move(near, 0, 0, 0);
    Move(far, 60, 0, 0);
    Weigh(0, 0, 0, 10, true);
    // Heaviest first; equal weights keep the light list's order.
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].light, near);
    EXPECT_EQ(records[1].light, sun);
    EXPECT_EQ(records[2].light, moon);
    EXPECT_EQ(records[3].light, far);
    EXPECT_NEAR(records[3].weight, 0.5f, 1e-4f);

    // A still scene weighs nothing.
    records[1].weight = 0.75f;
    Weigh(0, 0, 0, 10);
    EXPECT_EQ(records[1].weight, 0.75f);
    EXPECT_EQ(records[1].light, sun);

    // Only the moved light's record is weighed again, then all re-sorted;
    // ties keep their places.
    Move(far, 10, 0, 0);
    Weigh(0, 0, 0, 10);
    EXPECT_EQ(records[0].light, near);
    EXPECT_EQ(records[1].light, moon);
    EXPECT_EQ(records[2].light, far);
    EXPECT_EQ(records[2].weight, 1.0f);
    EXPECT_EQ(records[3].light, sun);
    EXPECT_EQ(records[3].weight, 0.75f);
}

TEST_F(LightManagerTest, RecordsOfLightsGoneFromTheSectorArePurged)
{
    auto* first = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    auto* second = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    Weigh(0, 0, 0, 1, true);
    ASSERT_EQ(records.size(), 2);
    lights.remove(first);
    qzcDxsLightManager::PurgeLightRecords(records, lights);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].light, second);
    EXPECT_EQ(qzcDxsLightManager::FindOrAddLightRecord(records, second), 0);
    EXPECT_EQ(qzcDxsLightManager::FindOrAddLightRecord(records, first), 1);
    EXPECT_EQ(records[1].weight, 0.0f);
}

// A thing out of view is not weighed: a light that moved, or came back to
// the sector, in a frame it was not queued is weighed when it is queued
// again, though the light is still since.
TEST_F(LightManagerTest, ALightThatChangedWhileTheThingWasNotWeighedIsWeighedAtItsNextWeighing)
{
    auto* lamp = NewLight<qzcLightOmni>(kOmni, 0, 0, 0);
    auto* sun = NewLight<qzcLightDirectional>(kDirectional, 0, 0, 0);
    lamp->SetAttenuation(qzsRange(0.0f, 100.0f));
    lamp->EnableAttenuation(1);
    Move(lamp, 0, 0, 0);
    Weigh(0, 0, 0, 10, true);
    ASSERT_NE(RecordOf(lamp), nullptr);
    EXPECT_EQ(RecordOf(lamp)->weight, 1.0f);
    // The lamp moves in a frame the thing is not queued; that frame ends.
    Move(lamp, 60, 0, 0);
    static_cast<qzcDxsLight*>(lamp->GetRender())->ClearChanged();
    Weigh(0, 0, 0, 10);
    EXPECT_NEAR(RecordOf(lamp)->weight, 0.5f, 1e-4f);
    EXPECT_EQ(RecordOf(lamp)->position[0], 60.0f);
    // The lamp leaves the sector (its record purged), comes back in a
    // frame the thing is not queued, unchanged.
    lights.remove(lamp);
    qzcDxsLightManager::PurgeLightRecords(records, lights);
    ASSERT_EQ(RecordOf(lamp), nullptr);
    lights.add(lamp);
    Weigh(0, 0, 0, 10);
    ASSERT_NE(RecordOf(lamp), nullptr);
    EXPECT_NEAR(RecordOf(lamp)->weight, 0.5f, 1e-4f);
    EXPECT_EQ(RecordOf(sun)->weight, 1.0f);
}

TEST_F(LightManagerTest, TheTwinCopiesOnlyAChangedLight)
{
    auto* omni = NewLight<qzcLightOmni>(kOmni, 1, 2, 3);
    auto* twin = static_cast<qzcDxsLight*>(omni->GetRender());
    EXPECT_EQ(twin->GetWorld().m[3][0], 1.0f);
    EXPECT_TRUE(twin->GetStates() & qzcDxsLight::kChanged);
    EXPECT_FALSE(omni->GetStates().isEnable(qzNODE_STATE_CHANGED));
    twin->ClearChanged();
    qzsMatrix3x4 world;
    world.setIdentity();
    world.m[3][0] = 9.0f;
    omni->SetNodeTM(world);
    qzFlags states = omni->GetStates();
    omni->SetStates(states.lower(qzNODE_STATE_CHANGED));
    omni->Synchronize();
    EXPECT_EQ(twin->GetWorld().m[3][0], 1.0f);
    EXPECT_FALSE(twin->GetStates() & qzcDxsLight::kChanged);
}

} // namespace
