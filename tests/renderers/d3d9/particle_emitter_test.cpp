// The particle emitter twin shared by both renderers, registered here under
// a test class as each renderer registers it under its own: the copy of the
// living particles, alpha from the remaining life, the camera-facing
// rotated squares (corners worked out in the test in double precision),
// the blend modes written into the material, an inactive emitter, one
// behind the camera, more particles than the buffer holds, the buffer's
// failure and reset, and the pixels of additive and alpha blending.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_particle_emitter.h"
#include "platform/gfx/gfx.h"
#include "tests/renderers/d3d9/dx_fixture.h"
#include "tests/renderers/d3d9/texture_pixels.h"

class TestParticleEmitter final : public qzcDxParticleEmitter {
    QZ_CLASS(TestParticleEmitter)
};
QZ_DEFINE_CLASS(TestParticleEmitter, TestParticleEmitter, 0xFF000710u, {qzDX_RESOURCE_ID})

namespace {

constexpr uint32_t kEmitterClass = 82;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kPi = 3.14159265358979323846;

struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// A left-handed perspective projection (depth 0..1), written out here.
D3DMATRIX Perspective(double fov, double aspect, double zn, double zf)
{
    const double f = 1.0 / std::tan(fov / 2.0);
    D3DMATRIX m{};
    m.m[0][0] = float(f / aspect);
    m.m[1][1] = float(f);
    m.m[2][2] = float(zf / (zf - zn));
    m.m[2][3] = 1.0f;
    m.m[3][2] = float(-zn * zf / (zf - zn));
    return m;
}

class ParticleEmitterTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(TestParticleEmitter::StaticClass()), qzOK);
        gfx = MakeDevice(SmallSettings());
        ASSERT_NE(gfx, nullptr);
        d3d = gfx->GetDevice();
    }
    void TearDown() override
    {
        for (qzcReference* object : held)
            object->Release();
        held.clear();
        qzUnregisterUserClass(TestParticleEmitter::StaticClass());
        DxTest::TearDown();
    }

    // A held engine emitter with a twin of the test class, life 1000 ms,
    // emitting only when asked; opened (twin and buffer made) unless told.
    qzcParticleEmitter* NewEmitter(bool open = true)
    {
        qzcRenderable::StaticClass()->overrideLink = TestParticleEmitter::StaticClass();
        auto* emitter = static_cast<qzcParticleEmitter*>(qzCreate(kEmitterClass));
        qzcRenderable::StaticClass()->overrideLink = nullptr;
        EXPECT_NE(emitter, nullptr);
        emitter->AddRef();
        held.push_back(emitter);
        emitter->SetParticleLifeTime(1000.0f, 0.0f);
        emitter->SetEmitRate(1e9f);
        if (open) {
            EXPECT_EQ(emitter->InitGfxRT(0, nullptr), qzOK);
        }
        return emitter;
    }
    static qzcDxParticleEmitter* Twin(qzcParticleEmitter* emitter)
    {
        qzcRenderable* twin = emitter->GetRender();
        EXPECT_NE(twin, nullptr);
        EXPECT_EQ(twin->Class(), TestParticleEmitter::StaticClass());
        return static_cast<qzcDxParticleEmitter*>(twin);
    }
    // Pool entry i made living with these values (the pool's first n
    // entries are what EmitParticles(n) takes from a fresh emitter).
    static void Place(qzcParticleEmitter* emitter, int i, qzsPoint3f position, float size, float life,
                      uint16_t angle = 0, uint32_t color = 0xFFFFFFFFu)
    {
        qzsParticleVertex& p = emitter->GetParticleArray()[i];
        p.position = position;
        p.size = size;
        p.life = life;
        p.angle = angle;
        std::memcpy(&p.color, &color, 4);
    }
    // The states the sector sets before its emitters draw.
    void SectorStates(const D3DMATRIX& view, const D3DMATRIX& projection)
    {
        d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d3d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        const D3DMATRIX identity = Identity();
        d3d->SetTransform(D3DTS_WORLD, &identity);
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        d3d->SetFVF(qzcDxParticleEmitter::kFVF);
    }
    // One frame: cleared to the colour, the emitter drawn as the sector
    // draws it; the picture.
    std::vector<uint32_t> Draw(qzcDxParticleEmitter* twin, uint32_t clear, const D3DMATRIX& view,
                               const D3DMATRIX& projection)
    {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
        d3d->BeginScene();
        SectorStates(view, projection);
        twin->DrawParticles(view);
        d3d->EndScene();
        return ReadColorSurface(d3d, gfx->GetBackBufferSurface());
    }
    // The vertices the last draw wrote.
    static std::vector<Vertex> Written(qzcDxParticleEmitter* twin)
    {
        std::vector<Vertex> vertices(size_t(twin->GetWritten()) * 6);
        void* data = nullptr;
        if (vertices.empty() || FAILED(twin->GetVertexBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY)))
            return vertices;
        std::memcpy(vertices.data(), data, vertices.size() * sizeof(Vertex));
        twin->GetVertexBuffer()->Unlock();
        return vertices;
    }
    // The colour of a pixel (the back buffer keeps no alpha).
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
    }

    TestDxGfx* gfx = nullptr;
    IDirect3DDevice9* d3d = nullptr;
    std::vector<qzcReference*> held;
};

