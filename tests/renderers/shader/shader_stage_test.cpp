// What the precompiled shaders compute, drawn on a triangle with chosen
// registers and compared with values worked out here: vertex lighting per
// light kind with attenuation, cone and specular; skinning over one to
// four bones; each pixel family, per-pixel lights, self-illumination,
// alpha, spot and omni receivers; the shadow-map encodings decoded back.
#include <vector>

#include "tests/renderers/shader/stage_fixture.h"

namespace {

struct TestLight {
    int kind;  // 0 directional, 1 omni, 2 spot
    Vec3 position, direction;
    float a0, a1, s0, s1;
    Vec3 diffuse, specular;
    float power;
};

// The lighting of one vertex as the vertex families do it.
void LightVertex(const std::vector<TestLight>& lights, Vec3 ambient, Vec3 eye, bool specularOn, Vec3 P, Vec3 N,
                 Vec3* diffuse, Vec3* specular)
{
    *diffuse = ambient;
    *specular = Vec3{};
    const Vec3 V = Normalize(eye - P);
    for (const TestLight& light : lights) {
        Vec3 L = light.direction;
        float k = 1.0f;
        if (light.kind != 0) {
            const Vec3 toLight = light.position - P;
            const float distance = Length(toLight);
            L = toLight * (1.0f / distance);
            k = Saturate(light.a0 + light.a1 * distance);
            if (light.kind == 2)
                k *= Saturate(Dot(L, light.direction) * light.s1 + light.s0);
        }
        *diffuse = *diffuse + light.diffuse * (Saturate(Dot(N, L)) * k);
        if (specularOn)
            *specular = *specular + light.specular * (std::pow(Saturate(Dot(N, Normalize(V + L))), light.power) * k);
    }
}

class VertexLightingTest : public StageTest {
protected:
    void LoadLights(const std::vector<TestLight>& lights)
    {
        int counts[3] = {0, 0, 0};
        UINT reg = 165;
        for (int kind = 0; kind < 3; ++kind)
            for (const TestLight& light : lights)
                if (light.kind == kind) {
                    Vertex4(reg, light.position.x, light.position.y, light.position.z, 0);
                    Vertex4(reg + 1, light.direction.x, light.direction.y, light.direction.z, 0);
                    Vertex4(reg + 2, light.a0, light.a1, light.s0, light.s1);
                    Vertex4(reg + 3, light.diffuse.x, light.diffuse.y, light.diffuse.z, 1);
                    Vertex4(reg + 4, light.specular.x, light.specular.y, light.specular.z, light.power);
                    reg += 5;
                    ++counts[kind];
                }
        SetCounts(counts[0], counts[1], counts[2]);
    }
};

TEST_F(VertexLightingTest, EachLightKindWithAttenuationConeAndSpecular)
{
    const D3DCOLOR texture = 0xFFCC9966;
    const Vec3 ambient{0.1f, 0.08f, 0.05f};
    const Vec3 eye{0.2f, -0.1f, -3.0f};
    const float hotspot = std::cos(0.3f), falloff = std::cos(0.8f);
    const TestLight directional{0, {}, Normalize({0.3f, 0.4f, -0.8f}), 0, 0, 0, 0, {0.5f, 0.4f, 0.3f},
                                {0.3f, 0.25f, 0.2f}, 8.0f};
    const TestLight omni{1, {0.4f, -0.2f, -1.0f}, {}, 1.4f, -0.5f, 0, 0, {0.6f, 0.5f, 0.2f}, {0.2f, 0.2f, 0.3f}, 4.0f};
    const TestLight spot{2,
                         {-0.2f, 0.1f, -1.5f},
                         Normalize({0.1f, 0.0f, -1.0f}),
                         1.0f,
                         0.0f,
                         falloff / (falloff - hotspot),
                         1.0f / (hotspot - falloff),
                         {0.4f, 0.6f, 0.5f},
                         {0.3f, 0.1f, 0.1f},
                         16.0f};
    const struct {
        const char* name;
        std::vector<TestLight> lights;
    } cases[] = {
        {"directional", {directional}},
        {"omni", {omni}},
        {"spot", {spot}},
        {"all three", {spot, omni, directional}},
    };
    Texture(0, texture);
    Vertex4(4, eye.x, eye.y, eye.z, 1);
    Vertex4(205, ambient.x, ambient.y, ambient.z, 1);
    for (int b = 0; b < 2; ++b)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (b ? " without specular" : " with specular"));
            LoadLights(c.lights);
            const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY);
            ASSERT_TRUE(Draw(set.Vertex(qzDxsGeometryVertexIndex(1, b, 0, 0)), set.Pixel(0)));
            for (const auto& at : {std::array<int, 2>{3, 4}, std::array<int, 2>{10, 9}, std::array<int, 2>{6, 13}}) {
                const std::array<float, 3> weights = Barycentric(vertices, at[0], at[1]);
                Vec3 diffuse, specular;
                for (int i = 0; i < 3; ++i) {
                    Vec3 d, s;
                    const Vec3 P{vertices[size_t(i)].position[0], vertices[size_t(i)].position[1],
                                 vertices[size_t(i)].position[2]};
                    LightVertex(c.lights, ambient, eye, b == 0, P, {0, 0, -1}, &d, &s);
                    diffuse = diffuse + d * weights[size_t(i)];
                    specular = specular + s * weights[size_t(i)];
                }
                const Vec3 base = Rgb(texture);
                const Vec3 expected = base * diffuse + specular * 1.0f;
                EXPECT_PIXEL_NEAR(Read(at[0], at[1]), Byte(expected.x), Byte(expected.y), Byte(expected.z), 2);
            }
        }
}

