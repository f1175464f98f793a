// CPU vertex lighting of the stream mesh twins, under the software-lighting
// setting: the colour records that reach the colour buffer are compared
// with a double-precision reference written here (base colour, the six
// loops, the accumulation rules, and the two bit-pattern approximations
// rebuilt from their piecewise-linear form with frexp/ldexp), the limits of
// the colour buffer, the spot warning, and a picture lit on the processor
// against the same mesh lit by hardware.
#include <cmath>
#include <cstring>
#include <vector>

#include "renderers/fixed/dxns_cpu_lighting.h"
#include "renderers/fixed/dxns_skin.h"
#include "tests/renderers/fixed/lit_mesh_fixture.h"

namespace {

using namespace lit_mesh;

// The approximations in closed form. For v = 2^E (1 + f), 0 <= f < 1:
// sqrt ~ 2^(E/2) (1 + f/2) for even E, 2^((E-1)/2) (1.5 + f/2) for odd E;
// rsqrt ~ 2^(-1-E/2) (1.5 + c - f/2) for even E, and for odd E
// 2^(-(E+1)/2) (1 + c - f/2), or 2^(-(E+1)/2 - 1) (2 + c - f/2) when f/2
// exceeds c, with c = 0x3504F3 / 2^23 (the mantissa of 0x5F3504F3).
const double kC = 0x3504F3 / 8388608.0;

void Split(double v, int* e, double* f)
{
    int exponent = 0;
    const double m = std::frexp(v, &exponent);
    *e = exponent - 1;
    *f = 2.0 * m - 1.0;
}

double RefSqrt(double v)
{
    int e;
    double f;
    Split(v, &e, &f);
    return e % 2 == 0 ? std::ldexp(1.0 + f / 2.0, e / 2) : std::ldexp(1.5 + f / 2.0, (e - 1) / 2);
}

double RefRsqrt(double v)
{
    int e;
    double f;
    Split(v, &e, &f);
    if (e % 2 == 0)
        return std::ldexp(1.5 + kC - f / 2.0, -1 - e / 2);
    const int k = -(e + 1) / 2;
    return kC - f / 2.0 >= 0.0 ? std::ldexp(1.0 + kC - f / 2.0, k) : std::ldexp(2.0 + kC - f / 2.0, k - 1);
}

Vec Normalize(Vec v) { return v * RefRsqrt(v * v); }

// The colours of a vertex lit in the space of the records.
RefRecord Reference(Vec p, Vec n, Vec eye, const RefMaterial& m, const double sector[3],
                    const std::vector<RefLight>& lights)
{
    RefRecord out{};
    for (int k = 0; k < 3; ++k)
        out.diffuse[k] = m.lit ? m.ambient[k] * sector[k] : m.diffuse[k];
    out.diffuse[3] = m.diffuse[3];
    if (!m.lit)
        return out;
    for (const RefLight& light : lights) {
        if (light.kind == qzCLASS_LightSpot)
            continue;
        const bool specular = m.ambient[3] != 0.0;
        double ld[3], ls[3];
        for (int k = 0; k < 3; ++k) {
            ld[k] = m.diffuse[k] * light.color[k];
            ls[k] = light.color[k] * m.ambient[3] * m.specular[k];
        }
        const double power = m.specular[3];
        auto addDiffuse = [&](double x) {
            for (int k = 0; k < 3; ++k)
                out.diffuse[k] += x >= 1.0 ? ld[k] : x > 0.0 ? x * ld[k] : 0.0;
        };
        auto addSpecular = [&](double x, double a) {
            for (int k = 0; k < 3; ++k)
                out.specular[k] += x >= 1.0 ? a * ls[k] : x > 0.0 ? std::pow(x, power) * a * ls[k] : 0.0;
        };
        if (light.kind == qzCLASS_LightDirectional) {
            addDiffuse(n * light.towards);
            if (specular)
                addSpecular(n * Normalize(Normalize(eye - p) + light.towards), 1.0);
            continue;
        }
        const Vec toLight = light.position - p;
        const double squared = toLight * toLight;
        double a = 1.0;
        if (light.attenuated) {
            const double d = RefSqrt(squared);
            if (!(light.end > d))
                continue;
            if (d > light.start)
                a = (light.end - d) / (light.end - light.start);
        }
        const Vec l = toLight * RefRsqrt(squared);
        addDiffuse(light.attenuated ? a * (n * l) : n * l);
        if (specular)
            addSpecular(n * Normalize(l + Normalize(eye - p)), a);
    }
    return out;
}


// The renderer started with software lighting before each test.
class CpuLightingTest : public LitMeshTest {
protected:
    void SetUp() override
    {
        LitMeshTest::SetUp();
        Begin(qzGFX_SOFTWARE_LIGHTING);
    }
};

const double kWhite[3] = {1.0, 1.0, 1.0};


TEST(CpuLightingApproximation, BitPatternsGiveTheirPiecewiseLinearValues)
{
    // Worked by hand: rsqrt(2) = float(0x3F3504F3), rsqrt(1) = (1.5 + c)/2,
    // sqrt(4) = 2, sqrt(2) = 1.5, sqrt(40000) = 2^7 x 1.6103515625.
    EXPECT_EQ(qzDxnsRsqrt(2.0f), 0.70710677f);
    EXPECT_NEAR(qzDxnsRsqrt(1.0f), (1.5 + kC) / 2.0, 1e-7);
    EXPECT_EQ(qzDxnsSqrt(4.0f), 2.0f);
    EXPECT_EQ(qzDxnsSqrt(2.0f), 1.5f);
    EXPECT_EQ(qzDxnsSqrt(40000.0f), 206.125f);
    double lowR = 0, highR = 0, highS = 0;
    for (double v = 1e-3; v < 1e6; v *= 1.0137) {
        const float x = float(v);
        EXPECT_NEAR(qzDxnsRsqrt(x), RefRsqrt(x), 1e-6 * RefRsqrt(x)) << v;
        EXPECT_NEAR(qzDxnsSqrt(x), RefSqrt(x), 1e-6 * RefSqrt(x)) << v;
        const double r = qzDxnsRsqrt(x) * std::sqrt(double(x)) - 1.0;
        lowR = std::min(lowR, r);
        highR = std::max(highR, r);
        highS = std::max(highS, qzDxnsSqrt(x) / std::sqrt(double(x)) - 1.0);
    }
    // No refinement step: the errors of the bare approximations.
    EXPECT_GT(lowR, -0.045);
    EXPECT_LT(lowR, -0.04);
    EXPECT_LT(highR, 0.022);
    EXPECT_LT(highS, 0.061);
    EXPECT_GT(highS, 0.05);
}

TEST_F(CpuLightingTest, UnlitMaterialKeepsItsDiffuseColourWhateverTheLights)
{
    RefMaterial m;
    m.lit = false;
    m.diffuse[0] = 0.2;
    m.diffuse[3] = 0.5;
    const Part part = Triangle({-1, -1, 0.5}, {1, -1, 0.5}, {0, 1, 0.5}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1});
    qzcObject* object = NewObject(NewMesh({part}), {NewMaterial(m)});
    ChooseLights(object, {RefLight{qzCLASS_LightDirectional, false, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}, 0, 0}}, {0, 0, 5});
    ASSERT_EQ(qzDxnsObjectOf(object)->GetLightRecords().size(), 1u);
    BeginFrame();
    DrawCpuLit(object, 0xFF102030u);
    device->EndScene();
    for (const qzsDxnsColorRecord& record : ColorBuffer(0, 3)) {
        ExpectRecord(record, RefRecord{{0.2, 1, 1, 0.5}, {0, 0, 0, 0}}, "unlit");
    }
}

