// What the passes load for an item, read back from the device after a
// frame: light records in vertex registers 165 on (colours combined with
// the material once, computed here), the light counts, the ambient, and
// the per-pixel lights of a normal-mapped item; the statistics words of
// the lights used.
#include "tests/renderers/shader/sector_fixture.h"

namespace {

using namespace sector_scene;

class LightLoadingTest : public SectorSceneTest {
protected:
    void SetUp() override
    {
        SectorSceneTest::SetUp();
        sector = NewSector();
        sector->SetAmbient(qzsColor32(0.5f, 0.25f, 1.0f));
        camera = NewCamera(0.0f, 0.0f, 10.0f);
    }
    qzcMaterial* Material(uint32_t classId = kADST1, uint32_t flags = 0)
    {
        qzcMaterial* material = NewMaterial(classId, flags);
        material->SetAmbient(qzsColor32(0.2f, 0.4f, 0.6f));
        material->SetDiffuse(qzsColor32(0.5f, 0.25f, 0.75f, 0.8f));
        material->SetSpecular(qzsColor32(1.0f, 0.5f, 0.25f));
        material->SetSpecularLevel(0.5f);
        material->SetGlossiness(12.0f);
        return material;
    }
    std::vector<float> Vertex(UINT reg, UINT count = 1)
    {
        std::vector<float> values(size_t(count) * 4);
        device->GetVertexShaderConstantF(reg, values.data(), count);
        return values;
    }
    std::vector<float> Pixel(UINT reg)
    {
        std::vector<float> values(4);
        device->GetPixelShaderConstantF(reg, values.data(), 1);
        return values;
    }
    std::array<int, 3> Counts()
    {
        int values[12] = {};
        device->GetVertexShaderConstantI(0, values, 3);
        return {values[0], values[4], values[8]};
    }
    // Registers 3 and 4 of a record of that light colour for Material().
    static std::vector<float> Colours(float r, float g, float b, float glossinessBias)
    {
        return {r * 0.5f, g * 0.25f, b * 0.75f, 1.0f * 0.8f,
                1.0f * r * 0.5f, 0.5f * g * 0.5f, 0.25f * b * 0.5f, 12.0f + glossinessBias};
    }
    static void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << i;
    }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
};

TEST_F(LightLoadingTest, NineLightsLoadEightColouredOnce)
{
    NewObject(NewMesh({{1.0f}}), {Material()}, sector);
    for (int i = 0; i < 9; ++i)
        NewLight(kDirectional, sector, qzsPoint3f(float(i), 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f),
                 qzsColor32(0.1f * float(i + 1), 0.05f, 1.0f));
    *gfx->GetStat() = qzsGfxStat{};
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame(sector, camera);
        EXPECT_EQ(Counts(), (std::array<int, 3>{8, 0, 0}));
        for (int i = 0; i < 8; ++i) {
            const std::vector<float> record = Vertex(165 + UINT(i) * 5, 5);
            EXPECT_NEAR(record[0], float(i), 1e-5f);  // position
            EXPECT_NEAR(record[6], 1.0f, 1e-5f);  // direction z
            ExpectNear(std::vector<float>(record.begin() + 12, record.end()),
                       Colours(0.1f * float(i + 1), 0.05f, 1.0f, 0.01f));
        }
        // The ambient: material ambient × sector ambient, opacity in w.
        ExpectNear(Vertex(205), {0.1f, 0.1f, 0.6f, 0.8f});
    }
    EXPECT_EQ(gfx->GetStat()->directionalLights, 16u);  // eight a frame
}

TEST_F(LightLoadingTest, AlphaItemsTakeGlossinessAsItIsAndAmbientWithoutOpacity)
{
    NewObject(NewMesh({{1.0f}}), {Material(kADST1, qzMATERIAL_TRANSPARENT)}, sector);
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f),
             qzsColor32(0.5f, 0.5f, 0.5f));
    Frame(sector, camera);
    EXPECT_EQ(Counts(), (std::array<int, 3>{1, 0, 0}));
    const std::vector<float> record = Vertex(165, 5);
    ExpectNear(std::vector<float>(record.begin() + 12, record.end()), Colours(0.5f, 0.5f, 0.5f, 0.0f));
    // All four of ambient × sector ambient: the ambient's alpha is the
    // specular level (0.5), the sector's 1.
    ExpectNear(Vertex(205), {0.1f, 0.1f, 0.6f, 0.5f});
}