// Bones move a small triangle: the blended translation, with the bone
// indices read from the colour's bytes in memory order (bone k in byte k,
// as the mesh twins write them and as the weights pair with them) and the
// last weight 1 minus the others, says where it lands.
TEST_F(StageTest, OneToFourBoneInfluencesFromSwizzledBytes)
{
    const float translations[8][2] = {{0.0f, 0.0f},  {0.5f, 0.0f},   {-0.5f, 0.25f}, {0.25f, -0.5f},
                                      {0.0f, 0.5f},  {-0.25f, -0.25f}, {0.5f, 0.5f}, {-0.5f, -0.5f}};
    for (int bone = 0; bone < 8; ++bone) {
        const float rows[12] = {1, 0, 0, translations[bone][0], 0, 1, 0, translations[bone][1], 0, 0, 1, 0};
        device->SetVertexShaderConstantF(UINT(5 + bone * 3), rows, 3);
    }
    Texture(0, 0xFFFFFFFF);
    Vertex4(205, 1, 1, 1, 1);
    const float corners[3][2] = {{-0.1f, -0.1f}, {0.2f, -0.1f}, {-0.1f, 0.2f}};
    const D3DCOLOR bones = 0x06030502;  // bytes 2, 5, 3, 6 in memory: bones 2, 5, 3, 6
    const int order[4] = {2, 5, 3, 6};
    const float weights[3] = {0.5f, 0.25f, 0.125f};
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY);
    for (int c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        float shift[2] = {0, 0}, rest = 1.0f;
        for (int i = 0; i < c; ++i) {
            const float w = i < c - 1 ? weights[i] : rest;
            rest -= w;
            shift[0] += w * translations[order[i]][0];
            shift[1] += w * translations[order[i]][1];
        }
        for (int i = 0; i < 3; ++i) {
            vertices[size_t(i)].position[0] = corners[i][0];
            vertices[size_t(i)].position[1] = corners[i][1];
            vertices[size_t(i)].bones = bones;
            for (int w = 0; w < 3; ++w)
                vertices[size_t(i)].weights[w] = weights[w];
        }
        ASSERT_TRUE(Draw(set.Vertex(qzDxsGeometryVertexIndex(1, 0, c, 0)), set.Pixel(0)));
        // The pixel under the moved triangle's centroid is lit, the one
        // under the unmoved centroid is not.
        auto pixelAt = [](float x, float y) {
            return std::array<int, 2>{int((x + 1.0f) * kSize / 2), int((1.0f - y) * kSize / 2)};
        };
        const std::array<int, 2> moved = pixelAt(0.0f + shift[0], 0.0f + shift[1]);
        const std::array<int, 2> still = pixelAt(0.0f, 0.0f);
        EXPECT_PIXEL_NEAR(Read(moved[0], moved[1]), 255, 255, 255, 1);
        EXPECT_PIXEL_NEAR(Read(still[0], still[1]), 0, 0, 0, 1);
    }
}