TEST_F(CpuLightingTest, DirectionalLightLightsTheFacesHardwareLightingWould)
{
    RefMaterial m;
    m.ambient[0] = 0.5, m.ambient[1] = 0.25, m.ambient[2] = 1.0, m.ambient[3] = 0.0;  // no specular
    m.diffuse[0] = 0.8, m.diffuse[1] = 0.6, m.diffuse[2] = 0.4, m.diffuse[3] = 0.75;
    m.specular[0] = m.specular[1] = m.specular[2] = 1.0, m.specular[3] = 8.0;
    const Vec towards = Unit(Vec{0.3, -0.4, 0.866});
    // Normals: the light's z axis (full), its opposite (nothing), at 60
    // degrees (half), and sideways (nothing).
    const Vec sideways = Unit(Vec{0.4, 0.3, 0.0});
    const Vec tilted = Unit(towards * 0.5 + sideways * std::sqrt(0.75));
    Part part{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
              {towards, towards * -1.0, tilted, sideways},
              {0, 1, 2, 1, 3, 2}};
    qzcObject* object = NewObject(NewMesh({part}), {NewMaterial(m)});
    const std::vector<RefLight> lights = {
        RefLight{qzCLASS_LightDirectional, false, towards, {0, 0, 0}, {1.0, 0.5, 0.25}, 0, 0}};
    ChooseLights(object, lights, {0, 0, 5});
    BeginFrame();
    DrawCpuLit(object, 0xFF808040u);
    device->EndScene();
    const double sector[3] = {128 / 255.0, 128 / 255.0, 64 / 255.0};
    const std::vector<qzsDxnsColorRecord> records = ColorBuffer(0, 4);
    for (size_t v = 0; v < 4; ++v)
        ExpectRecord(records[v], Reference(part.positions[v], part.normals[v], {0, 0, 5}, m, sector, lights), "vertex");
    // Worked by hand: base = ambient x sector ambient; full light adds
    // diffuse x colour; half adds half; no specular with ambient alpha 0.
    EXPECT_NEAR(records[0].diffuse[0], 0.5 * 128 / 255.0 + 0.8 * 1.0, 1e-5);
    EXPECT_NEAR(records[0].diffuse[2], 1.0 * 64 / 255.0 + 0.4 * 0.25, 1e-5);
    EXPECT_NEAR(records[1].diffuse[1], 0.25 * 128 / 255.0, 1e-6);
    EXPECT_NEAR(records[2].diffuse[1], 0.25 * 128 / 255.0 + 0.5 * 0.6 * 0.5, 1e-5);
    EXPECT_NEAR(records[3].diffuse[0], 0.5 * 128 / 255.0, 1e-6);
    EXPECT_FLOAT_EQ(records[0].diffuse[3], 0.75f);
    for (const qzsDxnsColorRecord& record : records)
        EXPECT_EQ(record.specular[0] + record.specular[1] + record.specular[2] + record.specular[3], 0.0f);
}

