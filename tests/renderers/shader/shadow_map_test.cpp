// The dynamic shadow maps drawn headless: one shadow-casting light, box
// occluders and a receiving square, the picture compared pixel by pixel
// with the one traced in the test (shadow_scene.h), edges left out; the
// device data the maps need (formats tried in order, the encodings, the
// refusals and their messages, size 0, a reset); lights that cast nothing.
// The statistics count the shadowed lights in word 11 (`unused` in the
// engine's record).
#include <cstring>

#include "renderers/shader/dxs_shadow_views.h"
#include "tests/renderers/shader/scene_fixture.h"
#include "tests/renderers/shader/shadow_scene.h"

namespace {

using namespace sector_scene;
using namespace shadow_scene;

constexpr double kDiffuse[3] = {0.9, 0.8, 0.7};
constexpr double kColour[3] = {1.0, 0.9, 0.6};
constexpr float kPi = 3.14159265358979f;

const Vec kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// An omni light at `at` with a box 2 along the axis (set off across it, so
// that a map mirrored or turned moves the shadow) and a receiver 8 along
// it, seen from 6 behind the light: the shadow rings the box's picture.
struct AxisScene {
    Light light;
    Receiver receiver;
    std::vector<Box> boxes;
    Camera camera;
};
AxisScene OmniOnAxis(Vec at, Vec axis)
{
    AxisScene scene;
    scene.light.position = at;
    scene.light.axis = {0, 0, 1};
    scene.receiver = Receiver{at + axis * 8.0, axis * -1.0, 6.0};
    const Axes across = AxesOf(axis);
    scene.boxes = {Box{at + axis * 2.0 + across.i * 0.5 + across.j * 0.3, 0.5}};
    scene.camera = Camera{at - axis * 6.0, axis, double(kPi) / 2.0};
    return scene;
}

// How the occluders are made: plain objects, skins of one bone per face
// (drawn into the maps by the skinning generation shader), or objects of a
// punch-through material whose texture is clear on its left half (drawn
// by the alpha-tested generation shaders).
enum class Occluders { Plain, Skinned, CutOut };

class ShadowMapTest : public SceneTwinTest {
protected:
    qzcMaterial* Matte()
    {
        qzcMaterial* material = NewMaterial(kADST1);
        material->SetAmbient(qzsColor32(0.0f, 0.0f, 0.0f));
        material->SetDiffuse(qzsColor32(float(kDiffuse[0]), float(kDiffuse[1]), float(kDiffuse[2]), 1.0f));
        material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
        material->SetSpecularLevel(0.0f);
        return material;
    }
    // The scene in a new sector; the engine light made of the light.
    qzcLight* Build(const AxisScene& scene, Occluders occluders = Occluders::Plain)
    {
        sector = NewSector();
        sector->SetAmbient(qzsColor32(0.0f, 0.0f, 0.0f));
        qzcMaterial* material = Matte();
        const Receiver& r = scene.receiver;
        receiver = NewObject(NewMesh({{float(r.half)}}), {material}, sector, Oriented(Point(r.normal), Point(r.centre)));
        receiver->SetFlags(qzFlags(0x1u | qzNODE_RECEIVE_SHADOWS));
        qzcMaterial* cutOut = occluders == Occluders::CutOut ? CutOutMaterial() : material;
        for (const Box& box : scene.boxes) {
            qzcMeshStream* side = NewMesh({{float(box.half)}});
            qzcMeshSkinStream* skinned = occluders == Occluders::Skinned ? SkinnedSquare(side) : nullptr;
            for (const Vec& n : kAxes) {
                const qzsMatrix3x4 place = Oriented(Point(n), Point(box.centre + n * box.half));
                qzcObject* face = skinned ? NewBoneSkin(sector, skinned, 1, {place}, {material})
                                          : NewObject(side, {cutOut}, sector, place);
                face->SetFlags(qzFlags((box.hidden ? 0x0u : 0x1u) | qzNODE_CAST_SHADOWS));
            }
        }
        const Light& l = scene.light;
        const qzsColor32 colour{float(kColour[0]), float(kColour[1]), float(kColour[2])};
        qzcLight* light = NewLight(l.spot ? kSpot : kOmni, sector, Point(l.position), Point(l.axis), colour);
        auto* omni = static_cast<qzcLightOmni*>(light);
        omni->SetClipNear(0.5f);
        omni->SetAttenuation(qzsRange(float(l.start), float(l.end)));
        omni->EnableAttenuation(l.attenuated ? 1 : 0);
        if (l.spot)
            static_cast<qzcLightSpot*>(light)->SetSpot(qzsRange(float(l.hotspot), float(l.falloff)));
        light->EnableCastShadows(1);
        Touch(light, scene.light);
        camera = PlaceCamera(scene.camera);
        return light;
    }
    // Punch-through at 0.5, its 2 x 2 texture clear on the left column.
    qzcMaterial* CutOutMaterial()
    {
        const uint32_t pixels[4] = {0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu};
        qzcBitmap* bitmap = SolidBitmap(2, 2, 0);
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), int32_t(sizeof(pixels)));
        auto* texture = New<qzcTexture>(18);
        texture->SetBitmap(bitmap);
        texture->SetName("left half clear");
        qzcMaterial* material = Matte();
        material->SetTexture(texture, 0);
        material->EnablePunchThrough(1);
        material->SetPunchThroughBias(0.5f);
        return material;
    }
    qzcCamera* PlaceCamera(const Camera& placed)
    {
        qzcCamera* made = NewCamera(0.0f, 0.0f, 0.0f);
        made->SetFov(float(placed.fov));
        made->SetNodeTM(Oriented(Point(placed.look * -1.0), Point(placed.eye)));
        return made;
    }
    // The square's mesh as a skinned mesh of one bone (bone 0 for every
    // vertex, bound where it stands).
    qzcMeshSkinStream* SkinnedSquare(qzcMeshStream* model)
    {
        auto* mesh = New<qzcMeshSkinStream>(51);
        mesh->AllocVertices(4);
        mesh->AllocIndices(6);
        mesh->AllocNormals(int32_t(model->GetNormals().size()));
        mesh->AllocDatas(int32_t(model->GetDatas().size()));
        mesh->AllocSubMeshes(1);
        for (int32_t v = 0; v < 4; ++v)
            mesh->GetVertices()[v] = model->GetVertices()[v];
        for (int32_t i = 0; i < 6; ++i)
            mesh->GetIndices()[i] = model->GetIndices()[i];
        std::memcpy(mesh->GetNormals().data(), model->GetNormals().data(), size_t(model->GetNormals().size()));
        std::memcpy(mesh->GetDatas().data(), model->GetDatas().data(), size_t(model->GetDatas().size()));
        mesh->GetSubMeshesInfo()[0] = model->GetSubMeshesInfo()[0];
        // Large enough to hold the square wherever its bone puts it.
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 100.0f});
        mesh->SetBonesPerVertex(1);
        mesh->AllocBones(16);
        std::memset(mesh->GetBones().data(), 0, 16);
        mesh->AllocLocalTMs(1);
        mesh->GetLocalTM(0) = qzsMatrix3x4(1.0f);
        return mesh;
    }
    // The light's flags and place taken again at the next synchronisation.
    static void Touch(qzcLight* light, const Light& l)
    {
        light->SetXformTM(Oriented(Point(l.axis), Point(l.position)));
        light->Update(1);
    }
    // Every pixel the trace classes compared with its colour: lit ones the
    // light's colour × diffuse × factor (tolerance 3 of 255), shadowed ones
    // black; `shadows` false expects every receiver pixel lit. Counts of
    // lit and shadowed pixels compared.
    std::array<int, 2> Compare(const AxisScene& scene, bool shadows = true)
    {
        const std::vector<uint32_t> pixels = ReadColorSurface(device, gfx->GetBackBufferSurface());
        std::array<int, 2> counts{0, 0};
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Sample s = Classify(scene.camera, scene.light, scene.receiver, scene.boxes, x, y, kWidth, kHeight);
                if (s.seen != Seen::Lit && s.seen != Seen::Shadowed)
                    continue;
                const bool lit = s.seen == Seen::Lit || !shadows;
                counts[lit ? 0 : 1] += 1;
                const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
                const int got[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    const int expected = lit ? Byte(kColour[c] * kDiffuse[c] * s.factor) : 0;
                    if (std::abs(got[c] - expected) > 3 && wrong++ < 8)
                        ADD_FAILURE() << (lit ? "lit" : "shadowed") << " pixel " << x << "," << y << " channel " << c
                                      << ": " << got[c] << " not " << expected;
                }
            }
        EXPECT_EQ(wrong, 0);
        return counts;
    }
    // The picture's pixel showing a world point through the camera.
    std::array<int, 4> PixelOf(const Camera& placed, Vec at)
    {
        const Axes f = AxesOf(placed.look * -1.0);
        const Vec d = at - placed.eye;
        const double depth = -Dot(d, f.k), t = std::tan(placed.fov / 2.0), aspect = double(kWidth) / kHeight;
        const double nx = Dot(d, f.i) / (depth * t), ny = Dot(d, f.j) / (depth * t / aspect);
        return BackPixel(int(std::lround((nx + 1.0) * kWidth / 2.0)), int(std::lround((1.0 - ny) * kHeight / 2.0)));
    }
    // Rebuilds the device data (as a reset does) with those refusals.
    void Rebuild(const gfx::ResourceRefusals& refusals)
    {
        gfx::RefuseResources(device, refusals);
        gfx->RequestDataReset();
        EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    }

    qzcSector* sector = nullptr;
    qzcObject* receiver = nullptr;
    qzcCamera* camera = nullptr;
};

