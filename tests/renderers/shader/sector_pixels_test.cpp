// Whole sectors drawn headless through one camera twin: the colour at the
// middle of the picture computed here from the lighting formulas (ambient
// times the sector's ambient, plus light colour times diffuse times N·L
// times attenuation and cone factors), for flat faces under each light
// kind, lit per vertex and per pixel, alpha over opaque, glowing faces that
// ignore the lights, and lines.
#include <cmath>

#include "renderers/shader/dxs_lines.h"
#include "tests/renderers/shader/sector_fixture.h"

namespace {

using namespace sector_scene;

constexpr float kHalfEdge = 20.0f;
constexpr float kLightHeight = 30.0f;

using SectorPixelsTest = LitSectorTest;

} // namespace

#define EXPECT_COLOUR(actual, rgb) EXPECT_PIXEL_NEAR(actual, Byte((rgb).r), Byte((rgb).g), Byte((rgb).b), 2)

TEST_F(SectorPixelsTest, FlatFaceWithoutLightShowsTheAmbientOnly)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), Lit(0.0));
}

TEST_F(SectorPixelsTest, FlatFacesUnderDirectionalOmniAndSpotLights)
{
    // Point lights stand above the square's centre: every corner sees the
    // same distance and angle, so the face is evenly lit.
    const double corner = std::sqrt(2.0 * kHalfEdge * kHalfEdge + kLightHeight * kLightHeight);
    const double cosine = kLightHeight / corner;
    const double start = 10.0, end = 60.0;
    const double attenuation = end / (end - start) - corner / (end - start);
    const double hotspot = std::cos(1.0472 / 2.0), falloff = std::cos(2.0944 / 2.0);
    const double cone = std::min(1.0, std::max(0.0, cosine / (hotspot - falloff) + falloff / (falloff - hotspot)));
    const struct {
        const char* name;
        uint32_t kind;
        qzsPoint3f axis;
        bool attenuated;
        bool spot;
        double factor;
    } rows[] = {
        {"directional from above", kDirectional, {0.0f, 0.0f, 1.0f}, false, false, 1.0},
        {"directional slanted", kDirectional, {0.0f, 0.6f, 0.8f}, false, false, 0.8},
        {"omni", kOmni, {0.0f, 0.0f, 1.0f}, false, false, cosine},
        {"omni attenuated", kOmni, {0.0f, 0.0f, 1.0f}, true, false, cosine * attenuation},
        {"spot", kSpot, {0.0f, 0.0f, 1.0f}, false, true, cosine * cone},
    };
    qzcObject* face = NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    (void)face;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzcLight* light = NewLight(row.kind, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), row.axis, LightColour());
        light->SetFlags(qzFlags(row.attenuated ? 0x5u : 0x1u));
        if (row.kind != kDirectional)
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(float(start), float(end)));
        if (row.spot)
            static_cast<qzcLightSpot*>(light)->SetSpot(qzsRange(1.0472f, 2.0944f));
        Frame(sector, camera);
        EXPECT_COLOUR(Middle(), Lit(row.factor));
        light->Unlink();
    }
}

// A flat normal map under a directional light gives the vertex-lit colour:
// per pixel on a tangent stream, and per vertex where a normal-mapped or
// environment material lies on a stream without tangents (the ambient is
// counted once in each case).
TEST_F(SectorPixelsTest, PixelLitAndVertexLitFacesAgree)
{
    qzcTexture* normalMap = NewTexture(0xFF8080FFu, "flat-normals");
    const struct {
        const char* name;
        uint32_t material;
        uint32_t streamType;
    } rows[] = {
        {"one texture, vertex-lit", kADST1, qzSTREAM_NORMAL_T2},
        {"normal map on a tangent stream, pixel-lit", kADSNT1, qzSTREAM_NORMAL_T4_T2},
        {"normal map without tangent, vertex-lit", kADSNT1, qzSTREAM_NORMAL_T2},
        {"environment map, vertex-lit", kADSEnv, qzSTREAM_NORMAL_T2},
    };
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), qzsPoint3f(0.0f, 0.6f, 0.8f), LightColour());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzcMaterial* material = LitMaterial(row.material);
        if (row.material == kADSNT1)
            material->SetTexture(normalMap, 1);
        qzcObject* face = NewObject(NewMesh({{kHalfEdge, row.streamType}}), {material}, sector);
        Frame(sector, camera);
        EXPECT_COLOUR(Middle(), Lit(0.8));
        face->Unlink();
    }
}