TEST_F(ParticleEmitterTest, OpeningMakesTheBufferAndJoinsTheResourceList)
{
    qzcParticleEmitter* emitter = NewEmitter();
    qzcDxParticleEmitter* twin = Twin(emitter);
    ASSERT_NE(twin->GetVertexBuffer(), nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(twin->GetVertexBuffer()->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 4096u * 6u * 24u);
    EXPECT_EQ(desc.Size, 0x90000u);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    EXPECT_EQ(desc.FVF, 0x142u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    int listed = 0;
    for (qzcDxResource* resource : gfx->GetResources())
        listed += resource == twin;
    EXPECT_EQ(listed, 1);
    // Opening again keeps the one buffer and the one entry.
    IDirect3DVertexBuffer9* buffer = twin->GetVertexBuffer();
    EXPECT_EQ(twin->InitGfx(emitter), qzOK);
    EXPECT_EQ(twin->GetVertexBuffer(), buffer);
    listed = 0;
    for (qzcDxResource* resource : gfx->GetResources())
        listed += resource == twin;
    EXPECT_EQ(listed, 1);
    // Closing gives the buffer up and leaves the list.
    twin->ReleaseGfx(emitter);
    EXPECT_EQ(twin->GetVertexBuffer(), nullptr);
    for (qzcDxResource* resource : gfx->GetResources())
        EXPECT_NE(resource, twin);
}

TEST_F(ParticleEmitterTest, AlphaFollowsTheRemainingLife)
{
    qzcParticleEmitter* emitter = NewEmitter();
    const struct {
        float life;
        int alpha;  // -1: not drawn
    } rows[] = {
        {1000.0f, 255}, {500.0f, 127}, {250.0f, 63}, {1.0f, 0}, {0.0f, -1}, {1500.0f, 255},
    };
    const int n = int(sizeof(rows) / sizeof(rows[0]));
    emitter->EmitParticles(n, qzsColor8(0x12, 0x34, 0x56));
    ASSERT_EQ(emitter->GetParticleCount(), n);
    for (int i = 0; i < n; ++i)
        Place(emitter, i, qzsPoint3f(float(i), 0.0f, 0.5f), 0.1f, rows[i].life, 0, 0x80123456u);
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();
    EXPECT_EQ(twin->GetLife(), 1000.0f);
    ASSERT_EQ(twin->GetParticles().size(), size_t(n - 1));
    const D3DMATRIX identity = Identity();
    Draw(twin, 0, identity, identity);
    ASSERT_EQ(twin->GetWritten(), n - 1);
    const std::vector<Vertex> vertices = Written(twin);
    int written = 0;
    for (const auto& row : rows) {
        if (row.alpha < 0)
            continue;
        // alpha = 255 x remaining / full life, cut toward zero, at most 255.
        const uint32_t expected = uint32_t(row.alpha) << 24 | 0x123456u;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(vertices[size_t(written) * 6 + size_t(k)].color, expected) << row.life;
        ++written;
    }
}

TEST_F(ParticleEmitterTest, SquaresFaceTheCameraAndTurnByTheirRotation)
{
    qzcParticleEmitter* emitter = NewEmitter();
    const uint16_t angles[] = {0, 16384, 5000};
    emitter->EmitParticles(3, qzsColor8(255, 255, 255));
    const qzsPoint3f centre(1.0f, 2.0f, 3.0f);
    for (int i = 0; i < 3; ++i)
        Place(emitter, i, centre, 4.0f, 1000.0f, angles[i]);
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();

    // A view turned 30 degrees about y and scaled by 2 (the axes are
    // normalised): right = column 0, up = column 1.
    const double t = kPi / 6.0;
    D3DMATRIX view = Identity();
    view.m[0][0] = float(2.0 * std::cos(t));
    view.m[2][0] = float(2.0 * std::sin(t));
    view.m[1][1] = 2.0f;
    view.m[0][2] = float(-2.0 * std::sin(t));
    view.m[2][2] = float(2.0 * std::cos(t));
    view.m[3][2] = 10.0f;
    const double right[3] = {std::cos(t), 0.0, std::sin(t)};
    const double up[3] = {0.0, 1.0, 0.0};
    Draw(twin, 0, view, Perspective(kPi / 3.0, 4.0 / 3.0, 0.1, 100.0));
    ASSERT_EQ(twin->GetWritten(), 3);
    const std::vector<Vertex> vertices = Written(twin);
    // Corners: centre -A+B, +A+B, +A-B, +A-B, -A-B, -A+B with u, v.
    const int signs[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {1, -1}, {-1, -1}, {-1, 1}};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    const double c[3] = {1.0, 2.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        const double a = angles[i] * kPi / 32767.0;
        const double s = 2.0;  // half the size
        for (int k = 0; k < 6; ++k) {
            const Vertex& v = vertices[size_t(i) * 6 + size_t(k)];
            const float* got[3] = {&v.x, &v.y, &v.z};
            for (int d = 0; d < 3; ++d) {
                const double A = s * (std::cos(a) * right[d] + std::sin(a) * up[d]);
                const double B = s * (std::cos(a) * up[d] - std::sin(a) * right[d]);
                EXPECT_NEAR(*got[d], c[d] + signs[k][0] * A + signs[k][1] * B, 1e-5) << i << " " << k << " " << d;
            }
            EXPECT_EQ(v.u, uv[k][0]);
            EXPECT_EQ(v.v, uv[k][1]);
        }
    }
    // Rotation 0: the top edge (corner 0 to 1) runs along the camera's
    // right axis. 16384 is a little more than a quarter turn (pi/2 is
    // 16383.5): that edge now points up and slightly to the left.
    auto edge = [&](int i, const double* axis) {
        const Vertex& a = vertices[size_t(i) * 6];
        const Vertex& b = vertices[size_t(i) * 6 + 1];
        return (b.x - a.x) * axis[0] + (b.y - a.y) * axis[1] + (b.z - a.z) * axis[2];
    };
    EXPECT_NEAR(edge(0, right), 4.0, 1e-5);
    EXPECT_NEAR(edge(0, up), 0.0, 1e-5);
    EXPECT_NEAR(edge(1, up), 4.0, 1e-5);
    EXPECT_LT(edge(1, right), 0.0);
    EXPECT_NEAR(edge(1, right), 4.0 * std::cos(16384.0 * kPi / 32767.0), 1e-5);
}

TEST_F(ParticleEmitterTest, BlendModesWriteTheMaterialFactors)
{
    qzcParticleEmitter* emitter = NewEmitter();
    emitter->EmitParticles(1, qzsColor8(255, 255, 255));
    Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 0.5f), 0.1f, 1000.0f);
    qzcDxParticleEmitter* twin = Twin(emitter);
    ASSERT_GT(emitter->GetMaterials().size(), 0);
    qzcMaterial* material = emitter->GetMaterials()[0];
    const struct {
        uint32_t mode;
        D3DBLEND source;
        D3DBLEND destination;
    } rows[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {1, D3DBLEND_ONE, D3DBLEND_ONE},
        {2, D3DBLEND_SRCALPHA, D3DBLEND_ONE},         {3, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR},
        {4, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
        // 5 and up keep what the material had: mode 4's factors.
        {5, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},     {200, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    };
    const D3DMATRIX identity = Identity();
    for (const auto& row : rows) {
        gfx->NextFrame();
        emitter->SetBlendMode(row.mode);
        emitter->Synchronize();
        EXPECT_EQ(twin->GetBlendMode(), row.mode);
        EXPECT_EQ(uint32_t(material->GetSourceBlendMode()), uint32_t(row.source)) << row.mode;
        EXPECT_EQ(uint32_t(material->GetTargetBlendMode()), uint32_t(row.destination)) << row.mode;
        if (row.mode < 5) {
            EXPECT_EQ(material->GetFrame(), gfx->GetFrame()) << row.mode;  // the material is marked changed
        }
        Draw(twin, 0, identity, identity);
        DWORD source = 0, destination = 0;
        d3d->GetRenderState(D3DRS_SRCBLEND, &source);
        d3d->GetRenderState(D3DRS_DESTBLEND, &destination);
        EXPECT_EQ(source, DWORD(row.source)) << row.mode;
        EXPECT_EQ(destination, DWORD(row.destination)) << row.mode;
    }
    // Factors a script gave the material itself stay under mode 5.
    material->SetSourceBlendMode(qzBLEND_DESTCOLOR);
    material->SetTargetBlendMode(qzBLEND_ZERO);
    emitter->SetBlendMode(5);
    emitter->Synchronize();
    EXPECT_EQ(twin->GetSourceBlend(), D3DBLEND_DESTCOLOR);
    EXPECT_EQ(twin->GetDestinationBlend(), D3DBLEND_ZERO);
}

TEST_F(ParticleEmitterTest, StageZeroShowsTheMaterialTextureOrWhite)
{
    qzcParticleEmitter* emitter = NewEmitter();
    emitter->EmitParticles(1, qzsColor8(255, 255, 255));
    Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 0.5f), 0.5f, 1000.0f);
    qzcDxParticleEmitter* twin = Twin(emitter);
    const D3DMATRIX identity = Identity();
    emitter->Synchronize();
    Draw(twin, 0, identity, identity);
    IDirect3DBaseTexture9* bound = nullptr;
    d3d->GetTexture(0, &bound);
    auto* white = static_cast<qzcDxTexture*>(gfx->GetWhiteTexture()->GetRender());
    EXPECT_EQ(bound, white->GetTexture());
    if (bound)
        bound->Release();

    // A grey texture modulates the particle's colour.
    qzcBitmap* bitmap = SolidBitmap(2, 2, 0xFF808080u);
    auto* texture = static_cast<qzcTexture*>(qzCreate(18));
    texture->SetBitmap(bitmap);
    texture->AddRef();
    held.push_back(texture);
    ASSERT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
    emitter->GetMaterials()[0]->SetTexture(texture, 0);
    emitter->Synchronize();
    const std::vector<uint32_t> pixels = Draw(twin, 0xFF000000u, identity, identity);
    d3d->GetTexture(0, &bound);
    auto* twinOfTexture = static_cast<qzcDxTexture*>(texture->GetRender());
    EXPECT_EQ(bound, twinOfTexture->GetTexture());
    if (bound)
        bound->Release();
    // Mode 0, full life, opaque texture: white x 0x80 replaces black.
    const uint32_t centre = At(pixels, kWidth / 2, kHeight / 2);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((centre >> shift) & 0xFF), 0x80, 2) << std::hex << centre;
}