TEST_F(CpuLightingTest, SpecularAndOmniLoopsMatchTheReference)
{
    RefMaterial m;
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.2, m.ambient[3] = 0.8;  // specular on, level 0.8
    m.diffuse[0] = 0.9, m.diffuse[1] = 0.7, m.diffuse[2] = 0.5, m.diffuse[3] = 1.0;
    m.specular[0] = 0.5, m.specular[1] = 1.0, m.specular[2] = 0.25, m.specular[3] = 6.0;
    Part part;
    for (int i = 0; i < 12; ++i) {
        const double a = i * 0.5;
        part.positions.push_back(Vec{std::cos(a) * 3.0, std::sin(a) * 2.0, i * 0.25 - 1.0});
        part.normals.push_back(Unit(Vec{std::cos(a * 1.3), std::sin(a * 0.7), 0.8}));
    }
    for (uint16_t i = 0; i + 2 < 12; i += 3)
        part.indices.insert(part.indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    const Vec eye{1.0, -6.0, 4.0};
    // The six loops: directional, omni, attenuated omni, each with
    // specular here and without in the second material below.
    const std::vector<RefLight> lights = {
        RefLight{qzCLASS_LightDirectional, false, Unit(Vec{0.2, -0.5, 0.8}), {0, 0, 0}, {0.9, 0.8, 0.7}, 0, 0},
        RefLight{qzCLASS_LightOmni, false, {0, 0, 1}, {2.0, -3.0, 2.0}, {0.5, 0.6, 1.0}, 0, 0},
        RefLight{qzCLASS_LightOmni, true, {0, 0, 1}, {-1.0, 1.0, 1.5}, {1.0, 0.3, 0.2}, 1.5, 6.0},
    };
    RefMaterial plain = m;
    plain.ambient[3] = 0.0;
    qzcObject* object = NewObject(NewMesh({part, part}), {NewMaterial(m), NewMaterial(plain)});
    ChooseLights(object, lights, eye);
    ASSERT_EQ(qzDxnsObjectOf(object)->GetLightRecords().size(), 3u);
    const auto& items = qzDxnsObjectOf(object)->GetItems();
    ASSERT_EQ(items.size(), 2u);
    for (int s = 0; s < 2; ++s) {
        BeginFrame();
        device->SetStreamSource(3, gfx->GetColorBuffer(), 0, 32);
        items[size_t(s)]->mesh->DrawCpuLit(items[size_t(s)].get(), 0xFFFF8040u);
        device->EndScene();
        const double ambient[3] = {1.0, 128 / 255.0, 64 / 255.0};
        const std::vector<qzsDxnsColorRecord> records = ColorBuffer(0, 12);
        int litBySpecular = 0;
        for (size_t v = 0; v < 12; ++v) {
            const RefRecord want = Reference(part.positions[v], part.normals[v], eye, s ? plain : m, ambient, lights);
            ExpectRecord(records[v], want, s ? "plain" : "specular");
            litBySpecular += want.specular[1] > 0.01;
        }
        if (s == 0)
            EXPECT_GT(litBySpecular, 3);  // the specular loops did add light
        else
            EXPECT_EQ(litBySpecular, 0);
    }
}

TEST_F(CpuLightingTest, AttenuatedOmniHalfwayAddsHalfItsDiffuse)
{
    RefMaterial m;
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.0, m.ambient[3] = 0.0;
    // The light 200 above the first vertex (between start 100 and end 300),
    // 50 above the second (within the start: all of it), 400 above the
    // third (past the end: nothing).
    Part part = Triangle({0, 0, 0}, {0, 0, 150}, {0, 10, -200}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1});
    qzcObject* object = NewObject(NewMesh({part}), {NewMaterial(m)});
    const std::vector<RefLight> lights = {
        RefLight{qzCLASS_LightOmni, true, {0, 0, 1}, {0, 0, 200}, {1, 1, 1}, 100, 300}};
    ChooseLights(object, lights, {0, 0, 0});
    BeginFrame();
    DrawCpuLit(object, 0xFFFFFFFFu);
    device->EndScene();
    const std::vector<qzsDxnsColorRecord> records = ColorBuffer(0, 3);
    for (size_t v = 0; v < 3; ++v)
        ExpectRecord(records[v], Reference(part.positions[v], part.normals[v], {0, 0, 0}, m, kWhite, lights), "omni");
    // Exactly: (300 - 200) / (300 - 100) = 0.5 of N.L = 1. The sqrt
    // approximation reads 206.125 for 200 (a = 0.469) and the rsqrt one
    // makes N.L 1.019: within the approximations' precision of a half.
    EXPECT_NEAR(records[0].diffuse[0], 0.5, 0.035);
    EXPECT_NEAR(records[1].diffuse[0], 1.0, 1e-6);
    EXPECT_EQ(records[2].diffuse[0], 0.0f);
}