TEST_F(SectorPixelsTest, AlphaFaceBlendsOverTheOpaqueOne)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    qzcMaterial* glass = LitMaterial();
    glass->SetFlags(qzFlags(qzMATERIAL_TRANSPARENT));
    glass->SetDiffuse(qzsColor32(0.5f, 1.0f, 0.25f, 0.5f));
    glass->SetSpecularLevel(1.0f);  // the ambient's alpha: full
    glass->SetSourceBlendMode(qzBLEND_SRCALPHA);
    glass->SetTargetBlendMode(qzBLEND_INVSRCALPHA);
    NewObject(NewMesh({{5.0f}}), {glass}, sector, At(0.0f, 0.0f, 1.0f));
    Frame(sector, camera);
    const LitRgb behind = Lit(0.0);
    const LitRgb diffuse{0.5, 1.0, 0.25};
    // Texture × material colour × vertex colour (the ambient alone), at
    // half opacity over what lies behind.
    const LitRgb front{diffuse.r * kLitAmbient.r * kLitSky.r, diffuse.g * kLitAmbient.g * kLitSky.g, diffuse.b * kLitAmbient.b * kLitSky.b};
    const LitRgb blended{front.r * 0.5 + behind.r * 0.5, front.g * 0.5 + behind.g * 0.5, front.b * 0.5 + behind.b * 0.5};
    EXPECT_COLOUR(Middle(), blended);
}

TEST_F(SectorPixelsTest, GlowingFaceIgnoresTheLights)
{
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), qzsPoint3f(0.0f, 0.0f, 1.0f), LightColour());
    qzcMaterial* glow = LitMaterial();
    glow->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    glow->SetDiffuse(qzsColor32(0.3f, 0.6f, 0.9f, 1.0f));
    NewObject(NewMesh({{kHalfEdge}}), {glow}, sector);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), (LitRgb{0.3, 0.6, 0.9}));
}

// A segment across the middle row, behind an opaque face: drawn over it
// (no depth test), in its colour even with alpha 0 (no blending).
TEST_F(SectorPixelsTest, LinesShowThroughFacesInTheirColour)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    auto* lines = New<qzcLines>(kLinesClass);
    lines->EnableVisibility(1);
    lines->AddLine(qzsPoint3f(-3.0f, 0.0f, -1.0f), qzsPoint3f(3.0f, 0.0f, -1.0f), qzsColor8(0, 255, 128, 0));
    lines->Link(sector);
    lines->Update(1);
    ASSERT_EQ(lines->InitGfxRT(0, nullptr), qzOK);
    Frame(sector, camera);
    // The segment lands on one of the two rows around the middle.
    const std::array<int, 4> upper = BackPixel(kWidth / 2, kHeight / 2 - 1);
    const std::array<int, 4> lower = BackPixel(kWidth / 2, kHeight / 2);
    const std::array<int, 4> line = upper[1] == 255 ? upper : lower;
    EXPECT_PIXEL_NEAR(line, 0, 255, 128, 1);
    // Away from it the face shows.
    EXPECT_COLOUR(BackPixel(kWidth / 2, 4), Lit(0.0));
    EXPECT_EQ(gfx->GetLines().size(), 0);
}