// Each pixel family on solid textures, lit by the vertex ambient and the
// pixel ambient register. The second texture is half clear: as a light map
// its colour multiplies, as the second of two textures it lies over the
// first by its alpha.
TEST_F(StageTest, EachPixelFamily)
{
    const D3DCOLOR t0 = 0xFFCC9966, t1 = 0x8080C0FF, t2 = 0xFF999933;
    const Vec3 s0 = Rgb(t0), s1 = Rgb(t1), s2 = Rgb(t2);
    const float a1 = Unit(t1, 24);
    const Vec3 over = s0 * (1.0f - a1) + s1 * a1;
    const Vec3 ambient{0.6f, 0.5f, 0.4f}, pixelAmbient{0.2f, 0.1f, 0.3f};
    Texture(0, t0);
    Texture(1, t1);
    Texture(2, t2);
    Vertex4(205, ambient.x, ambient.y, ambient.z, 1);
    Pixel4(0, pixelAmbient.x, pixelAmbient.y, pixelAmbient.z, 1);
    const Vec3 lit = ambient + pixelAmbient;
    const Vec3 expected[10] = {
        s0 * ambient,      s0 * s1 * ambient, over * ambient,    over * s2 * ambient,    s0 * lit,
        s0 * s1 * lit,     s0 * lit,          s0 * s2 * lit,     s0 * lit,               s0 * s2 * lit,
    };
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY);
    for (int e = 0; e < 10; ++e) {
        SCOPED_TRACE(e);
        ASSERT_TRUE(Draw(set.Vertex(qzDxsGeometryVertexIndex(3, 1, 0, 0)), set.Pixel(qzDxsGeometryPixelIndex(e, 0))));
        EXPECT_PIXEL_NEAR(Read(7, 7), Byte(expected[e].x), Byte(expected[e].y), Byte(expected[e].z), 2);
    }
}

