// Torvalo scene and camera twins: the camera and the scene's lights bent
// onto its planet, the scene's four dynamic buffers, ordinary cameras drawn
// the ordinary way inside the one BeginScene, only buckets 0-3 drawn under
// a Torvalo camera (every bucket empty afterwards), and a small tile map
// drawn bent onto the planet: checked against a picture traced
// independently here (each pixel's ray hits the planet sphere, the hit
// point is taken back to the flat world and coloured by its cell) and
// against a reference picture checked once by eye.
#include <cmath>
#include <cstdlib>

#include "renderers/fixed/dxns_torvalo_camera.h"
#include "renderers/fixed/dxns_torvalo_scene.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/renderers/fixed/scene_fixture.h"
#include "tests/renderers/fixed/png_picture.h"
#include "tests/renderers/fixed/ray_math.h"

namespace {

using namespace scene_test;

// Drawn (bit 0), writing every colour channel (bits 5-8).
constexpr uint32_t kTorvaloEnabled = 0x1E1;
constexpr D3DCOLOR kSky = 0xFF204080u;

using namespace ray_math;

// The flat world bent onto the planet, in double precision.
Vec Curve(Vec centre, double radius, Vec p)
{
    const Vec d = Unit(Vec{p.x - centre.x, p.y - centre.y, -centre.z});
    return centre + d * (radius + p.z);
}

class TorvaloTest : public SceneTest {
protected:
    qzcTorvaloCamera* NewTorvaloCamera(qzcScene* scene, const qzsSphere& planet)
    {
        auto* camera = static_cast<qzcTorvaloCamera*>(NewCamera(scene, qzsRect(0, 0, 1, 1), 0, qzCLASS_TorvaloCamera));
        camera->SetPath(planet);
        return camera;
    }
    qzcDxnsTorvaloScene* TwinOf(qzcScene* scene)
    {
        return static_cast<qzcDxnsTorvaloScene*>(scene->GetRender());
    }
    // Probes whether the device is inside a BeginScene (and leaves it as
    // it was).
    bool InScene()
    {
        if (device->BeginScene() == D3D_OK) {
            device->EndScene();
            return false;
        }
        return true;
    }
};

TEST_F(TorvaloTest, TorvaloScenesAndCamerasGetTheirTwins)
{
    qzcScene* scene = NewScene(kTorvaloEnabled, kSky, qzCLASS_TorvaloScene);
    qzcCamera* camera = NewTorvaloCamera(scene, qzsSphere{qzsPoint3f(0, 0, -10000), 10000});
    ASSERT_NE(scene->GetRender(), nullptr);
    EXPECT_EQ(scene->GetRender()->Class()->id, qzDXNS_TORVALO_SCENE_ID);
    ASSERT_NE(camera->GetRender(), nullptr);
    EXPECT_EQ(camera->GetRender()->Class()->id, qzDXNS_TORVALO_CAMERA_ID);
    EXPECT_NE(qzDxnsTorvaloCameraOf(camera), nullptr);
}

TEST_F(TorvaloTest, CameraIsBentOntoItsPlanet)
{
    qzcScene* scene = NewScene(kTorvaloEnabled, kSky, qzCLASS_TorvaloScene);
    struct Case {
        qzsSphere planet;
        qzsPoint3f flat;
    };
    const Case cases[] = {
        // A point of the flat world straight above the centre lands at the
        // radius along the z axis.
        {{qzsPoint3f(300, -200, -5000), 5000}, qzsPoint3f(300, -200, 0)},
        {{qzsPoint3f(300, -200, 5000), 5000}, qzsPoint3f(300, -200, 0)},
        {{qzsPoint3f(0, 0, -10000), 10000}, qzsPoint3f(4000, -3000, 250)},
        {{qzsPoint3f(1000, 2000, -20000), 18000}, qzsPoint3f(-7000, 9000, 1200)},
    };
    for (const Case& c : cases) {
        qzcTorvaloCamera* camera = NewTorvaloCamera(scene, c.planet);
        Place(camera, c.flat);
        camera->Synchronize();
        auto* twin = qzDxnsTorvaloCameraOf(camera);
        ASSERT_NE(twin, nullptr);
        const Vec centre{c.planet.center.x, c.planet.center.y, c.planet.center.z};
        const Vec expected = Curve(centre, c.planet.radius, Vec{c.flat.x, c.flat.y, c.flat.z});
        EXPECT_NEAR(twin->GetPosition().x, expected.x, 1e-2);
        EXPECT_NEAR(twin->GetPosition().y, expected.y, 1e-2);
        EXPECT_NEAR(twin->GetPosition().z, expected.z, 1e-2);
        EXPECT_EQ(twin->GetPlanet().radius, c.planet.radius);
        if (c.flat.x == c.planet.center.x && c.flat.y == c.planet.center.y) {
            EXPECT_FLOAT_EQ(twin->GetPosition().x, c.planet.center.x);
            EXPECT_FLOAT_EQ(twin->GetPosition().y, c.planet.center.y);
            EXPECT_FLOAT_EQ(std::fabs(twin->GetPosition().z - c.planet.center.z), c.planet.radius);
        }
        // The node itself is not moved.
        EXPECT_EQ(camera->GetNodeTM().m[3][0], c.flat.x);
    }
}

TEST_F(TorvaloTest, SceneKeepsTwoPairsOfDynamicBuffersOverAReset)
{
    qzcScene* scene = NewScene(kTorvaloEnabled, kSky, qzCLASS_TorvaloScene);
    ASSERT_EQ(scene->InitGfxRT(1, nullptr), qzOK);
    opened.insert(scene);
    qzcDxnsTorvaloScene* twin = TwinOf(scene);
    auto expectBuffers = [&]() {
        for (int pair = 0; pair < 2; ++pair) {
            const int32_t selector = twin->GetPairSelector();
            const UINT sizes[2] = {qzcDxnsTorvaloScene::kSmallBufferBytes, qzcDxnsTorvaloScene::kLargeBufferBytes};
            IDirect3DVertexBuffer9* buffers[2] = {twin->GetSmallBuffer(), twin->GetLargeBuffer()};
            for (int k = 0; k < 2; ++k) {
                ASSERT_NE(buffers[k], nullptr);
                D3DVERTEXBUFFER_DESC desc{};
                buffers[k]->GetDesc(&desc);
                EXPECT_EQ(desc.Size, sizes[k]);
                EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
                EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
                EXPECT_EQ(desc.FVF, 0u);
            }
            twin->FlipPair();
            EXPECT_EQ(twin->GetPairSelector(), selector ^ 2);
        }
    };
    expectBuffers();
    IDirect3DVertexBuffer9* first = twin->GetSmallBuffer();
    twin->FlipPair();
    EXPECT_NE(twin->GetSmallBuffer(), first);
    twin->FlipPair();
    const qztArray<qzcDxResource*>& resources = gfx->GetResources();
    EXPECT_GE(resources.find(twin), 0);
    // Around a reset the list releases and re-makes them.
    twin->ReleaseResource();
    EXPECT_EQ(twin->GetSmallBuffer(), nullptr);
    ASSERT_EQ(twin->InitResource(), qzOK);
    expectBuffers();
    scene->ReleaseGfxRT(1, nullptr);
    opened.erase(scene);
    EXPECT_LT(resources.find(twin), 0);
    EXPECT_EQ(twin->GetSmallBuffer(), nullptr);
}

// An ordinary camera of a Torvalo scene draws the sector the ordinary way
// (a lit item, bucket 10, shows); a Torvalo camera draws only buckets 0-3
// (the same item does not show, an unlit one does), and every bucket is
// empty after either.
TEST_F(TorvaloTest, LightsAreBentOntoThePlanetAtFullStrength)
{
    const qzsSphere planet{qzsPoint3f(0, 0, -10000), 10000};
    qzcScene* scene = NewScene(kTorvaloEnabled, kSky, qzCLASS_TorvaloScene);
    qzcCamera* camera = NewTorvaloCamera(scene, planet);
    Place(camera, qzsPoint3f(0, 0, 50));
    const qzsPoint3f north(0.0f, 1.0f, 0.0f);
    auto newLight = [&](uint32_t classId, qzsPoint3f position, float end) {
        auto* light = New<qzcLight>(classId);
        light->SetXformTM(LightFrame(north, position));
        light->SetFlags(qzFlags(end > 0.0f ? 0x5u : 0x1u));
        if (end > 0.0f)
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(end / 2.0f, end));
        light->SetColor(qzsColor32(1.0f, 0.5f, 0.25f, 1.0f));
        light->Link(scene);
        return light;
    };
    newLight(qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0), 0.0f);
    newLight(qzCLASS_LightOmni, qzsPoint3f(4000, -3000, 250), 500.0f);
    qzcLight* spot = newLight(qzCLASS_LightSpot, qzsPoint3f(-700, 900, 120), 0.0f);
    static_cast<qzcLightSpot*>(spot)->SetSpot(qzsRange(0.3f, 0.6f));
    Draw(scene);

    D3DLIGHT9 got[3];
    for (DWORD i = 0; i < 3; ++i) {
        ASSERT_EQ(device->GetLight(i, &got[i]), D3D_OK) << i;
        EXPECT_FLOAT_EQ(got[i].Diffuse.g, 0.5f) << i;
        EXPECT_FLOAT_EQ(got[i].Specular.b, 0.25f) << i;
    }
    EXPECT_EQ(got[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(got[0].Direction.y, -1.0f, 1e-6);
    // Omni and spot stand where the flat world is bent to; their strength
    // does not fade (attenuation 1, 0, 0), the attenuation end bounds it.
    const Vec centre{planet.center.x, planet.center.y, planet.center.z};
    const Vec omni = Curve(centre, planet.radius, Vec{4000, -3000, 250});
    const Vec spotAt = Curve(centre, planet.radius, Vec{-700, 900, 120});
    auto expectAt = [](const D3DVECTOR& got, const Vec& expected) {
        EXPECT_NEAR(got.x, expected.x, 1e-2);
        EXPECT_NEAR(got.y, expected.y, 1e-2);
        EXPECT_NEAR(got.z, expected.z, 1e-2);
    };
    EXPECT_EQ(got[1].Type, D3DLIGHT_POINT);
    expectAt(got[1].Position, omni);
    EXPECT_EQ(got[1].Range, 500.0f);
    EXPECT_EQ(got[1].Attenuation0, 1.0f);
    EXPECT_EQ(got[1].Attenuation1, 0.0f);
    EXPECT_EQ(got[1].Attenuation2, 0.0f);
    EXPECT_EQ(got[2].Type, D3DLIGHT_SPOT);
    expectAt(got[2].Position, spotAt);
    EXPECT_EQ(got[2].Range, 1e10f);
    EXPECT_EQ(got[2].Attenuation0, 1.0f);
    EXPECT_EQ(got[2].Attenuation1, 0.0f);
    EXPECT_NEAR(got[2].Direction.y, -1.0f, 1e-6);
    EXPECT_EQ(got[2].Theta, 0.3f);
    EXPECT_EQ(got[2].Phi, 0.6f);
    EXPECT_EQ(got[2].Falloff, 1.0f);
}

TEST_F(TorvaloTest, OrdinaryAndTorvaloCamerasShareOneBeginScene)
{
    struct Case {
        bool lit;
        D3DCOLOR ordinary, curved;
    };
    // Lit green (bucket 10): only the ordinary camera shows it; unlit red
    // (bucket 0): both do.
    const Case cases[] = {{true, 0xFF00FF00u, kSky}, {false, 0xFFFF0000u, 0xFFFF0000u}};
    for (const Case& c : cases) {
        qzcScene* scene = NewScene(kTorvaloEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, kSky,
                                   qzCLASS_TorvaloScene);
        scene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        qzcMaterial* material = NewUnlitMaterial(c.lit ? 0.0f : 1.0f, c.lit ? 1.0f : 0.0f, 0.0f);
        material->EnableLighting(c.lit);
        // A quad 20 x 20 at the origin, seen from 50 above, looking down.
        NewObject(scene, NewQuadMesh(-10, -10, 10, 10), material);
        qzcCamera* plain = NewCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f));
        Place(plain, qzsPoint3f(0, 0, 50));
        qzcTorvaloCamera* curved = NewTorvaloCamera(scene, qzsSphere{qzsPoint3f(0, 0, -100000), 100000});
        curved->SetViewport(qzsRect(0.5f, 0.0f, 1.0f, 1.0f));
        Place(curved, qzsPoint3f(0, 0, 50));
        std::vector<std::string> drawn;
        RecordingFrame* frame = NewFrame(scene, &drawn, "frame", 1.0f);
        Draw(scene);
        EXPECT_FALSE(InScene()) << "the one EndScene was reached";
        EXPECT_EQ(frame->inScene, (std::vector<bool>{true, true}));
        EXPECT_EQ(frame->cameras, (std::vector<qzcCamera*>{plain, curved}));
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        EXPECT_TRUE(Near(pixels[size_t(24) * kWidth + 16], c.ordinary)) << std::hex << pixels[size_t(24) * kWidth + 16];
        EXPECT_TRUE(Near(pixels[size_t(24) * kWidth + 48], c.curved)) << std::hex << pixels[size_t(24) * kWidth + 48];
        qzcDxnsTorvaloScene* twin = TwinOf(scene);
        for (int32_t bucket = 0; bucket < qzDXNS_BUCKET_COUNT; ++bucket)
            EXPECT_TRUE(twin->IsBucketEmpty(bucket)) << bucket;
    }
}