TEST_F(ShadowMapTest, TheDeviceDataHoldsTheMapsInTheFirstFormatThatWorks)
{
    const struct {
        std::vector<D3DFORMAT> refused;
        D3DFORMAT format;
        int encoding;
        DWORD mask;
    } rows[] = {
        {{}, D3DFMT_G16R16, 1, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN},
        {{D3DFMT_G16R16}, D3DFMT_A2B10G10R10, 2,
         D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE},
        {{D3DFMT_G16R16, D3DFMT_A2B10G10R10}, D3DFMT_A2R10G10B10, 2,
         D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE},
        {{D3DFMT_G16R16, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10}, D3DFMT_R32F, 0, D3DCOLORWRITEENABLE_RED},
        {{D3DFMT_G16R16, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10, D3DFMT_R32F}, D3DFMT_R16F, 0,
         D3DCOLORWRITEENABLE_RED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        gfx::ResourceRefusals refusals;
        refusals.formats = row.refused;
        Rebuild(refusals);
        EXPECT_TRUE(gfx->PrepareShadowMaps());
        const qzcDxsShadowMaps& maps = gfx->GetShadowMapTextures();
        ASSERT_TRUE(maps.IsReady());
        EXPECT_EQ(gfx->HasShadowMaps(), 1);
        EXPECT_EQ(maps.GetFormat(), row.format);
        EXPECT_EQ(maps.GetEncoding(), row.encoding);
        EXPECT_EQ(qzcDxsShadowMaps::ColourWriteMask(maps.GetEncoding()), row.mask);
        EXPECT_EQ(maps.GetSize(), 512u);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(maps.GetSpot()->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, row.format);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_NE(desc.Usage & D3DUSAGE_RENDERTARGET, 0u);
        ASSERT_EQ(maps.GetCube()->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, row.format);
        ASSERT_EQ(maps.GetDepth()->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, gfx->GetDepthFormat());
        EXPECT_EQ(desc.Width, 512u);
    }
}

// With every format refused, or a map size of 0, there are no shadow maps:
// the lights light every receiver in the geometry pass, unshadowed.
TEST_F(ShadowMapTest, WithoutMapsEveryLightLightsItsReceiversPlainly)
{
    const AxisScene scene = OmniOnAxis({0, 0, 0}, {0, 0, -1});
    const struct {
        const char* name;
        bool refuseAll;
        const char* option;
    } rows[] = {
        {"all formats refused", true, nullptr},
        {"size 0", false, "shadowmapsize 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        gfx::ResourceRefusals refusals;
        if (row.refuseAll)
            refusals.formats = {D3DFMT_G16R16, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10, D3DFMT_R32F, D3DFMT_R16F};
        if (row.option) {
            char option[32];
            std::strcpy(option, row.option);
            char* options[1] = {option};
            gfx->SetOptions(1, options);
            gfx::RefuseResources(device, refusals);
            EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
        } else {
            Rebuild(refusals);
        }
        EXPECT_FALSE(gfx->PrepareShadowMaps());
        EXPECT_EQ(gfx->HasShadowMaps(), 0);
        EXPECT_FALSE(gfx->GetShadowMapTextures().IsReady());
        EXPECT_EQ(log.Has(LogLine::Error, "Error: qzcDxsGfx::InitDatas -> Can't create Cube Texture\n"), row.refuseAll);
        Build(scene);
        Frame(sector, camera);
        const std::array<int, 2> counts = Compare(scene, false);
        EXPECT_GT(counts[0], 200);
        EXPECT_EQ(gfx->GetStat()->unused, 0u);
    }
}

// One omni light, an occluder on each of the six axes around it and the
// receiver behind: every cube face is rendered and looked up the right
// way round.
TEST_F(ShadowMapTest, AnOmniLightShadowsTheReceiverBehindAnOccluderOnEachAxis)
{
    for (const Vec& axis : kAxes) {
        SCOPED_TRACE(testing::Message() << axis.x << "," << axis.y << "," << axis.z);
        const AxisScene scene = OmniOnAxis({3, -2, 5}, axis);
        Build(scene);
        Frame(sector, camera);
        const std::array<int, 2> counts = Compare(scene);
        EXPECT_GT(counts[0], 200);
        EXPECT_GT(counts[1], 60);
    }
}

// The same shadow cast by occluders the camera does not see (hidden
// objects keep casting), by skinned occluders, a cut-out one cast by a
// punch-through material, and the shadow seen through a second camera
// drawing the same frame: each camera renders the maps again.
TEST_F(ShadowMapTest, HiddenSkinnedAndSecondCameraShadowsFollowTheRules)
{
    const struct {
        const char* name;
        bool hidden;
        Occluders occluders;
        int shadowed;  // at least that many shadowed pixels compared
    } rows[] = {{"hidden", true, Occluders::Plain, 60},
                {"skinned", false, Occluders::Skinned, 60},
                {"hidden punch-through, cut out", true, Occluders::CutOut, 12}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AxisScene scene = OmniOnAxis({1, 1, 2}, {0, 0, -1});
        scene.boxes[0].hidden = row.hidden;
        scene.boxes[0].cutOut = row.occluders == Occluders::CutOut;
        Build(scene, row.occluders);
        Frame(sector, camera);
        const std::array<int, 2> counts = Compare(scene);
        EXPECT_GT(counts[0], 200);
        EXPECT_GT(counts[1], row.shadowed);
    }
    // Two cameras, one frame: the second sees the floor from aside.
    AxisScene scene = OmniOnAxis({1, 1, 2}, {0, 0, -1});
    Build(scene);
    Frame(sector, camera);
    EXPECT_GT(Compare(scene)[1], 60);
    AxisScene aside = scene;
    aside.camera = Camera{{4.0, -3.0, 6.0}, Unit(Vec{-0.2, 0.4, -1.0}), double(kPi) / 2.0};
    qzcCamera* second = PlaceCamera(aside.camera);
    second->Synchronize();
    Draw(sector, second);
    const std::array<int, 2> counts = Compare(aside);
    EXPECT_GT(counts[0], 200);
    EXPECT_GT(counts[1], 30);
}

// The same shadow through every map encoding.
TEST_F(ShadowMapTest, EveryEncodingGivesTheSameShadow)
{
    const std::vector<D3DFORMAT> refusals[] = {
        {},
        {D3DFMT_G16R16},
        {D3DFMT_G16R16, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10},
        {D3DFMT_G16R16, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10, D3DFMT_R32F},
    };
    for (const auto& refused : refusals) {
        SCOPED_TRACE(refused.size());
        gfx::ResourceRefusals r;
        r.formats = refused;
        Rebuild(r);
        const AxisScene scene = OmniOnAxis({0, 0, 4}, {0.0, 0.0, -1.0});
        Build(scene);
        Frame(sector, camera);
        const std::array<int, 2> counts = Compare(scene);
        EXPECT_GT(counts[1], 60);
    }
}

// A spot light shining along -y with an occluder in its cone.
TEST_F(ShadowMapTest, ASpotLightShadowsTheReceiverBehindAnOccluderInItsCone)
{
    AxisScene scene = OmniOnAxis({1, 2, 3}, {0, -1, 0});
    scene.light.spot = true;
    scene.light.axis = {0, 1, 0};  // the cone opens along -k
    scene.light.hotspot = 2.2;
    scene.light.falloff = 2.6;
    Build(scene);
    const uint32_t before = gfx->GetStat()->unused;
    Frame(sector, camera);
    const std::array<int, 2> counts = Compare(scene);
    EXPECT_GT(counts[0], 200);
    EXPECT_GT(counts[1], 60);
    EXPECT_EQ(gfx->GetStat()->unused, before + 1);
}

// An attenuated omni light reaching no farther than its range: within
// view its map is drawn (the shadow statistics count it); with its sphere
// out of the camera's view it is skipped; a receiver whose record weighs 0
// gets no light from it either way.
TEST_F(ShadowMapTest, AnAttenuatedOmniOutOfViewRendersNoMap)
{
    AxisScene scene = OmniOnAxis({0, 0, 0}, {0, 0, -1});
    scene.light.attenuated = true;
    scene.light.start = 2.0;
    scene.light.end = 30.0;
    qzcLight* light = Build(scene);
    const uint32_t before = gfx->GetStat()->unused;
    Frame(sector, camera);
    const uint32_t drawn = gfx->GetStat()->unused;
    EXPECT_EQ(drawn, before + 1);
    const std::array<int, 2> counts = Compare(scene);
    EXPECT_GT(counts[1], 60);

    // A light reaching 5 while the receiver stands 8 away: its map is
    // drawn (its sphere is in view) but the receiver's record weighs 0 and
    // gets no pass: black.
    scene.light.end = 5.0;
    static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(2.0f, 5.0f));
    Touch(light, scene.light);
    Frame(sector, camera);
    EXPECT_EQ(gfx->GetStat()->unused, drawn + 1);
    for (const Vec& at : {scene.receiver.centre + Vec{3, 2, 0}, scene.receiver.centre + Vec{-4, -1, 0}})
        EXPECT_PIXEL_NEAR(PixelOf(scene.camera, at), 0, 0, 0, 0);

    // Behind the camera, out of its view and out of the receiver's reach.
    scene.light.position = scene.camera.eye - scene.camera.look * 40.0;
    Touch(light, scene.light);
    Frame(sector, camera);
    EXPECT_EQ(gfx->GetStat()->unused, drawn + 1);
    EXPECT_PIXEL_NEAR(PixelOf(scene.camera, scene.receiver.centre + Vec{3, 2, 0}), 0, 0, 0, 0);
}

// A light whose far distance is not above its near one casts nothing, and
// a directional light with the cast-shadow flag casts nothing here.
TEST_F(ShadowMapTest, LightsThatCannotCastDrawNoMap)
{
    const struct {
        const char* name;
        uint32_t kind;
        double start, end;
    } rows[] = {{"far below near", kOmni, 0.1, 0.4}, {"directional", kDirectional, 0.0, 0.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AxisScene scene = OmniOnAxis({0, 0, 0}, {0, 0, -1});
        scene.light.attenuated = row.kind == kOmni;
        scene.light.start = row.start;
        scene.light.end = row.end;
        qzcLight* light = Build(scene);
        if (row.kind == kDirectional) {
            light->Unlink();
            light = NewLight(kDirectional, sector, qzsPoint3f(0, 0, 0), qzsPoint3f(0, 0, 1));
            light->EnableCastShadows(1);
            Touch(light, scene.light);
        }
        const uint32_t before = gfx->GetStat()->unused;
        Frame(sector, camera);
        EXPECT_EQ(gfx->GetStat()->unused, before);
    }
}

TEST(ShadowViewTest, CubeFacesLookAlongTheirAxesWithYAndZExchanged)
{
    // Face f looks along -k: +x, -x, +z, -z, +y, -y of the world (the
    // lookup's +X, -X, +Y, -Y, +Z, -Z with y and z exchanged); the frames
    // are right-handed, j up.
    const float looks[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face) {
        const qzsMatrix3x3 m = qzDxsCubeFaceRows(face);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(-m.m[2][c], looks[face][c]) << face;
        const Vec i{m.m[0][0], m.m[0][1], m.m[0][2]}, j{m.m[1][0], m.m[1][1], m.m[1][2]},
            k{m.m[2][0], m.m[2][1], m.m[2][2]};
        const Vec ixj = Cross(i, j);
        EXPECT_EQ(Dot(ixj, k), 1.0) << face;
    }
    // A point straight ahead of a face lands in the middle of its map; one
    // towards its i axis on its right, towards its j axis at its top.
    const qzsDxsShadowView view = qzDxsMakeShadowView(
        qzsMatrix3x4(qzDxsCubeFaceRows(0).i(), qzDxsCubeFaceRows(0).j(), qzDxsCubeFaceRows(0).k(), qzsPoint3f(1, 2, 3)),
        kPi / 2, 0.5f, 100.0f);
    auto clip = [&](float x, float y, float z) {
        const float p[4] = {x, y, z, 1.0f};
        std::array<float, 4> out{};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[size_t(c)] += p[r] * view.viewProjection.m[r][c];
        return std::array<float, 2>{out[0] / out[3], out[1] / out[3]};
    };
    const auto ahead = clip(6, 2, 3);
    EXPECT_NEAR(ahead[0], 0.0f, 1e-5f);
    EXPECT_NEAR(ahead[1], 0.0f, 1e-5f);
    EXPECT_NEAR(clip(6, 1, 3)[0], 0.2f, 1e-5f);  // face 0's i is -y
    EXPECT_NEAR(clip(6, 2, 4)[1], 0.2f, 1e-5f);  // its j is +z
}

} // namespace