TEST_F(ParticleEmitterTest, AdditiveAndAlphaBlendingPixels)
{
    const uint32_t background = 0xFF204060u;
    const uint32_t particle = 0x00402010u;  // alpha replaced by the life
    const struct {
        uint32_t mode;
        float life;
    } rows[] = {{1, 500.0f}, {1, 1000.0f}, {0, 500.0f}, {2, 500.0f}};
    for (const auto& row : rows) {
        qzcParticleEmitter* emitter = NewEmitter();
        emitter->SetBlendMode(row.mode);
        emitter->EmitParticles(1, qzsColor8(255, 255, 255));
        Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 0.5f), 0.5f, row.life, 0, particle);
        qzcDxParticleEmitter* twin = Twin(emitter);
        emitter->Synchronize();
        const D3DMATRIX identity = Identity();
        const std::vector<uint32_t> pixels = Draw(twin, background, identity, identity);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        const double alpha = std::floor(row.life / 1000.0 * 255.0) / 255.0;
        for (int shift : {0, 8, 16}) {
            const double src = (particle >> shift) & 0xFF;
            const double dst = (background >> shift) & 0xFF;
            double expected = 0.0;
            if (row.mode == 1)
                expected = std::min(255.0, src + dst);  // ONE, ONE: the alpha plays no part
            else if (row.mode == 0)
                expected = src * alpha + dst * (1.0 - alpha);
            else
                expected = std::min(255.0, src * alpha + dst);
            // The square covers x, y in -0.25..0.25: columns 24-39, rows 18-29.
            EXPECT_NEAR(double((At(pixels, 32, 24) >> shift) & 0xFF), expected, 1.5) << row.mode << " " << shift;
            EXPECT_NEAR(double((At(pixels, 25, 19) >> shift) & 0xFF), expected, 1.5) << row.mode << " " << shift;
            EXPECT_EQ((At(pixels, 21, 24) >> shift) & 0xFF, (background >> shift) & 0xFF);
            EXPECT_EQ((At(pixels, 32, 15) >> shift) & 0xFF, (background >> shift) & 0xFF);
        }
    }
}

