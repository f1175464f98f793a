// Fixed-function lighting: a lit triangle per light kind and per rule
// (range cut-off, attenuation, spot cone, material sources, specular only
// when enabled, normals through the inverse transpose), against the
// lighting equations evaluated per vertex in double precision and
// interpolated across the triangle as Gouraud shading does.
#include <cmath>

#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalize(Vec3 a)
{
    const double l = Length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

struct Color {
    double r, g, b, a;
};

D3DCOLORVALUE Value(Color c) { return D3DCOLORVALUE{float(c.r), float(c.g), float(c.b), float(c.a)}; }
Color FromValue(const D3DCOLORVALUE& c) { return Color{c.r, c.g, c.b, c.a}; }

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
};
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

// One scene of the tests: the device's state as values.
struct Scene {
    D3DMATERIAL9 material;
    D3DCOLOR ambient = 0;
    std::vector<D3DLIGHT9> lights;
    bool specular = false;
    bool colorVertex = false;
    DWORD diffuseSource = D3DMCS_MATERIAL;
    DWORD ambientSource = D3DMCS_MATERIAL;
    bool normalize = false;
    double scaleX = 1.0;  // world matrix: x scaled (normals through the inverse transpose)
    LitVertex vertices[3];
};

Color FromD3DColor(D3DCOLOR c)
{
    return Color{((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0};
}

// The lighting equations of the fixed-function pipeline for one vertex in
// camera space (world x view is a scale of x by scaleX here).
Color LightVertex(const Scene& scene, const LitVertex& v)
{
    const Vec3 p{v.x * scene.scaleX, v.y, v.z};
    Vec3 n{v.nx / scene.scaleX, v.ny, v.nz};
    if (scene.normalize)
        n = Normalize(n);
    const Color vertexDiffuse = FromD3DColor(v.diffuse);
    const Color cd = scene.colorVertex && scene.diffuseSource == D3DMCS_COLOR1 ? vertexDiffuse
                                                                               : FromValue(scene.material.Diffuse);
    const Color ca = scene.colorVertex && scene.ambientSource == D3DMCS_COLOR1 ? vertexDiffuse
                                                                               : FromValue(scene.material.Ambient);
    const Color cs = FromValue(scene.material.Specular);
    const Color ce = FromValue(scene.material.Emissive);
    Color ambient = FromD3DColor(scene.ambient);
    Color diffuse{0, 0, 0, 0}, specular{0, 0, 0, 0};
    for (const D3DLIGHT9& light : scene.lights) {
        Vec3 l;
        double factor = 1.0;
        if (light.Type == D3DLIGHT_DIRECTIONAL) {
            l = Normalize(Vec3{-light.Direction.x, -light.Direction.y, -light.Direction.z});
        } else {
            const Vec3 toLight = Vec3{light.Position.x, light.Position.y, light.Position.z} - p;
            const double d = Length(toLight);
            l = Normalize(toLight);
            factor = d > light.Range ? 0.0
                                     : 1.0 / (light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d);
            if (light.Type == D3DLIGHT_SPOT) {
                const double rho = Dot(Normalize(Vec3{-light.Direction.x, -light.Direction.y, -light.Direction.z}), l);
                const double inner = std::cos(light.Theta / 2), outer = std::cos(light.Phi / 2);
                factor *= rho > inner ? 1.0 : rho <= outer ? 0.0 : std::pow((rho - outer) / (inner - outer), light.Falloff);
            }
        }
        ambient.r += light.Ambient.r * factor;
        ambient.g += light.Ambient.g * factor;
        ambient.b += light.Ambient.b * factor;
        const double nDotL = std::max(Dot(n, l), 0.0);
        diffuse.r += light.Diffuse.r * nDotL * factor;
        diffuse.g += light.Diffuse.g * nDotL * factor;
        diffuse.b += light.Diffuse.b * nDotL * factor;
        if (scene.specular && nDotL > 0) {
            const Vec3 h = Normalize(Normalize(p * -1.0) + l);
            const double s = std::pow(std::max(Dot(n, h), 0.0), scene.material.Power) * factor;
            specular.r += light.Specular.r * s;
            specular.g += light.Specular.g * s;
            specular.b += light.Specular.b * s;
        }
    }
    auto clamp = [](double x) { return x < 0 ? 0 : x > 1 ? 1 : x; };
    // The pixel: the lit diffuse colour, plus the specular after the stages.
    return Color{clamp(clamp(ce.r + ca.r * ambient.r + cd.r * diffuse.r) + clamp(cs.r * specular.r)),
                 clamp(clamp(ce.g + ca.g * ambient.g + cd.g * diffuse.g) + clamp(cs.g * specular.g)),
                 clamp(clamp(ce.b + ca.b * ambient.b + cd.b * diffuse.b) + clamp(cs.b * specular.b)), clamp(cd.a)};
}

D3DLIGHT9 Light(D3DLIGHTTYPE type, Vec3 position, Vec3 direction, Color diffuse)
{
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof(light));
    light.Type = type;
    light.Diffuse = Value(diffuse);
    light.Specular = Value(Color{0.9, 0.8, 0.7, 1});
    light.Ambient = Value(Color{0.05, 0.1, 0.15, 1});
    light.Position = D3DVECTOR{float(position.x), float(position.y), float(position.z)};
    light.Direction = D3DVECTOR{float(direction.x), float(direction.y), float(direction.z)};
    light.Range = 100.0f;
    light.Attenuation0 = 1.0f;
    return light;
}

Scene BaseScene()
{
    Scene scene;
    std::memset(&scene.material, 0, sizeof(scene.material));
    scene.material.Diffuse = Value(Color{0.8, 0.6, 0.4, 0.7});
    scene.material.Ambient = Value(Color{0.2, 0.3, 0.1, 1});
    scene.material.Specular = Value(Color{0.5, 0.5, 0.5, 1});
    scene.material.Emissive = Value(Color{0.05, 0, 0.02, 1});
    scene.material.Power = 8.0f;
    scene.ambient = 0x00202020;
    const Vec3 n0 = Normalize({0.0, 0.0, -1.0}), n1 = Normalize({0.6, 0.2, -1.0}), n2 = Normalize({-0.4, -0.7, -1.0});
    scene.vertices[0] = {-0.9f, 0.9f, 0.5f, float(n0.x), float(n0.y), float(n0.z), 0xFF4080C0};
    scene.vertices[1] = {0.9f, 0.9f, 0.5f, float(n1.x), float(n1.y), float(n1.z), 0x80C08040};
    scene.vertices[2] = {-0.9f, -0.9f, 0.5f, float(n2.x), float(n2.y), float(n2.z), 0xFFFFFFFF};
    return scene;
}

struct LightingCase {
    const char* name;
    Scene (*make)();
};

std::vector<LightingCase> LightingCases()
{
    return {
        {"directional",
         [] {
             Scene s = BaseScene();
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0.3, -0.5, 1.0}, {0.9, 0.7, 0.5, 1}));
             return s;
         }},
        {"point light cut off at its range",
         [] {
             Scene s = BaseScene();
             D3DLIGHT9 light = Light(D3DLIGHT_POINT, {-1.2, 1.2, -0.2}, {0, 0, 0}, {1, 1, 1, 1});
             light.Range = 1.5f;  // the far corners lie beyond it
             light.Attenuation0 = 0.5f;
             light.Attenuation1 = 0.4f;
             light.Attenuation2 = 0.2f;
             s.lights.push_back(light);
             return s;
         }},
        {"point light attenuated as the fixed-function renderer sets it",
         [] {
             Scene s = BaseScene();
             D3DLIGHT9 light = Light(D3DLIGHT_POINT, {0.2, 0.1, -0.5}, {0, 0, 0}, {0.6, 0.6, 0.9, 1});
             light.Range = 5.0f;
             light.Attenuation0 = 0.0f;
             light.Attenuation1 = 10.0f / 5.0f;
             s.lights.push_back(light);
             return s;
         }},
        {"spot light with its cone",
         [] {
             Scene s = BaseScene();
             D3DLIGHT9 light = Light(D3DLIGHT_SPOT, {-0.9, 0.9, -1.0}, {0.0, 0.0, 1.0}, {1, 0.9, 0.8, 1});
             light.Theta = 0.6f;
             light.Phi = 1.6f;
             light.Falloff = 2.0f;
             s.lights.push_back(light);
             return s;
         }},
        {"specular when enabled",
         [] {
             Scene s = BaseScene();
             s.specular = true;
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {-0.2, 0.3, 1.0}, {0.5, 0.5, 0.5, 1}));
             return s;
         }},
        {"no specular unless enabled",
         [] {
             Scene s = BaseScene();
             s.material.Specular = Value(Color{1, 1, 1, 1});
             s.material.Power = 1.0f;
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0.0, 0.0, 1.0}, {0.5, 0.5, 0.5, 1}));
             return s;
         }},
        {"material colours from the vertex",
         [] {
             Scene s = BaseScene();
             s.colorVertex = true;
             s.diffuseSource = D3DMCS_COLOR1;
             s.ambientSource = D3DMCS_COLOR1;
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0.0, -0.3, 1.0}, {0.8, 0.8, 0.8, 1}));
             return s;
         }},
        {"normals through the inverse transpose, not normalised",
         [] {
             Scene s = BaseScene();
             s.scaleX = 0.5;
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {-0.6, 0.0, 0.8}, {0.7, 0.7, 0.7, 1}));
             return s;
         }},
        {"normals through the inverse transpose, normalised",
         [] {
             Scene s = BaseScene();
             s.scaleX = 0.5;
             s.normalize = true;
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {-0.6, 0.0, 0.8}, {0.7, 0.7, 0.7, 1}));
             return s;
         }},
        {"several lights of every kind",
         [] {
             Scene s = BaseScene();
             s.lights.push_back(Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0.3, -0.5, 1.0}, {0.3, 0.2, 0.1, 1}));
             D3DLIGHT9 point = Light(D3DLIGHT_POINT, {0.5, -0.5, -0.3}, {0, 0, 0}, {0.2, 0.4, 0.2, 1});
             point.Attenuation1 = 0.5f;
             s.lights.push_back(point);
             D3DLIGHT9 spot = Light(D3DLIGHT_SPOT, {0.0, 0.0, -1.5}, {0.1, 0.1, 1.0}, {0.3, 0.3, 0.6, 1});
             spot.Theta = 0.5f;
             spot.Phi = 1.2f;
             spot.Falloff = 1.0f;
             s.lights.push_back(spot);
             return s;
         }},
    };
}