// A material colour set by a script shows the next frame although nothing
// moved: the item's light records are coloured again.
TEST_F(SectorPixelsTest, ChangedMaterialColourShowsWithoutAnythingMoving)
{
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), qzsPoint3f(0.0f, 0.0f, 1.0f), LightColour());
    qzcMaterial* material = LitMaterial();
    NewObject(NewMesh({{kHalfEdge}}), {material}, sector);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), Lit(1.0));
    gfx->Render(nullptr, nullptr);  // the next frame, whose number stamps changes
    material->SetDiffuse(qzsColor32(0.2f, 0.4f, 1.0f, 1.0f));
    Frame(sector, camera);
    const LitRgb expected{kLitAmbient.r * kLitSky.r + kLitLight.r * 0.2, kLitAmbient.g * kLitSky.g + kLitLight.g * 0.4,
                       kLitAmbient.b * kLitSky.b + kLitLight.b * 1.0};
    EXPECT_COLOUR(Middle(), expected);
}

// Four opaque squares of two materials, queued red, blue, red, blue from
// the farthest and largest to the nearest and smallest, seen from above
// with a 90-degree field of view (a point at x, distance d shows at x / d
// of the half-width). The geometry list is drawn grouped by material
// where the depth test decides, and every ring shows its own square's
// colour, the one nearest the camera, as in queueing order.
TEST_F(SectorPixelsTest, OpaqueFacesDrawnGroupedByMaterialShowTheNearestFaceEverywhere)
{
    camera->SetFov(float(3.14159265358979 / 2.0));
    const LitRgb red{0.8, 0.2, 0.2}, blue{0.2, 0.2, 0.8};
    qzcMaterial* materials[2] = {LitMaterial(), LitMaterial()};
    materials[0]->SetAmbient(qzsColor32(float(red.r), float(red.g), float(red.b)));
    materials[1]->SetAmbient(qzsColor32(float(blue.r), float(blue.g), float(blue.b)));
    struct Face {
        float halfEdge;
        float z;
    };
    const Face faces[4] = {{8.0f, 0.0f}, {5.0f, 1.0f}, {3.0f, 2.0f}, {1.0f, 3.0f}};
    for (int i = 0; i < 4; ++i)
        NewObject(NewMesh({{faces[i].halfEdge, qzSTREAM_NORMAL_T2, faces[i].z}}), {materials[i % 2]}, sector);
    Frame(sector, camera);
    // Along the middle row: the nearest face whose edge lies beyond the
    // pixel's centre.
    for (int x : {1, 8, 17, 23, 32}) {
        const double across = std::fabs((x + 0.5) / kWidth * 2.0 - 1.0);
        int nearest = -1;
        for (int i = 0; i < 4; ++i)
            if (across < faces[i].halfEdge / (10.0 - faces[i].z))
                nearest = i;
        SCOPED_TRACE(x);
        if (nearest < 0) {
            EXPECT_PIXEL_NEAR(BackPixel(x, kHeight / 2), 0, 0, 0, 2);
            continue;
        }
        const LitRgb ambient = nearest % 2 ? blue : red;
        EXPECT_COLOUR(BackPixel(x, kHeight / 2), (LitRgb{ambient.r * kLitSky.r, ambient.g * kLitSky.g, ambient.b * kLitSky.b}));
    }
}