TEST_F(ParticleEmitterTest, AnInactiveEmitterKeepsItsParticlesAndDrawsNothing)
{
    qzcParticleEmitter* emitter = NewEmitter();
    emitter->EmitParticles(2, qzsColor8(255, 255, 255));
    Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 0.5f), 0.5f, 1000.0f, 0, 0xFFFFFFFFu);
    Place(emitter, 1, qzsPoint3f(0.5f, 0.5f, 0.5f), 0.2f, 1000.0f, 0, 0xFFFFFFFFu);
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();
    const D3DMATRIX identity = Identity();
    std::vector<uint32_t> pixels = Draw(twin, 0xFF000000u, identity, identity);
    EXPECT_EQ(At(pixels, 32, 24), 0xFFFFFFu);
    EXPECT_EQ(twin->GetWritten(), 2);

    emitter->SetActive(false);
    emitter->EmitParticles(1, qzsColor8(255, 255, 255));
    emitter->Synchronize();
    EXPECT_FALSE(twin->IsActive());
    EXPECT_EQ(twin->GetParticles().size(), 2u);  // the last active frame's
    const uint32_t calls = gfx->GetStat()->drawCalls;
    pixels = Draw(twin, 0xFF000000u, identity, identity);
    EXPECT_EQ(gfx->GetStat()->drawCalls, calls);
    for (uint32_t pixel : pixels)
        ASSERT_EQ(pixel & 0xFFFFFFu, 0u);

    // Active again: the particles of now.
    emitter->SetActive(true);
    emitter->Synchronize();
    EXPECT_EQ(twin->GetParticles().size(), 3u);
    Draw(twin, 0xFF000000u, identity, identity);
    EXPECT_EQ(twin->GetWritten(), 3);
    EXPECT_EQ(gfx->GetStat()->drawCalls, calls + 1);
}