TEST_F(CpuLightingTest, SpotLightWarnsOncePerSubmeshDrawnAndAddsNothing)
{
    RefMaterial m;
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.25;
    const Part part = Triangle({-1, -1, 0.5}, {1, -1, 0.5}, {0, 1, 0.5}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1});
    qzcObject* object = NewObject(NewMesh({part, part}), {NewMaterial(m), NewMaterial(m)});
    ChooseLights(object, {RefLight{qzCLASS_LightSpot, false, {0, 0, 1}, {0, 0, 2}, {1, 1, 1}, 0, 0}}, {0, 0, 5});
    ASSERT_EQ(qzDxnsObjectOf(object)->GetLightRecords().size(), 1u);
    log.Clear();
    for (int frame = 0; frame < 2; ++frame) {
        BeginFrame();
        DrawCpuLit(object, 0xFFFFFFFFu);
        device->EndScene();
    }
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxnsMeshStream::DoLighting -> Spot not implemented yet\n"), 4);
    for (const qzsDxnsColorRecord& record : ColorBuffer(0, 3))
        ExpectRecord(record, RefRecord{{0.25, 0.25, 0.25, 1}, {0, 0, 0, 0}}, "spot");
}

TEST_F(CpuLightingTest, SkinnedStreamMeshWarnsWithItsOwnName)
{
    RefMaterial m;
    const Part part = Triangle({-1, -1, 0.5}, {1, -1, 0.5}, {0, 1, 0.5}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1});
    qzcMeshSkinStream* mesh = NewSkinnedMesh({part});
    // The bone lifts the triangle by 2 in z: lit in world space, the
    // vertex under the omni light at z = 3.5 is 1 away.
    auto* bone = New<qzcNode>(6);
    qzsMatrix3x4 lift(1.0f);
    lift.setPosition(qzsPoint3f(0.0f, 0.0f, 2.0f));
    bone->SetNodeTM(lift);
    auto* skin = New<qzcSkin>(30);
    skin->AddBone(bone);
    skin->SetMesh(mesh);
    skin->GetMaterials().add(NewMaterial(m));
    skin->EnableVisibility(1);
    ASSERT_EQ(skin->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsSkin*>(qzDxnsObjectOf(skin));
    twin->Synchronize(skin);
    twin->ComputeSkinningMatrices();
    const std::vector<RefLight> lights = {
        RefLight{qzCLASS_LightSpot, false, {0, 0, 1}, {0, 0, 2}, {1, 1, 1}, 0, 0},
        RefLight{qzCLASS_LightOmni, true, {0, 0, 1}, {0, 1, 3.5}, {1, 1, 1}, 0.5, 4.0},
    };
    ChooseLights(skin, lights, {0, 0, 9});
    log.Clear();
    BeginFrame();
    DrawCpuLit(skin, 0xFF000000u);
    device->EndScene();
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxnsMeshSkinStream::DoLighting -> Spot not implemented yet\n"),
              1);
    const std::vector<qzsDxnsColorRecord> records = ColorBuffer(0, 3);
    const double black[3] = {0, 0, 0};
    for (size_t v = 0; v < 3; ++v)
        ExpectRecord(records[v],
                     Reference(part.positions[v] + Vec{0, 0, 2}, part.normals[v], {0, 0, 9}, m, black, lights),
                     "skinned");
    EXPECT_GT(records[2].diffuse[0], 0.5f);  // the top corner, right under the light
}