// Lights hidden and shown again, shown after starting hidden, or given a
// new colour, over two still faces: every frame shows the lights visible
// then, in their colours, and a light shown again leaves the picture as a
// run that never hid it.
TEST_F(SectorPixelsTest, LightsHiddenShownAndRecolouredRelightStillFaces)
{
    const LitRgb second{0.3, 0.2, 0.6};
    // The near small face covers the middle, the large one the corners.
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    NewObject(NewMesh({{4.0f}}), {LitMaterial()}, sector, At(0.0f, 0.0f, 1.0f));
    qzcLight* above = NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight),
                               qzsPoint3f(0.0f, 0.0f, 1.0f), LightColour());
    qzcLight* slanted = NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight),
                                 qzsPoint3f(0.0f, 0.6f, 0.8f),
                                 qzsColor32(float(second.r), float(second.g), float(second.b)));
    // The colour of the faces under the lights shown (factor 1 from above,
    // 0.8 slanted), the first light's colour given.
    const auto lit = [&](bool first, bool other, LitRgb colour) {
        const double f = first ? 1.0 : 0.0, s = other ? 0.8 : 0.0;
        return LitRgb{kLitAmbient.r * kLitSky.r + (colour.r * f + second.r * s) * kLitDiffuse.r,
                         kLitAmbient.g * kLitSky.g + (colour.g * f + second.g * s) * kLitDiffuse.g,
                         kLitAmbient.b * kLitSky.b + (colour.b * f + second.b * s) * kLitDiffuse.b};
    };
    const auto picture = [&] { return ReadColorSurface(device, gfx->GetBackBufferSurface()); };
    const auto differing = [&](const std::vector<uint32_t>& reference) {
        const std::vector<uint32_t> now = picture();
        size_t count = now.size() == reference.size() ? 0 : now.size() + reference.size();
        for (size_t i = 0; i < now.size() && i < reference.size(); ++i)
            count += now[i] != reference[i];
        return count;
    };
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), lit(true, true, kLitLight));
    const std::vector<uint32_t> untoggled = picture();

    slanted->EnableVisibility(0);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), lit(true, false, kLitLight));
    EXPECT_COLOUR(BackPixel(2, 2), lit(true, false, kLitLight));
    slanted->EnableVisibility(1);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), lit(true, true, kLitLight));
    EXPECT_EQ(differing(untoggled), 0u);

    // Both hidden, then both shown one frame apart.
    above->EnableVisibility(0);
    slanted->EnableVisibility(0);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), lit(false, false, kLitLight));
    slanted->EnableVisibility(1);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), lit(false, true, kLitLight));
    above->EnableVisibility(1);
    Frame(sector, camera);
    EXPECT_EQ(differing(untoggled), 0u);

    // A new colour with nothing moving.
    const LitRgb recoloured{0.1, 0.9, 0.3};
    above->SetColor(qzsColor32(float(recoloured.r), float(recoloured.g), float(recoloured.b)));
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), lit(true, true, recoloured));
    EXPECT_COLOUR(BackPixel(2, 2), lit(true, true, recoloured));
}

// A light hidden from the start (as a level file can leave it), drawn
// hidden for some frames, lights both faces once shown.
TEST_F(SectorPixelsTest, LightHiddenFromTheStartLightsOnceShown)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    NewObject(NewMesh({{4.0f}}), {LitMaterial()}, sector, At(0.0f, 0.0f, 1.0f));
    qzcLight* light = New<qzcLight>(kDirectional);
    light->SetXformTM(Oriented(qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(0.0f, 0.0f, kLightHeight)));
    light->SetFlags(qzFlags(0u));
    light->SetColor(LightColour());
    light->Link(sector);
    ASSERT_EQ(light->InitGfxRT(0, nullptr), qzOK);
    for (int frame = 0; frame < 2; ++frame) {
        Frame(sector, camera);
        EXPECT_COLOUR(Middle(), Lit(0.0));
    }
    light->EnableVisibility(1);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), Lit(1.0));
    EXPECT_COLOUR(BackPixel(2, 2), Lit(1.0));
}