// The normal-mapped families light with the normal map and one or two
// per-pixel lights, whose vectors the pixel-lit vertex shader hands over in
// tangent space.
TEST_F(StageTest, PerPixelLightsThroughTheNormalMap)
{
    const D3DCOLOR t0 = 0xFFE0C0A0, normalMap = 0xFFC080E0;
    Texture(0, t0);
    Texture(1, normalMap);
    const Vec3 pixelAmbient{0.1f, 0.1f, 0.1f};
    Pixel4(0, pixelAmbient.x, pixelAmbient.y, pixelAmbient.z, 1);
    const Vec3 L1 = Normalize({0.5f, 0.2f, -0.8f}), L2 = Normalize({-0.4f, 0.6f, -0.7f});
    const Vec3 c1{0.5f, 0.3f, 0.2f}, c2{0.2f, 0.4f, 0.3f};
    Vertex4(166, L1.x, L1.y, L1.z, 0);
    Vertex4(168, c1.x, c1.y, c1.z, 1);
    Vertex4(171, L2.x, L2.y, L2.z, 0);
    Vertex4(173, c2.x, c2.y, c2.z, 1);
    Pixel4(1, c1.x, c1.y, c1.z, 1);
    Pixel4(2, 0, 0, 0, 1);
    Pixel4(3, c2.x, c2.y, c2.z, 1);
    Pixel4(4, 0, 0, 0, 1);
    // Normal (0, 0, -1), tangent (1, 0, 0): bitangent N × T = (0, -1, 0).
    const Vec3 T{1, 0, 0}, B{0, -1, 0}, N{0, 0, -1};
    auto tangent = [&](Vec3 v) { return Vec3{Dot(v, T), Dot(v, B), Dot(v, N)}; };
    const Vec3 mapped = Normalize(Rgb(normalMap) * 2.0f - Vec3{1, 1, 1});
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY);
    tangentLayout = true;
    for (int f = 1; f <= 2; ++f) {
        SCOPED_TRACE(f);
        const int d = f == 1 ? 1 : 2;  // one or two directional lights
        ASSERT_TRUE(Draw(set.Vertex(qzDxsGeometryVertexIndex(4, 1, 0, d)), set.Pixel(qzDxsGeometryPixelIndex(6, f))));
        Vec3 diffuse = pixelAmbient + c1 * Saturate(Dot(mapped, Normalize(tangent(L1))));
        if (f == 2)
            diffuse = diffuse + c2 * Saturate(Dot(mapped, Normalize(tangent(L2))));
        const Vec3 expected = Rgb(t0) * diffuse;
        EXPECT_PIXEL_NEAR(Read(7, 7), Byte(expected.x), Byte(expected.y), Byte(expected.z), 2);
    }
}

TEST_F(StageTest, SelfIlluminationAndAlpha)
{
    const D3DCOLOR t0 = 0x80CC9966, t1 = 0x8080C0FF, t2 = 0xFF999933;
    const Vec3 s0 = Rgb(t0), s1 = Rgb(t1), s2 = Rgb(t2);
    const float a1 = Unit(t1, 24);
    const Vec3 over = s0 * (1.0f - a1) + s1 * a1;  // the second of two textures over the first
    Texture(0, t0);
    Texture(1, t1);
    Texture(2, t2);
    const Vec3 colour{0.9f, 0.7f, 0.5f};
    Pixel4(0, colour.x, colour.y, colour.z, 1);
    const Vec3 expected[4] = {s0 * colour, s0 * s1 * colour, over * colour, over * s2 * colour};
    const qzcDxsShaderSet& self = gfx->GetShaderSet(qzDXS_TABLE_SELF_ILLUM);
    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        ASSERT_TRUE(Draw(self.Vertex(qzDxsSelfIllumVertexIndex(3, 0)), self.Pixel(g)));
        EXPECT_PIXEL_NEAR(Read(5, 9), Byte(expected[g].x), Byte(expected[g].y), Byte(expected[g].z), 2);
    }
    // Alpha family 0: texture × material colour × vertex light, opacity
    // from the ambient register's w.
    const Vec3 ambient{0.8f, 0.6f, 0.9f}, material{0.5f, 1.0f, 0.75f};
    Vertex4(205, ambient.x, ambient.y, ambient.z, 0.5f);
    Pixel4(1, material.x, material.y, material.z, 0.8f);
    const qzcDxsShaderSet& alpha = gfx->GetShaderSet(qzDXS_TABLE_ALPHA);
    ASSERT_TRUE(Draw(alpha.Vertex(qzDxsAlphaVertexIndex(1, 0)), alpha.Pixel(0)));
    const Vec3 rgb = s0 * material * ambient;
    const std::array<int, 4> pixel = Read(8, 8);
    EXPECT_PIXEL_NEAR(pixel, Byte(rgb.x), Byte(rgb.y), Byte(rgb.z), 2);
    EXPECT_NEAR(pixel[3], Byte(Unit(t0, 24) * 0.8f * 0.5f), 2);
}