TEST_F(CpuLightingTest, SubmeshOf65536VerticesFillsTheColourBufferExactly)
{
    RefMaterial m;
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.0;
    const Vec towards{0, 0, 1};
    Part part;
    part.positions.assign(65536, Vec{0, 0, 0.5});
    part.normals.assign(65536, Vec{0, 0, -1});
    part.normals[65535] = Unit(Vec{0, 0.6, 0.8});  // the last vertex: N.L = 0.8
    part.positions[65533] = Vec{-1, -1, 0.5};
    part.positions[65534] = Vec{1, -1, 0.5};
    part.positions[65535] = Vec{0, 1, 0.5};
    part.indices = {65533, 65534, 65535};
    qzcObject* object = NewObject(NewMesh({part}), {NewMaterial(m)});
    ChooseLights(object, {RefLight{qzCLASS_LightDirectional, false, towards, {0, 0, 0}, {1, 1, 1}, 0, 0}}, {0, 0, 5});
    log.Clear();
    BeginFrame();
    DrawCpuLit(object, 0xFFFFFFFFu);
    device->EndScene();
    EXPECT_TRUE(log.lines.empty());
    const std::vector<qzsDxnsColorRecord> records = ColorBuffer(65534, 2);
    EXPECT_NEAR(records[1].diffuse[0], 0.8, 1e-6);  // the buffer's last 32 bytes
    EXPECT_EQ(records[0].diffuse[0], 0.0f);
    EXPECT_EQ(65536u * sizeof(qzsDxnsColorRecord), 0x200000u);
}

TEST_F(CpuLightingTest, LargerSubmeshLightsAllItsIndicesReachAndNoMore)
{
    // 70,000 vertices, of which 16-bit indices reach the first 65,536: the
    // colour buffer (65,536 records) takes those, never more, and the
    // triangle on the last reachable vertices draws lit.
    RefMaterial m;
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.0;
    Part part;
    part.positions.assign(70000, Vec{0, 0, 0.5});
    part.normals.assign(70000, Vec{0, 0, 1});
    part.positions[65533] = Vec{-1, -1, 0.5};
    part.positions[65534] = Vec{1, -1, 0.5};
    part.positions[65535] = Vec{0, 1, 0.5};
    part.indices = {65533, 65534, 65535};
    qzcObject* object = NewObject(NewMesh({part}), {NewMaterial(m)});
    ASSERT_EQ(qzDxnsObjectOf(object)->GetItems().size(), 1u);
    ChooseLights(object, {RefLight{qzCLASS_LightDirectional, false, {0, 0, 1}, {0, 0, 0}, {0.0, 1.0, 0.0}, 0, 0}},
                 {0, 0, 5});
    log.Clear();
    for (int frame = 0; frame < 2; ++frame) {
        BeginFrame();
        DrawCpuLit(object, 0xFF000000u);
        device->EndScene();
    }
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxnsMeshStream::DoLighting -> submesh of 70000 vertices, only "
                                          "the first 65536 (all that its indices reach) lit\n"),
              1);
    EXPECT_NEAR(ColorBuffer(65535, 1)[0].diffuse[1], 1.0, 1e-6);
    // The triangle covers the middle of the picture in green.
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[size_t(kHeight / 2) * kWidth + kWidth / 2], 0xFF00FF00u);
}