// The map: 6 x 4 cells of 3600, x from -10800 to 10800 and y from 0 to
// 14400, a checkerboard of red and yellow unlit tiles (each a flat quad
// object placed by its own transform), on a planet of radius 20000 whose
// centre lies 20000 below the origin. The camera stands 2100 above the
// origin looking along +y, pitched down 20 degrees (field of view 90
// degrees, aspect 4 / 3).
class TorvaloMapTest : public TorvaloTest {
protected:
    static constexpr double kCell = 3600.0;
    static constexpr double kRadius = 20000.0;
    static constexpr double kEyeHeight = 2100.0;
    static constexpr double kPitch = 0.3490658503988659;
    static constexpr int kFirstColumn = -3, kColumns = 6, kRows = 4;
    static constexpr D3DCOLOR kRed = 0xFFFF0000u;
    static constexpr D3DCOLOR kYellow = 0xFFFFFF00u;

    static D3DCOLOR CellColor(int i, int j) { return ((i + j) % 2 + 2) % 2 == 0 ? kRed : kYellow; }

    // The cells as quad objects placed by their own transforms, or (from
    // tiles) as tiles of the map built by the engine from two block
    // templates (one quad each), each tile placed on its cell.
    qzcScene* BuildMap(bool fromTiles = false)
    {
        qzcScene* scene = NewScene(kTorvaloEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, kSky,
                                   qzCLASS_TorvaloScene);
        auto* map = New<qzcTorvaloMap>(qzCLASS_TorvaloMap);
        map->EnableVisibility(1);
        static_cast<qzcTorvaloScene*>(scene)->SetMap(map);
        qzcMeshStream* mesh = NewQuadMesh(0.0f, 0.0f, float(kCell), float(kCell));
        qzcMaterial* red = NewUnlitMaterial(1.0f, 0.0f, 0.0f);
        qzcMaterial* yellow = NewUnlitMaterial(1.0f, 1.0f, 0.0f);
        if (fromTiles)
            for (qzcMaterial* material : {red, yellow}) {
                auto* block = New<qzcTorvaloBlock>(qzCLASS_TorvaloBlock);
                auto* object = New<qzcObject>(qzCLASS_Object);
                object->SetMesh(mesh);
                object->GetMaterials().add(material);
                object->EnableVisibility(1);
                block->AddTemplate(object);
                static_cast<qzcTorvaloScene*>(scene)->AddBlock(block);
            }
        for (int i = kFirstColumn; i < kFirstColumn + kColumns; ++i)
            for (int j = 0; j < kRows; ++j) {
                qzsMatrix3x4 place = qzMatrix3x4Identity();
                place.m[3][0] = float(i * kCell);
                place.m[3][1] = float(j * kCell);
                qzcMaterial* material = CellColor(i, j) == kRed ? red : yellow;
                if (fromTiles) {
                    auto* tile = New<qzcTorvaloTile>(qzCLASS_TorvaloTile);
                    tile->SetIndex(uint16_t(material == red ? 0 : 1));
                    tile->SetXformTM(place);
                    tile->Link(map);
                    map->AddBlock(tile);
                } else {
                    NewObject(map, mesh, material)->SetXformTM(place);
                }
            }
        qzcTorvaloCamera* camera = NewTorvaloCamera(scene, qzsSphere{qzsPoint3f(0.0f, 0.0f, float(-kRadius)), float(kRadius)});
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(4.0f / 3.0f);
        camera->SetClipNear(10.0f);
        camera->SetClipFar(100000.0f);
        qzsMatrix3x4 world = qzMatrix3x4Identity();
        const double c = std::cos(kPitch), s = std::sin(kPitch);
        const float rows[4][3] = {{1, 0, 0}, {0, float(s), float(c)}, {0, float(-c), float(s)}, {0, 0, float(kEyeHeight)}};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k)
                world.m[r][k] = rows[r][k];
        camera->SetNodeTM(world);
        return scene;
    }

    // The colour a pixel must show, traced in double precision: its ray
    // (pixel centres on whole coordinates) against the planet; the hit
    // taken back to the flat world and coloured by its cell. The tiles are
    // flat quads between bent corners, lying up to 170 below the sphere:
    // a pixel whose ray gives another answer against the sphere 170 lower,
    // or that falls near a cell's edge, is not judged (false).
    static bool Expected(int px, int py, D3DCOLOR* color)
    {
        const double c = std::cos(kPitch), s = std::sin(kPitch);
        const Vec right{1, 0, 0}, up{0, s, c}, forward{0, c, -s};
        const double nx = 2.0 * px / 64.0 - 1.0, ny = 1.0 - 2.0 * py / 48.0;
        const Vec direction = Unit(right * nx + up * (ny * 0.75) + forward);
        const Vec eye{0, 0, kEyeHeight};
        const Vec centre{0, 0, -kRadius};
        D3DCOLOR seen[2];
        const double radii[2] = {kRadius, kRadius - 170.0};
        for (int k = 0; k < 2; ++k) {
            const Vec m = eye - centre;
            const double b = Dot(m, direction);
            const double disc = b * b - (Dot(m, m) - radii[k] * radii[k]);
            seen[k] = kSky;
            if (disc < 0.0)
                continue;
            const Vec hit = eye + direction * (-b - std::sqrt(disc));
            const Vec u = Unit(hit - centre);
            if (u.z <= 0.0)
                continue;
            const double x = u.x * kRadius / u.z, y = u.y * kRadius / u.z;
            const double fi = x / kCell, fj = y / kCell;
            const int i = int(std::floor(fi)), j = int(std::floor(fj));
            const double ei = fi - i, ej = fj - j;
            if (ei < 0.08 || ei > 0.92 || ej < 0.08 || ej > 0.92)
                return false;
            if (i >= kFirstColumn && i < kFirstColumn + kColumns && j >= 0 && j < kRows)
                seen[k] = CellColor(i, j);
        }
        if (seen[0] != seen[1])
            return false;
        *color = seen[0];
        return true;
    }
    // Every pixel against the traced picture.
    void ExpectTraced(const std::vector<uint32_t>& pixels)
    {
        int judged = 0, wrong = 0, sky = 0, ground = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                D3DCOLOR expected = 0;
                if (!Expected(x, y, &expected))
                    continue;
                ++judged;
                (expected == kSky ? sky : ground) += 1;
                const D3DCOLOR got = pixels[size_t(y) * kWidth + size_t(x)];
                if (!Near(got, expected) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not " << expected;
            }
        EXPECT_EQ(wrong, 0);
        // Most of the picture is judged, and both the sky above the curved
        // horizon and the ground below it are.
        EXPECT_GT(judged, kWidth * kHeight * 6 / 10);
        EXPECT_GT(sky, 200);
        EXPECT_GT(ground, 600);
    }
};