// A spot whose hotspot equals its falloff has a hard edge: a step at the
// cone. A small face whose corners lie inside the cone is lit in full by
// it; the corners of the large face behind, outside the cone, show the
// ambient only.
TEST_F(SectorPixelsTest, SpotWithEqualHotspotAndFalloffLightsOnlyInsideItsCone)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    const float half = 3.0f;
    NewObject(NewMesh({{half}}), {LitMaterial()}, sector, At(0.0f, 0.0f, 1.0f));
    qzcLight* spot = NewLight(kSpot, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), qzsPoint3f(0.0f, 0.0f, 1.0f),
                              LightColour());
    // 60 degrees across: the small face's corners lie 8 degrees off the
    // axis, the large face's 43 degrees.
    static_cast<qzcLightSpot*>(spot)->SetSpot(qzsRange(1.0472f, 1.0472f));
    Frame(sector, camera);
    const double height = kLightHeight - 1.0;
    const double cosine = height / std::sqrt(height * height + 2.0 * half * half);
    EXPECT_COLOUR(Middle(), Lit(cosine));
    for (const auto& corner : {std::array<int, 2>{1, 1}, std::array<int, 2>{kWidth - 2, kHeight - 2}})
        EXPECT_COLOUR(BackPixel(corner[0], corner[1]), Lit(0.0));
}

// Unlit alpha faces of the environment families take the ambient (1, 1,
// 1, 1) and no light, whatever their diffuse colour and the sector's
// lights: their texture as it is, blended by its alpha over the face
// behind.
TEST_F(SectorPixelsTest, UnlitAlphaEnvironmentFacesShowTheirTextureUntinted)
{
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), qzsPoint3f(0.0f, 0.0f, 1.0f), LightColour());
    const LitRgb texel{204.0 / 255.0, 230.0 / 255.0, 1.0};
    const double alpha = 128.0 / 255.0;
    qzcTexture* texture = NewTexture(0x80CCE6FFu, "half-clear");
    for (uint32_t classId : {kADSEnv, 61u}) {
        SCOPED_TRACE(classId);
        qzcObject* behind = NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
        qzcMaterial* glass = LitMaterial(classId);
        glass->SetFlags(qzFlags(qzMATERIAL_TRANSPARENT | qzMATERIAL_UNLIT));
        glass->SetDiffuse(qzsColor32(0.5f, 1.0f, 0.25f, 0.5f));
        glass->SetSourceBlendMode(qzBLEND_SRCALPHA);
        glass->SetTargetBlendMode(qzBLEND_INVSRCALPHA);
        glass->SetTexture(texture, 0);
        qzcObject* front = NewObject(NewMesh({{5.0f}}), {glass}, sector, At(0.0f, 0.0f, 1.0f));
        Frame(sector, camera);
        const LitRgb under = Lit(1.0);
        EXPECT_COLOUR(Middle(), (LitRgb{texel.r * alpha + under.r * (1.0 - alpha), texel.g * alpha + under.g * (1.0 - alpha),
                                           texel.b * alpha + under.b * (1.0 - alpha)}));
        behind->Unlink();
        front->Unlink();
    }
}

// An omni light's attenuation range changed with nothing moving shows the
// next frame: the faces' records are weighed again with the new range.
TEST_F(SectorPixelsTest, ChangedAttenuationRangeShowsWithoutAnythingMoving)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    NewObject(NewMesh({{4.0f}}), {LitMaterial()}, sector, At(0.0f, 0.0f, 1.0f));
    auto* omni = static_cast<qzcLightOmni*>(
        NewLight(kOmni, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), qzsPoint3f(0.0f, 0.0f, 1.0f), LightColour()));
    omni->EnableAttenuation(1);
    // The small face's corners: 29 below the light and 4√2 across.
    const double height = kLightHeight - 1.0, across = 4.0 * std::sqrt(2.0);
    const double distance = std::sqrt(height * height + across * across), cosine = height / distance;
    const struct {
        double start, end;
    } ranges[] = {{10.0, 60.0}, {20.0, 40.0}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.end);
        omni->SetAttenuation(qzsRange(float(range.start), float(range.end)));
        Frame(sector, camera);
        const double attenuation = std::min(1.0, std::max(0.0, (range.end - distance) / (range.end - range.start)));
        EXPECT_COLOUR(Middle(), Lit(cosine * attenuation));
    }
}
