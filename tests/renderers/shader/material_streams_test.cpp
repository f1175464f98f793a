// Every material family on every stream type that carries what it reads,
// drawn headless under one directional light from straight above: a flat
// face shows (the material's ambient × the sector's ambient + the light's
// colour × the diffuse colour) × the base texture's colour, per vertex on
// streams without a tangent and per pixel on tangent streams alike (the
// other textures white, the second of two textures clear, the normal maps
// flat). Glowing faces show their
// texture × their colour on every stream type, tangent streams included.
#include <cstdio>
#include <string>

#include "tests/renderers/shader/sector_fixture.h"

namespace {

using namespace sector_scene;

constexpr uint32_t kTint = 0xFFCCE6FFu;  // the base texture: (204, 230, 255)
constexpr float kFaceHalf = 20.0f;

// The material classes, one per family and kind of twin.
struct MaterialKind {
    uint32_t classId;
    const char* name;
    bool normalMap;
};
const MaterialKind kMaterials[] = {
    {50, "one texture", false},          {60, "one texture, light map", false},
    {57, "two textures", false},         {62, "two textures, light map", false},
    {52, "environment", false},          {61, "environment, light map", false},
    {58, "normal map", true},            {63, "normal map, light map", true},
};
// Stream types with at least one texture-coordinate pair: 0, 2, 4 without
// a tangent, 3, 5, 6 with one.
const uint32_t kStreamTypes[] = {0, 2, 4, 3, 5, 6};

class MaterialStreamsTest : public LitSectorTest {
protected:
    void SetUp() override
    {
        LitSectorTest::SetUp();
        tint = NewTexture(kTint, "tint");
        white = NewTexture(0xFFFFFFFFu, "white");
        flat = NewTexture(0xFF8080FFu, "flat-normals");
        clear = NewTexture(0x00FFFFFFu, "clear");
    }
    // The material of that class: the tint as its base texture, its other
    // slots white (the normal map flat), but the second of two textures
    // clear (it lies over the first by its alpha).
    qzcMaterial* Material(const MaterialKind& kind, uint32_t flags = 0)
    {
        qzcMaterial* material = LitMaterial(kind.classId, flags);
        material->SetTexture(tint, 0);
        const bool twoTextures = kind.classId == 57 || kind.classId == 62;
        for (int32_t slot = 1; slot < material->GetTextureCount(); ++slot)
            material->SetTexture(slot == 1 && kind.normalMap ? flat : (slot == 1 && twoTextures ? clear : white), slot);
        return material;
    }
    // The middle pixel of a face of that material on that stream type.
    std::array<int, 4> Drawn(qzcMaterial* material, uint32_t streamType)
    {
        qzcObject* face = NewObject(NewMesh({{kFaceHalf, streamType}}), {material}, sector);
        Frame(sector, camera);
        face->Unlink();
        return Middle();
    }
    static std::array<int, 3> Tinted(const LitRgb& colour)
    {
        return {Byte(colour.r * 204.0 / 255.0), Byte(colour.g * 230.0 / 255.0), Byte(colour.b)};
    }

    qzcTexture* tint = nullptr;
    qzcTexture* white = nullptr;
    qzcTexture* flat = nullptr;
    qzcTexture* clear = nullptr;
};

} // namespace