TEST_F(ParticleEmitterTest, AnEmitterBehindTheCameraIsStillDrawn)
{
    qzcParticleEmitter* emitter = NewEmitter();
    // The emitter's node (and sphere) 20 units behind a camera at the
    // origin looking along +z; one particle it sent ahead of the camera.
    emitter->SetPosition(qzsPoint3f(0.0f, 0.0f, -20.0f));
    emitter->Update(1);
    ASSERT_EQ(emitter->GetBoundingSphere().center.z, -20.0f);
    emitter->EmitParticles(2, qzsColor8(255, 255, 255));
    Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 5.0f), 1.0f, 1000.0f, 0, 0xFFFFFFFFu);
    Place(emitter, 1, qzsPoint3f(0.0f, 0.0f, -5.0f), 100.0f, 1000.0f, 0, 0xFFFF0000u);  // behind: clipped
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();

    // The camera's volume (engine cameras look along -k of their matrix).
    qzsMatrix3x4 camera(1.0f);
    camera.i() = qzsPoint3f(1.0f, 0.0f, 0.0f);
    camera.j() = qzsPoint3f(0.0f, -1.0f, 0.0f);
    camera.k() = qzsPoint3f(0.0f, 0.0f, -1.0f);
    qzsFrustum frustum;
    frustum.create(float(kPi / 3.0), 4.0f / 3.0f, 0.1f, 100.0f, camera);
    twin->Cull(&frustum);
    EXPECT_FALSE(twin->IsInView());

    const std::vector<uint32_t> pixels =
        Draw(twin, 0xFF000000u, Identity(), Perspective(kPi / 3.0, 4.0 / 3.0, 0.1, 100.0));
    EXPECT_EQ(twin->GetWritten(), 2);
    EXPECT_EQ(At(pixels, 32, 24), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 1, 1), 0u);
}