// Receivers: where the map holds a distance below the pixel's the pixel is
// dropped; elsewhere the one light lights the texture.
class ReceiverTest : public StageTest {
protected:
    const D3DCOLOR texture = 0xFFC08040;
    const Vec3 light{0.2f, 0.1f, -1.0f};
    const Vec3 colour{0.9f, 0.8f, 0.6f};

    void SetUp() override
    {
        StageTest::SetUp();
        ASSERT_TRUE(gfx->PrepareShadowMaps());
        Texture(0, texture);
        Vertex4(165, light.x, light.y, light.z, 0);
        Vertex4(166, 0, 0, -1, 0);
        Vertex4(167, 1, 0, 1, 0);  // no attenuation, no cone
        Pixel4(1, colour.x, colour.y, colour.z, 1);
        Pixel4(2, 0, 0, 0, 1);
        Pixel4(5, light.x, light.y, light.z, 1);
        Pixel4(6, 0.0f, 0.1f, 0, 0);
        device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // Fills a locked float level: stored distance by column.
    static void Fill(const D3DLOCKED_RECT& locked, int side, float left, float right)
    {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                float* texel = reinterpret_cast<float*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch) + x * 4;
                texel[0] = x < side / 2 ? left : right;
                texel[1] = texel[2] = 0.0f;
                texel[3] = 1.0f;
            }
    }
    void DrawReceiver(int k)
    {
        const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_RECEIVERS);
        ASSERT_TRUE(
            Draw(set.Vertex(qzDxsReceiverVertexIndex(1, 1, 0, k)), set.Pixel(qzDxsReceiverPixelIndex(0, k, 0))));
        device->SetTexture(3, nullptr);
    }
    // The lit colour at a pixel: the texture times the light's colour and
    // its diffuse factor there.
    Vec3 Lit(int x, int y) const
    {
        const std::array<float, 3> weights = Barycentric(vertices, x, y);
        float factor = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const Vec3 P{vertices[size_t(i)].position[0], vertices[size_t(i)].position[1],
                         vertices[size_t(i)].position[2]};
            factor += Saturate(Dot({0, 0, -1}, Normalize(light - P))) * weights[size_t(i)];
        }
        return Rgb(texture) * colour * factor;
    }
};

TEST_F(ReceiverTest, ASpotReceiverReadsItsMapThroughTheProjection)
{
    IDirect3DTexture9* map = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &map, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(map->LockRect(0, &locked, nullptr, 0), D3D_OK);
    Fill(locked, 2, 0.0f, 1.0f);  // left: everything is behind; right: nothing
    map->UnlockRect(0);
    device->SetTexture(3, map);
    // Map coordinates: u = 0.5x + 0.5, v = 0.5 - 0.5y.
    Vertex4(205, 0.5f, 0, 0, 0.5f);
    Vertex4(206, 0, -0.5f, 0, 0.5f);
    Vertex4(207, 0, 0, 0, 0);
    Vertex4(208, 0, 0, 0, 1);
    DrawReceiver(2);
    map->Release();
    EXPECT_PIXEL_NEAR(Read(3, 8), 0, 0, 0, 0);
    const Vec3 expected = Lit(12, 8);
    EXPECT_PIXEL_NEAR(Read(12, 8), Byte(expected.x), Byte(expected.y), Byte(expected.z), 2);
}

// The omni map is a cube looked up from the light along the pixel with y
// and z exchanged: pixels ahead of this light (along +z) read the +y face.
TEST_F(ReceiverTest, AnOmniReceiverReadsItsCubeWithYAndZExchanged)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        const float stored = face == D3DCUBEMAP_FACE_POSITIVE_Y ? 1.0f : 0.0f;
        Fill(locked, 2, stored, stored);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    device->SetTexture(3, cube);
    DrawReceiver(1);
    cube->Release();
    for (const auto& at : {std::array<int, 2>{4, 5}, std::array<int, 2>{11, 10}}) {
        const Vec3 expected = Lit(at[0], at[1]);
        EXPECT_PIXEL_NEAR(Read(at[0], at[1]), Byte(expected.x), Byte(expected.y), Byte(expected.z), 2);
    }
}