class LightingTest : public DeviceTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(LightingTest, EachPixelIsTheInterpolatedLitColourOfTheCorners)
{
    const LightingCase lightingCase = LightingCases()[GetParam()];
    SCOPED_TRACE(lightingCase.name);
    const Scene scene = lightingCase.make();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, scene.ambient);
    device->SetRenderState(D3DRS_SPECULARENABLE, scene.specular);
    device->SetRenderState(D3DRS_COLORVERTEX, scene.colorVertex);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, scene.diffuseSource);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, scene.ambientSource);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, scene.normalize);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetMaterial(&scene.material);
    for (DWORD i = 0; i < scene.lights.size(); ++i) {
        device->SetLight(i * 3, &scene.lights[i]);  // any light numbers serve
        device->LightEnable(i * 3, TRUE);
    }
    // A light that is set but not enabled adds nothing.
    D3DLIGHT9 unused = Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, {1, 1, 1, 1});
    device->SetLight(20, &unused);
    D3DMATRIX world = {{{float(scene.scaleX), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetFVF(kLitFVF);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, scene.vertices, sizeof(LitVertex)), D3D_OK);
    device->EndScene();
    const Picture picture = Read();

    Color corners[3];
    double sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
        corners[k] = LightVertex(scene, scene.vertices[k]);
        // Where the corner lands on the target (pixel centres at integers).
        sx[k] = (scene.vertices[k].x * scene.scaleX + 1.0) * kWidth / 2;
        sy[k] = (1.0 - scene.vertices[k].y) * kHeight / 2;
    }
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    int checked = 0;
    for (UINT y = 0; y < kHeight; y += 2)
        for (UINT x = 0; x < kWidth; x += 2) {
            const double l1 = ((x - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (y - sy[0])) / area;
            const double l2 = ((sx[1] - sx[0]) * (y - sy[0]) - (x - sx[0]) * (sy[1] - sy[0])) / area;
            const double l0 = 1 - l1 - l2;
            if (l0 < 0.05 || l1 < 0.05 || l2 < 0.05)
                continue;
            const Color c{l0 * corners[0].r + l1 * corners[1].r + l2 * corners[2].r,
                          l0 * corners[0].g + l1 * corners[1].g + l2 * corners[2].g,
                          l0 * corners[0].b + l1 * corners[1].b + l2 * corners[2].b,
                          l0 * corners[0].a + l1 * corners[1].a + l2 * corners[2].a};
            const uint32_t want = ToColor(c.r, c.g, c.b, c.a);
            EXPECT_TRUE(Near(picture.At(x, y), want, 3)) << x << "," << y << ": " << Hex(picture.At(x, y)) << " for "
                                                          << Hex(want);
            ++checked;
        }
    EXPECT_GT(checked, 50);
}