TEST_F(LightLoadingTest, UnlitAlphaItemGetsWhiteAmbientAndNoLights)
{
    NewObject(NewMesh({{1.0f}}), {Material(kADST1, qzMATERIAL_TRANSPARENT | qzMATERIAL_UNLIT)}, sector);
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    NewLight(kOmni, sector, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    Frame(sector, camera);
    EXPECT_EQ(Counts(), (std::array<int, 3>{0, 0, 0}));
    ExpectNear(Vertex(205), {1.0f, 1.0f, 1.0f, 1.0f});
}

TEST_F(LightLoadingTest, NormalMappedItemOnATangentStreamHasItsLightPerPixel)
{
    qzcObject* object = NewObject(NewMesh({{1.0f, qzSTREAM_NORMAL_T4_T2}}), {Material(kADSNT1)}, sector);
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f),
             qzsColor32(0.5f, 1.0f, 0.25f));
    Frame(sector, camera);
    const qzsDxsDrawItem& item = *ObjectTwin(object)->GetItems()[0];
    EXPECT_EQ(item.e, 6u);
    EXPECT_EQ(item.f, 1u);
    EXPECT_EQ(qzcDxsGeometryPass::ListOf(item) % 30, 19u);
    const std::vector<float> record = Vertex(165, 5);
    EXPECT_NEAR(record[6], 1.0f, 1e-5f);
    const std::vector<float> colours = Colours(0.5f, 1.0f, 0.25f, 0.01f);
    ExpectNear(std::vector<float>(record.begin() + 12, record.end()), colours);
    ExpectNear(Pixel(1), std::vector<float>(colours.begin(), colours.begin() + 4));
    ExpectNear(Pixel(2), std::vector<float>(colours.begin() + 4, colours.end()));
    ExpectNear(Pixel(0), {0.1f, 0.1f, 0.6f, 0.8f});
    EXPECT_EQ(Counts(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(LightLoadingTest, EachLightCountsOnceByKindInTheStatistics)
{
    qzcMaterial* material = Material();
    for (int i = 0; i < 10; ++i)
        NewObject(NewMesh({{0.5f}}), {material}, sector, At(float(i % 5) - 2.0f, float(i / 5), 0.0f));
    const struct {
        uint32_t kind;
        bool attenuated;
        uint32_t qzsGfxStat::*word;
    } rows[] = {
        {kDirectional, false, &qzsGfxStat::directionalLights},
        {kOmni, false, &qzsGfxStat::omniLights},
        {kOmni, true, &qzsGfxStat::omniLightsAttenuated},
        {kSpot, false, &qzsGfxStat::spotLights},
        {kSpot, true, &qzsGfxStat::spotLightsAttenuated},
    };
    for (const auto& row : rows) {
        qzcLight* light = NewLight(row.kind, sector, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
        light->SetFlags(qzFlags(row.attenuated ? 0x5u : 0x1u));
        if (row.kind != kDirectional)
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(1.0f, 100.0f));
        if (row.kind == kSpot)
            static_cast<qzcLightSpot*>(light)->SetSpot(qzsRange(2.0f, 2.5f));
        *gfx->GetStat() = qzsGfxStat{};
        Frame(sector, camera);
        const qzsGfxStat& stat = *gfx->GetStat();
        const uint32_t words[5] = {stat.directionalLights, stat.omniLights, stat.omniLightsAttenuated, stat.spotLights,
                                   stat.spotLightsAttenuated};
        uint32_t total = 0;
        for (uint32_t word : words)
            total += word;
        EXPECT_EQ(stat.*row.word, 1u) << row.kind << row.attenuated;
        EXPECT_EQ(total, 1u) << row.kind << row.attenuated;
        for (int kind = 0; kind < qzcDxsGfx::kLightKindCount; ++kind)
            EXPECT_EQ(gfx->GetLightsInUse(qzcDxsGfx::LightKind(kind)).size(), 0);
        light->Unlink();
    }
}

// Two items of one mesh and material drawn one after the other load their
// own lights and ambient, though most of what they load is the same: read
// back after the frame, the registers hold the farther item's, drawn last.
// Two attenuated omni lights, each nearer one of the squares, reach both:
// each item lists the nearer first (the heavier weight).
TEST_F(LightLoadingTest, ItemsOfOneMeshAndMaterialInARowLoadTheirOwnLights)
{
    qzcBaseMesh* mesh = NewMesh({{1.0f}});
    qzcMaterial* material = Material();
    NewObject(mesh, {material}, sector, At(-2.0f, 0.0f, 0.0f));
    NewObject(mesh, {material}, sector, At(2.0f, 0.0f, -3.0f));
    const qzsPoint3f places[2] = {qzsPoint3f(-2.0f, 0.0f, 3.0f), qzsPoint3f(2.0f, 0.0f, 0.0f)};
    for (const qzsPoint3f& place : places) {
        qzcLight* light = NewLight(kOmni, sector, place, qzsPoint3f(0.0f, 0.0f, 1.0f));
        light->SetFlags(qzFlags(0x5u));
        static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(1.0f, 50.0f));
    }
    // The second frame's records were coloured at the first.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame(sector, camera);
        EXPECT_EQ(Counts(), (std::array<int, 3>{0, 2, 0}));
        const std::vector<float> first = Vertex(165, 5), second = Vertex(170, 5);
        ExpectNear({first[0], first[1], first[2]}, {2.0f, 0.0f, 0.0f});
        ExpectNear({second[0], second[1], second[2]}, {-2.0f, 0.0f, 3.0f});
    }
}