TEST_F(ParticleEmitterTest, CullingNeedsTheVisibleBit)
{
    qzcParticleEmitter* emitter = NewEmitter();
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();
    ASSERT_TRUE(twin->GetFlags() & qzcDxParticleEmitter::kVisible);
    twin->Cull(nullptr);
    EXPECT_TRUE(twin->IsInView());
    // The copy of the next frame starts out of view.
    emitter->Synchronize();
    EXPECT_FALSE(twin->IsInView());
    emitter->SetFlags(qzFlags(emitter->GetFlags().word() & ~qzcDxParticleEmitter::kVisible));
    emitter->Synchronize();
    twin->Cull(nullptr);
    EXPECT_FALSE(twin->IsInView());
    twin->SetInView(true);
    EXPECT_FALSE(twin->IsInView());
}

TEST_F(ParticleEmitterTest, NoMoreThanTheBufferHoldsIsWritten)
{
    qzcParticleEmitter* emitter = NewEmitter();
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();  // active, with a material
    // More living particles than the buffer holds: the first 4096 in
    // order are drawn, the rest (here the one at the centre) are not.
    const int n = 5000;
    std::vector<qzsParticleVertex> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        qzsParticleVertex& p = records[size_t(i)];
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.position = i < 4096 ? qzsPoint3f(-0.8f, -0.6f, 0.5f) : qzsPoint3f(0.0f, 0.0f, 0.5f);
        p.size = 0.2f;
        p.life = 1000.0f;
        const uint32_t white = 0xFFFFFFFFu;
        std::memcpy(&p.color, &white, 4);
    }
    twin->TakeParticles(records.data(), n, n);
    ASSERT_EQ(twin->GetParticles().size(), size_t(n));
    const D3DMATRIX identity = Identity();
    const uint32_t polygons = gfx->GetStat()->polygons;
    const std::vector<uint32_t> pixels = Draw(twin, 0xFF000000u, identity, identity);
    EXPECT_EQ(twin->GetWritten(), 4096);
    EXPECT_EQ(gfx->GetStat()->polygons, polygons + 8192u);
    EXPECT_EQ(At(pixels, 32, 24), 0u);
    EXPECT_EQ(At(pixels, 6, 38), 0xFFFFFFu);  // x -0.8, y -0.6
    // A count above what the records hold takes what lives there.
    twin->TakeParticles(records.data(), 10, n);
    EXPECT_EQ(twin->GetParticles().size(), 10u);
}