INSTANTIATE_TEST_SUITE_P(Lights, LightingTest, ::testing::Range<size_t>(0, LightingCases().size()));

// Without lighting the vertex colour passes through; lit without lights,
// the surface shows the ambient term only.
TEST_F(DeviceTest, UnlitVerticesKeepTheirColourAndLitOnesWithoutLightsShowAmbient)
{
    const LitVertex triangle[3] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF336699},
                                   {3, 1, 0.5f, 0, 0, -1, 0xFF336699},
                                   {-1, -3, 0.5f, 0, 0, -1, 0xFF336699}};
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetFVF(kLitFVF);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex));
    device->EndScene();
    EXPECT_EQ(Hex(Read().At(10, 10) & 0xFFFFFF), "00336699");
    D3DMATERIAL9 material;
    std::memset(&material, 0, sizeof(material));
    material.Ambient = D3DCOLORVALUE{0.5f, 1.0f, 0.25f, 1.0f};
    material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex));
    device->EndScene();
    EXPECT_TRUE(Near(Read().At(10, 10) & 0xFFFFFF, ToColor(0.5 * 128 / 255.0, 128 / 255.0, 0.25 * 128 / 255.0, 0) & 0xFFFFFF, 1))
        << Hex(Read().At(10, 10));
}

} // namespace