TEST_F(MaterialStreamsTest, EveryLitFamilyDrawsAlikeOnEveryStreamType)
{
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 30.0f), qzsPoint3f(0.0f, 0.0f, 1.0f),
             LightColour());
    const std::array<int, 3> expected = Tinted({kLitAmbient.r * kLitSky.r + kLitLight.r * kLitDiffuse.r,
                                                kLitAmbient.g * kLitSky.g + kLitLight.g * kLitDiffuse.g,
                                                kLitAmbient.b * kLitSky.b + kLitLight.b * kLitDiffuse.b});
    std::string table = "family | stream type | expected | rendered\n";
    for (const MaterialKind& kind : kMaterials)
        for (uint32_t type : kStreamTypes) {
            SCOPED_TRACE(testing::Message() << kind.name << " on stream type " << type);
            const std::array<int, 4> got = Drawn(Material(kind), type);
            EXPECT_PIXEL_NEAR(got, expected[0], expected[1], expected[2], 2);
            char row[160];
            std::snprintf(row, sizeof(row), "%s | %u | (%d,%d,%d) | (%d,%d,%d)\n", kind.name, type, expected[0],
                          expected[1], expected[2], got[0], got[1], got[2]);
            table += row;
        }
    // The environment needs no texture coordinates: stream type 1.
    EXPECT_PIXEL_NEAR(Drawn(Material(kMaterials[4]), 1), expected[0], expected[1], expected[2], 2);
    RecordProperty("table", table);
    std::printf("%s", table.c_str());

    // A second light, slanted (N·L 0.8): both per pixel on a tangent
    // stream, both per vertex elsewhere.
    const LitRgb second{0.2, 0.1, 0.3};
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 30.0f), qzsPoint3f(0.0f, 0.6f, 0.8f),
             qzsColor32(float(second.r), float(second.g), float(second.b)));
    const std::array<int, 3> both =
        Tinted({kLitAmbient.r * kLitSky.r + (kLitLight.r + 0.8 * second.r) * kLitDiffuse.r,
                kLitAmbient.g * kLitSky.g + (kLitLight.g + 0.8 * second.g) * kLitDiffuse.g,
                kLitAmbient.b * kLitSky.b + (kLitLight.b + 0.8 * second.b) * kLitDiffuse.b});
    for (size_t k : {0, 2, 4, 6})
        for (uint32_t type : {0u, 3u, 5u}) {
            SCOPED_TRACE(testing::Message() << kMaterials[k].name << " on stream type " << type << ", two lights");
            EXPECT_PIXEL_NEAR(Drawn(Material(kMaterials[k]), type), both[0], both[1], both[2], 2);
        }
}

// Glowing (unlit) materials of the families that glow: their texture ×
// their colour, whatever the stream type, the lights ignored. The base
// texture is red on its left half and blue on its right half, and the face
// (half-edge 8 at distance 10, seen with a field of view of 90 degrees: a
// point at x shows at x / 10 of the half-width) shows each half where its
// texture coordinates say.
TEST_F(MaterialStreamsTest, GlowingFamiliesDrawAlikeOnEveryStreamType)
{
    NewLight(kDirectional, sector, qzsPoint3f(0.0f, 0.0f, 30.0f), qzsPoint3f(0.0f, 0.0f, 1.0f),
             LightColour());
    camera->SetFov(float(3.14159265358979 / 2.0));
    qzcBitmap* halves = SolidBitmap(4, 2, 0);
    const uint32_t texels[8] = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu,
                                0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
    halves->SetBits(reinterpret_cast<const uint8_t*>(texels), int32_t(sizeof(texels)));
    auto* texture = New<qzcTexture>(18);
    texture->SetBitmap(halves);
    texture->SetName("red-blue");
    // Pixel columns 19 and 44 show u = 0.26 and 0.74: inside each half's
    // pair of texels.
    const int columns[2] = {19, 44};
    const int expected[2][3] = {{Byte(kLitDiffuse.r), 0, 0}, {0, 0, Byte(kLitDiffuse.b)}};
    // One texture, with a light map, two textures, the environment (two
    // textures with a light map glow as alpha items, the environment with a
    // light map is not drawn glowing).
    for (size_t k : {0, 1, 2, 4}) {
        for (uint32_t type : kStreamTypes) {
            SCOPED_TRACE(testing::Message() << kMaterials[k].name << " on stream type " << type);
            qzcMaterial* material = Material(kMaterials[k], qzMATERIAL_UNLIT);
            material->SetTexture(texture, 0);
            qzcObject* face = NewObject(NewMesh({{8.0f, type}}), {material}, sector);
            Frame(sector, camera);
            face->Unlink();
            for (int side = 0; side < 2; ++side)
                EXPECT_PIXEL_NEAR(BackPixel(columns[side], kHeight / 2), expected[side][0], expected[side][1],
                                  expected[side][2], 2);
        }
    }
}