TEST_F(ParticleEmitterTest, WithoutABufferNothingIsDrawnUntilOneIsMade)
{
    // The device object exists but has no device yet: the buffer cannot be
    // made.
    gfx->Release();
    auto* bare = static_cast<TestDxGfx*>(qzCreate(qzcGfx::StaticClass()->id));
    ASSERT_NE(bare, nullptr);
    qzcParticleEmitter* emitter = NewEmitter(false);
    qzcDxParticleEmitter* twin = Twin(emitter);
    EXPECT_EQ(twin->InitGfx(emitter), qzFAIL);
    EXPECT_TRUE(Logged(LogLine::Warning, "Warning: qzcTestParticleEmitter::Setup -> can't create vertex buffer\n"));
    EXPECT_EQ(twin->GetVertexBuffer(), nullptr);
    emitter->EmitParticles(1, qzsColor8(255, 255, 255));
    emitter->Synchronize();
    D3DMATRIX identity = Identity();
    twin->DrawParticles(identity);  // no device, no buffer: nothing, no lock
    EXPECT_EQ(twin->GetWritten(), 0);

    ASSERT_EQ(bare->Init(SmallSettings()), qzOK);
    gfx = bare;
    d3d = bare->GetDevice();
    EXPECT_EQ(twin->InitResource(), qzOK);
    ASSERT_NE(twin->GetVertexBuffer(), nullptr);
    Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 0.5f), 0.5f, 1000.0f, 0, 0xFFFFFFFFu);
    emitter->Synchronize();
    const std::vector<uint32_t> pixels = Draw(twin, 0xFF000000u, identity, identity);
    EXPECT_EQ(twin->GetWritten(), 1);
    EXPECT_EQ(At(pixels, 32, 24), 0xFFFFFFu);
}

TEST_F(ParticleEmitterTest, ADeviceResetReleasesAndRemakesTheBuffer)
{
    qzcParticleEmitter* emitter = NewEmitter();
    emitter->EmitParticles(1, qzsColor8(255, 255, 255));
    Place(emitter, 0, qzsPoint3f(0.0f, 0.0f, 0.5f), 0.5f, 1000.0f, 0, 0xFFFFFFFFu);
    qzcDxParticleEmitter* twin = Twin(emitter);
    emitter->Synchronize();
    const D3DMATRIX identity = Identity();
    Draw(twin, 0, identity, identity);
    EXPECT_EQ(twin->GetWritten(), 1);
    log.Clear();

    gfx::SimulateDeviceState(d3d, D3DERR_DEVICELOST);
    EXPECT_EQ(gfx->CheckDatas(), qzDEVICE_LOST);
    gfx::SimulateDeviceState(d3d, D3DERR_DEVICENOTRESET);
    // The reset is refused while a default-pool buffer is held: the twin
    // gave its buffer up around it and made it again.
    ASSERT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxGfx::CheckDatas -> Resetting gfx\n"), 1);
    for (const LogLine& line : log.lines)
        EXPECT_NE(line.kind, LogLine::Error) << line.text;
    ASSERT_NE(twin->GetVertexBuffer(), nullptr);
    EXPECT_EQ(twin->GetWritten(), 0);
    EXPECT_EQ(gfx->CheckDatas(), qzOK);

    const std::vector<uint32_t> pixels = Draw(twin, 0, identity, identity);
    EXPECT_EQ(twin->GetWritten(), 1);
    EXPECT_EQ(At(pixels, 32, 24), 0xFFFFFFu);
    // Released by hand, the buffer is made again by the next InitResource.
    twin->ReleaseResource();
    EXPECT_EQ(twin->GetVertexBuffer(), nullptr);
    EXPECT_EQ(twin->InitResource(), qzOK);
    EXPECT_NE(twin->GetVertexBuffer(), nullptr);
}

} // namespace