// A frame of many draws whose transform changes every draw while the light
// and material stay as set once: the later draws are lit by the same
// material as the first, however much block storage the draws before them
// used up.
TEST_F(DeviceTest, ThousandsOfDrawsKeepTheMaterialSetOnceForAll)
{
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    D3DMATERIAL9 material = {};
    material.Ambient = D3DCOLORVALUE{1.0f, 0.0f, 0.0f, 1.0f};
    material.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    device->SetMaterial(&material);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    // Clip space directly: the triangle covers the target.
    const LitVertex triangle[3] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF00FF00u},
                                   {3, 1, 0.5f, 0, 0, -1, 0xFF00FF00u},
                                   {-1, -3, 0.5f, 0, 0, -1, 0xFF00FF00u}};
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetFVF(kLitFVF);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Each draw's transforms fill a few hundred bytes of block storage:
    // 20,000 of them use up several megabytes.
    for (int i = 0; i < 20000; ++i) {
        D3DMATRIX world = identity;
        world._43 = (i % 2) * 0.001f;
        device->SetTransform(D3DTS_WORLD, &world);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex)), D3D_OK);
    }
    device->EndScene();
    const Picture picture = Read();
    // Away from the target's first row and column, which the half-pixel
    // offset leaves outside the triangle's edge.
    for (UINT y = 2; y < picture.height; y += 7)
        for (UINT x = 2; x < picture.width; x += 5)
            ASSERT_EQ(picture.At(x, y) & 0xFFFFFFu, 0xFF0000u) << x << "," << y;
}

// The device skips a material equal to the one it holds. A reset puts the
// default (black) material back and a state block's Apply sets its own
// behind the caller: setting the material held before is honoured in both
// cases. Lit without lights, the surface shows material ambient x the
// ambient state.
TEST_F(DeviceTest, AMaterialSetAgainAfterAResetOrAStateBlockIsHonoured)
{
    const LitVertex triangle[3] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF00FF00u},
                                   {3, 1, 0.5f, 0, 0, -1, 0xFF00FF00u},
                                   {-1, -3, 0.5f, 0, 0, -1, 0xFF00FF00u}};
    auto material = [](float r, float g, float b) {
        D3DMATERIAL9 m = {};
        m.Ambient = D3DCOLORVALUE{r, g, b, 1.0f};
        m.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        return m;
    };
    // Every state but the material, set again after a reset.
    auto draw = [&] {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetFVF(kLitFVF);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex));
        device->EndScene();
        return Hex(Read().At(10, 10) & 0xFFFFFFu);
    };
    const D3DMATERIAL9 red = material(1.0f, 0.0f, 0.0f), blue = material(0.0f, 0.0f, 1.0f);
    device->SetMaterial(&red);
    EXPECT_EQ(draw(), "00FF0000");
    device->SetMaterial(&red);
    EXPECT_EQ(draw(), "00FF0000") << "the same material set again";
    D3DPRESENT_PARAMETERS reset = parameters;
    ASSERT_EQ(device->Reset(&reset), D3D_OK);
    EXPECT_EQ(draw(), "00000000") << "the default material after a reset";
    device->SetMaterial(&red);
    EXPECT_EQ(draw(), "00FF0000");

    device->BeginStateBlock();
    device->SetMaterial(&blue);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(draw(), "00FF0000") << "recording sets nothing";
    block->Apply();
    EXPECT_EQ(draw(), "000000FF");
    device->SetMaterial(&red);
    EXPECT_EQ(draw(), "00FF0000");
    block->Release();
}