// A light that leaves the sector leaves the lights every object loads, an
// object hidden meanwhile included: it loads the light that stayed alone
// when it is shown again.
TEST_F(LightLoadingTest, ALightGoneFromTheSectorIsLoadedByNoObjectHiddenOrNot)
{
    qzcBaseMesh* mesh = NewMesh({{1.0f}});
    qzcMaterial* material = Material();
    qzcObject* objects[2] = {NewObject(mesh, {material}, sector, At(-2.0f, 0.0f, 0.0f)),
                             NewObject(mesh, {material}, sector, At(2.0f, 0.0f, 0.0f))};
    qzcLight* lights[2];
    const qzsPoint3f places[2] = {qzsPoint3f(-2.0f, 0.0f, 3.0f), qzsPoint3f(2.0f, 0.0f, 3.0f)};
    for (int i = 0; i < 2; ++i) {
        lights[i] = NewLight(kOmni, sector, places[i], qzsPoint3f(0.0f, 0.0f, 1.0f));
        lights[i]->SetFlags(qzFlags(0x5u));
        static_cast<qzcLightOmni*>(lights[i])->SetAttenuation(qzsRange(1.0f, 50.0f));
    }
    Frame(sector, camera);
    EXPECT_EQ(Counts(), (std::array<int, 3>{0, 2, 0}));
    // The second object hidden, the second light gone: the first object
    // draws alone under the first light.
    objects[1]->EnableVisibility(0);
    lights[1]->Unlink();
    Frame(sector, camera);
    EXPECT_EQ(Counts(), (std::array<int, 3>{0, 1, 0}));
    std::vector<float> first = Vertex(165);
    ExpectNear({first[0], first[1], first[2]}, {-2.0f, 0.0f, 3.0f});
    // Shown again and drawn alone, the second object loads that light too.
    objects[0]->EnableVisibility(0);
    objects[1]->EnableVisibility(1);
    Frame(sector, camera);
    EXPECT_EQ(Counts(), (std::array<int, 3>{0, 1, 0}));
    first = Vertex(165);
    ExpectNear({first[0], first[1], first[2]}, {-2.0f, 0.0f, 3.0f});
}

// The same for two materials alike but for their ambient: the lights'
// records are the same, the ambient the farther item's material's.
TEST_F(LightLoadingTest, ItemsOfMaterialsAlikeButTheirAmbientLoadTheirOwnAmbient)
{
    qzcBaseMesh* mesh = NewMesh({{1.0f}});
    qzcMaterial* farther = Material();
    farther->SetAmbient(qzsColor32(0.4f, 0.8f, 0.2f));
    NewObject(mesh, {Material()}, sector, At(-2.0f, 0.0f, 0.0f));
    NewObject(mesh, {farther}, sector, At(2.0f, 0.0f, -3.0f));
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame(sector, camera);
        EXPECT_EQ(Counts(), (std::array<int, 3>{1, 0, 0}));
        // The ambient: material ambient × sector ambient, opacity in w.
        ExpectNear(Vertex(205), {0.2f, 0.2f, 0.2f, 0.8f});
    }
}

} // namespace