TEST_F(TorvaloMapTest, MapIsDrawnBentOntoThePlanet)
{
    qzcScene* scene = BuildMap();
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    ExpectTraced(pixels);

    // The reference picture, checked once by eye; a few pixels may differ
    // on edges between rasterisers.
    const std::string reference = std::string(FIXED_TEST_DATA) + "/torvalo_map.png";
    if (const char* out = std::getenv("ZANT_WRITE_PICTURES"))
        png_picture::Write(std::string(out) + "/torvalo_map.png", kWidth, kHeight, pixels);
    int width = 0, height = 0;
    std::vector<uint32_t> stored;
    ASSERT_TRUE(png_picture::Read(reference, &width, &height, &stored)) << reference;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    int differing = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        differing += !Near(stored[i], pixels[i], 8);
    EXPECT_LE(differing, kWidth * kHeight / 100);
}

// The same map built by the engine's Torvalo family: tiles of the map
// built from block templates when the scene's renderer data is made.
TEST_F(TorvaloMapTest, MapOfBuiltTilesIsDrawnBentOntoThePlanet)
{
    qzcScene* scene = BuildMap(true);
    Draw(scene);
    ExpectTraced(ReadBackBuffer());
}

// Under a Torvalo camera, a lines object's segments are bent onto the
// planet too: a segment along the map's y axis at height 1 shows where the
// traced sphere point lies, not where the flat one would.
TEST_F(TorvaloMapTest, LinesAreBentOntoThePlanet)
{
    qzcScene* scene = BuildMap();
    auto* lines = New<qzcLines>(38);
    lines->EnableVisibility(1);
    lines->Link(scene);
    // A segment far ahead: flat (0, 8000, 1) to (0, 8000, 1500), drawn in
    // white over the map.
    lines->AddLine(qzsPoint3f(0, 8000, 1), qzsPoint3f(0, 8000, 1500), qzsColor8(255, 255, 255));
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // Where the bent points project: x = 0 is the centre column; rows from
    // the traced points.
    const double c = std::cos(kPitch), s = std::sin(kPitch);
    auto row = [&](double height) {
        const Vec p = Curve(Vec{0, 0, -kRadius}, kRadius, Vec{0, 8000, height});
        const Vec v = p - Vec{0, 0, kEyeHeight};
        const double forward = v.y * c - v.z * s, up = v.y * s + v.z * c;
        return 24.0 - 24.0 * (up / forward) / 0.75;
    };
    const double top = row(1500), bottom = row(1);
    int white = 0;
    for (int y = int(std::ceil(top)) + 1; y < int(std::floor(bottom)); ++y)
        for (int x = 31; x <= 32; ++x)
            white += Near(pixels[size_t(y) * kWidth + size_t(x)], 0xFFFFFFFFu);
    EXPECT_GE(white, int(std::floor(bottom) - std::ceil(top)) - 1);
    // Above the bent top end (the flat one would reach higher) no white.
    for (int y = 0; y < int(std::floor(top)) - 1; ++y)
        for (int x = 30; x <= 33; ++x)
            EXPECT_FALSE(Near(pixels[size_t(y) * kWidth + size_t(x)], 0xFFFFFFFFu)) << x << "," << y;
}

} // namespace