// The generation shaders write the normalised distance to the light in
// three encodings; decoded as the receivers decode them, each gives the
// distance back within its precision.
TEST_F(StageTest, ShadowMapEncodingsDecodeBack)
{
    ASSERT_TRUE(gfx->PrepareShadowMaps());
    IDirect3DSurface9* floats = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &floats,
                                         nullptr),
              D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    device->SetVertexShaderConstantF(4, identity, 3);
    const Vec3 light{0.3f, -0.2f, -0.6f};
    const float nearPlane = 0.25f, farPlane = 3.0f;
    Pixel4(5, light.x, light.y, light.z, 1);
    Pixel4(6, nearPlane, 1.0f / (farPlane - nearPlane), 0, 0);
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_SHADOW_MAP);
    const float steps[3] = {0.0f, 65535.0f, 1023.0f};
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        ASSERT_TRUE(Draw(set.Vertex(qzDxsShadowVertexIndex(0, false)), set.Pixel(qzDxsShadowPixelIndex(m, false)),
                         floats));
        ASSERT_EQ(device->GetRenderTargetData(floats, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (const auto& at : {std::array<int, 2>{2, 3}, std::array<int, 2>{12, 5}, std::array<int, 2>{7, 11}}) {
            const float* texel =
                reinterpret_cast<const float*>(static_cast<const uint8_t*>(locked.pBits) + at[1] * locked.Pitch) +
                at[0] * 4;
            const std::array<float, 3> weights = Barycentric(vertices, at[0], at[1]);
            Vec3 P;
            for (int i = 0; i < 3; ++i)
                P = P + Vec3{vertices[size_t(i)].position[0], vertices[size_t(i)].position[1],
                             vertices[size_t(i)].position[2]} *
                            weights[size_t(i)];
            const float n = (Length(P - light) - nearPlane) / (farPlane - nearPlane);
            float decoded = texel[0];
            if (m == 1)
                decoded = texel[0] + texel[1] / steps[1];
            if (m == 2)
                decoded = texel[0] + texel[1] / steps[2] + texel[2] / (steps[2] * steps[2]);
            EXPECT_NEAR(decoded, n, 1e-5f);
            if (m > 0) {
                // Red and green hold whole steps.
                EXPECT_FLOAT_EQ(texel[0] * steps[m], std::floor(texel[0] * steps[m]));
                EXPECT_FLOAT_EQ(texel[1] * steps[m], std::floor(texel[1] * steps[m]));
            }
        }
        copy->UnlockRect();
    }
    // The alpha-tested variants drop pixels whose texture alpha is below
    // the reference in c7.w.
    Texture(0, 0x40FFFFFF);
    for (const float reference : {0.5f, 0.125f}) {
        SCOPED_TRACE(reference);
        Pixel4(7, 0, 0, 0, reference);
        ASSERT_TRUE(Draw(set.Vertex(qzDxsShadowVertexIndex(0, true)), set.Pixel(qzDxsShadowPixelIndex(0, true)),
                         floats));
        ASSERT_EQ(device->GetRenderTargetData(floats, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const float* texel = reinterpret_cast<const float*>(static_cast<const uint8_t*>(locked.pBits) + 8 * locked.Pitch);
        EXPECT_EQ(texel[8 * 4 + 3] == 1.0f, reference < 0.25f);
        copy->UnlockRect();
    }
    copy->Release();
    floats->Release();
}

TEST_F(StageTest, TheDebugShadersDrawTheLineColour)
{
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_DEBUG);
    Pixel4(0, 0.25f, 0.5f, 1.0f, 1.0f);
    ASSERT_TRUE(Draw(set.Vertex(0), set.Pixel(0)));
    EXPECT_PIXEL_NEAR(Read(9, 4), 64, 128, 255, 1);
}

} // namespace