// The same lit mesh drawn by hardware lighting and on the processor.
class CpuLitPictureTest : public LitMeshTest {
protected:
    // The left half of the picture a quad facing the viewer, the right a
    // triangle whose corners face three ways; one directional light.
    std::vector<uint32_t> Draw(bool cpu)
    {
        Begin(cpu ? uint32_t(qzGFX_SOFTWARE_LIGHTING) : 0u);
        const Part quad{{{-1, -1, 0.5}, {0, -1, 0.5}, {0, 1, 0.5}, {-1, 1, 0.5}},
                        {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                        {0, 1, 2, 0, 2, 3}};
        const Part fan = Triangle({0.1, -0.9, 0.5}, {0.95, -0.9, 0.5}, {0.5, 0.9, 0.5}, Unit(Vec{-0.5, 0.2, 1}),
                                  Unit(Vec{0.6, -0.3, 0.7}), Unit(Vec{0.1, 0.9, 0.4}));
        qzcObject* object = NewObject(NewMesh({quad, fan}), {NewMaterial(material), NewMaterial(material)});
        qzcLight* light = NewLight(sun);
        qzcDxnsObject* twin = qzDxnsObjectOf(object);
        twin->Synchronize(object);
        BeginFrame();
        if (cpu) {
            auto* camera = New<qzcCamera>(qzCLASS_Camera);
            gfx->PushCamera(camera);
            twin->BuildLightRecords(&light, 1);
            gfx->PopCamera();
            DrawCpuLit(object, kAmbient);
        } else {
            // The sector's hardware light: it shines along minus the
            // light's z axis, in the light's colour; the object's flag
            // enables it.
            D3DLIGHT9 hardware{};
            hardware.Type = D3DLIGHT_DIRECTIONAL;
            hardware.Diffuse = hardware.Specular =
                D3DCOLORVALUE{float(sun.color[0]), float(sun.color[1]), float(sun.color[2]), 1.0f};
            hardware.Direction = D3DVECTOR{-float(sun.towards.x), -float(sun.towards.y), -float(sun.towards.z)};
            device->SetLight(0, &hardware);
            twin->SelectObjectLights(&light, 1);
            EXPECT_EQ(twin->lightEnabled[0], 1);
            device->LightEnable(0, twin->lightEnabled[0]);
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
            device->SetRenderState(D3DRS_AMBIENT, kAmbient);
            for (const auto& item : twin->GetItems()) {
                qzcDxnsBaseMesh::MaterialOf(item.get())->SetStages(item->bucket - 10);
                item->mesh->Draw(item.get());
            }
        }
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        End();
        return pixels;
    }

    static constexpr D3DCOLOR kAmbient = 0xFF404040u;
    RefMaterial material{true, {0.6, 0.5, 0.4, 0.0}, {0.7, 0.8, 0.9, 1.0}, {0, 0, 0, 0}};
    RefLight sun{qzCLASS_LightDirectional, false, Unit(Vec{0.3, -0.4, 0.866}), {0, 0, 0}, {1.0, 0.9, 0.8}, 0, 0};
};

TEST_F(CpuLitPictureTest, MatchesTheHardwareLitPicture)
{
    const std::vector<uint32_t> hardware = Draw(false);
    const std::vector<uint32_t> cpu = Draw(true);
    ASSERT_EQ(hardware.size(), cpu.size());
    int different = 0, shades = 0;
    for (size_t i = 0; i < cpu.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((cpu[i] >> shift) & 0xFF) - int((hardware[i] >> shift) & 0xFF)) > 2 && different++ < 5)
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << cpu[i] << " vs "
                              << hardware[i];
        shades += i > 0 && cpu[i] != cpu[i - 1];
    }
    EXPECT_EQ(different, 0);
    EXPECT_GT(shades, 100);  // the triangle's colours vary across it
    // Inside the quad: ambient x sector ambient + diffuse x colour x N.L.
    const double sector = 0x40 / 255.0;
    const double nl = sun.towards.z;
    for (int k = 0; k < 3; ++k) {
        const double value = material.ambient[k] * sector + material.diffuse[k] * sun.color[k] * nl;
        const int expected = int(std::lround(std::fmin(value, 1.0) * 255.0));
        for (const std::vector<uint32_t>* picture : {&hardware, &cpu})
            for (int at : {10 * kWidth + 5, 24 * kWidth + 16, 40 * kWidth + 28}) {
                const int got = int(((*picture)[size_t(at)] >> (16 - 8 * k)) & 0xFF);
                EXPECT_NEAR(got, expected, 2) << "channel " << k << " at " << at;
            }
    }
}

} // namespace
