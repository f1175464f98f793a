// Background textures: the depth bitmap written under the picture, checked
// by pixels. A quad drawn after ApplyStencil at a known depth shows only
// where the background's distance lies behind it; where the background is
// nearer, the colour already there stays (depth is written, never colour).
// Both ways are checked (the private depth surface copied each frame, and
// the row buffers drawn each frame), with and without multisampling, with
// bitmaps of the viewport's size and smaller, and after a plane changes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_texture_background.h"
#include "tests/renderers/d3d9/dx_fixture.h"
#include "tests/renderers/d3d9/texture_pixels.h"

namespace {

constexpr uint32_t kBitmapClass = 17;
constexpr uint32_t kBackgroundClass = 54;
constexpr uint32_t kCameraClass = 9;
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr D3DCOLOR kCleared = 0xFF0000FF;
constexpr D3DCOLOR kQuad = 0xFFFF0000;

// The depth-buffer value of a distance, in double precision: 0 at the near
// plane, 1 at the far plane, z = f (1 - near / d) with f = far / (far - near)
// between.
double ReferenceDepth(double distance, double nearPlane, double farPlane)
{
    if (distance <= nearPlane)
        return 0.0;
    if (distance >= farPlane)
        return 1.0;
    return farPlane / (farPlane - nearPlane) * (1.0 - nearPlane / distance);
}

// The background's distance at a pixel of a bitmap: near (2) on a diagonal
// lattice, far (20) elsewhere, so a pixel off by one shows.
float Pattern(int32_t x, int32_t y) { return (x + 2 * y) % 5 == 0 ? 2.0f : 20.0f; }

struct Way {
    const char* name;
    bool stretch;
    bool multisample;
};

class BackgroundTest : public DxTest {
protected:
    void TearDown() override
    {
        if (background) {
            background->ReleaseGfxRT(0, nullptr);
            background->Release();
        }
        background = nullptr;
        camera = nullptr;
        DxTest::TearDown();
    }
    // A device of the way, and a background whose depth bitmap holds
    // distance(x, y) at w x h.
    template <class DISTANCE>
    bool Make(const Way& way, int32_t w, int32_t h, DISTANCE distance)
    {
        qzsGfxInfo settings = SmallSettings();
        if (way.multisample) {
            settings.flags |= qzGFX_ANTIALIAS;
            settings.multisample = 4;
        }
        device = MakeDevice(settings);
        if (!device)
            return false;
        if (!way.stretch)
            device->Caps().DevCaps2 &= ~DWORD(D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES);
        qzcBitmap* picture = SolidBitmap(4, 4, 0xFFFFFFFF);
        auto* depth = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
        depth->SetWidth(w);
        depth->SetHeight(h);
        depth->SetMipmapCount(1);
        depth->SetFormat(114);  // one float a pixel
        std::vector<float> distances;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                distances.push_back(distance(x, y));
        depth->SetBits(reinterpret_cast<const uint8_t*>(distances.data()), int32_t(distances.size() * 4));
        background = static_cast<qzcTextureBackground*>(qzCreate(kBackgroundClass));
        background->AddRef();
        background->SetBitmap(picture);
        background->SetZBuffer(depth);
        if (background->InitGfxRT(1, nullptr) != qzOK)
            return false;
        camera = static_cast<qzcCamera*>(qzCreate(kCameraClass));
        camera->SetClipNear(1.0f);
        camera->SetClipFar(100.0f);
        log.Clear();
        return true;
    }
    qzcDxTextureBackground* Twin() const { return static_cast<qzcDxTextureBackground*>(background->GetRender()); }

    // One frame: cleared, the background's depth written, then a quad of
    // the whole target at depth z; the picture read back.
    // With a viewport, the stencil and the quad are drawn inside it.
    std::vector<uint32_t> Frame(float z, const D3DVIEWPORT9* viewport = nullptr)
    {
        IDirect3DDevice9* d3d = device->GetDevice();
        d3d->SetRenderTarget(0, device->GetBackBufferSurface());
        d3d->SetDepthStencilSurface(device->GetMainDepthSurface());
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kCleared, 1.0f, 0);
        if (viewport)
            d3d->SetViewport(viewport);
        d3d->BeginScene();
        Twin()->ApplyStencil(background, camera);
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d->SetTexture(0, nullptr);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d3d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR color;
        };
        // A pixel beyond every edge: no pixel lies on an edge of the quad.
        const Vertex quad[4] = {{-1, -1, z, 1, kQuad},
                                {float(kWidth + 1), -1, z, 1, kQuad},
                                {-1, float(kHeight + 1), z, 1, kQuad},
                                {float(kWidth + 1), float(kHeight + 1), z, 1, kQuad}};
        d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        d3d->EndScene();
        return ReadColorSurface(d3d, device->GetBackBufferSurface());
    }

    // Pixels that differ from the quad where it lies in front of the
    // background's depth and from the cleared colour elsewhere.
    template <class DISTANCE>
    static int CountWrong(const std::vector<uint32_t>& pixels, float z, float farPlane, DISTANCE distance)
    {
        if (pixels.size() != size_t(kWidth) * kHeight)
            return -1;
        int wrong = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool shown = double(z) <= ReferenceDepth(distance(x, y), 1.0, farPlane);
                wrong += (pixels[size_t(y) * kWidth + x] | 0xFF000000u) != (shown ? kQuad : kCleared);
            }
        return wrong;
    }

    TestDxGfx* device = nullptr;
    qzcTextureBackground* background = nullptr;
    qztPtr<qzcCamera> camera;
};

const Way kWays[] = {
    {"stretching", true, false},
    {"row buffers", false, false},
    {"stretching, multisampled", true, true},
    {"row buffers, multisampled", false, true},
};

TEST(BackgroundDepth, IsTheDepthBufferValueOfTheDistance)
{
    const float table[][3] = {{0.5f, 1, 100}, {1, 1, 100}, {2, 1, 100}, {10, 1, 100}, {99, 1, 100},
                              {100, 1, 100},  {500, 1, 100}, {3, 2, 4},   {10, 1, 1000}};
    for (const auto& row : table)
        EXPECT_NEAR(qzcDxTextureBackground::DepthOf(row[0], row[1], row[2]), ReferenceDepth(row[0], row[1], row[2]),
                    1e-6)
            << row[0] << " " << row[1] << " " << row[2];
}

TEST_F(BackgroundTest, TheDepthBitmapHidesWhatLiesBehindItWithoutTouchingColour)
{
    // The quad lies at the depth of distance 10: behind the near lattice (2),
    // in front of the rest (20).
    const float z = float(ReferenceDepth(10.0, 1.0, 100.0));
    for (const Way& way : kWays)
        for (int32_t scale : {1, 2}) {
            SCOPED_TRACE(std::string(way.name) + (scale == 2 ? ", half-size bitmap" : ""));
            ASSERT_TRUE(Make(way, kWidth / scale, kHeight / scale, Pattern));
            if (way.multisample && device->GetPresentParameters().MultiSampleType == D3DMULTISAMPLE_NONE) {
                TearDown();
                SetUp();
                continue;
            }
            // A smaller bitmap is stretched over the viewport by nearest pixel.
            const auto distance = [scale](int32_t x, int32_t y) { return double(Pattern(x / scale, y / scale)); };
            EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, distance), 0);
            // The next frame writes the depth again (copied or drawn).
            EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, distance), 0);
            EXPECT_TRUE(log.lines.empty());
            TearDown();
            SetUp();
        }
}

TEST_F(BackgroundTest, TheDepthLandsWhereTheViewportIs)
{
    const float z = float(ReferenceDepth(10.0, 1.0, 100.0));
    const D3DVIEWPORT9 viewport = {16, 8, 32, 24, 0.0f, 1.0f};
    for (const Way& way : {kWays[0], kWays[1]}) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(Make(way, 32, 24, Pattern));
        const std::vector<uint32_t> pixels = Frame(z, &viewport);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        int wrong = 0;
        for (int32_t y = 8; y < 32; ++y)
            for (int32_t x = 16; x < 48; ++x) {
                const bool shown = double(z) <= ReferenceDepth(Pattern(x - 16, y - 8), 1.0, 100.0);
                wrong += (pixels[size_t(y) * kWidth + x] | 0xFF000000u) != (shown ? kQuad : kCleared);
            }
        EXPECT_EQ(wrong, 0);
        TearDown();
        SetUp();
    }
}

TEST_F(BackgroundTest, ChangingOnlyTheFarPlaneRedrawsTheDepth)
{
    // Distance 10 everywhere; the quad at 0.905 lies in front of it with
    // the far plane at 100 (0.90909) and behind it at 1000 (0.90090).
    const float z = 0.905f;
    const auto ten = [](int32_t, int32_t) { return 10.0f; };
    for (const Way& way : {kWays[0], kWays[1]}) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(Make(way, kWidth, kHeight, ten));
        EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, ten), 0);
        camera->SetClipFar(1000.0f);
        std::vector<uint32_t> hidden = Frame(z);
        EXPECT_EQ(CountWrong(hidden, z, 1000.0f, ten), 0);
        EXPECT_EQ(std::count(hidden.begin(), hidden.end(), kCleared), kWidth * kHeight);
        camera->SetClipFar(100.0f);
        EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, ten), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(BackgroundTest, OnlyTheStretchingWayKeepsADeviceResource)
{
    for (const Way& way : {kWays[0], kWays[1]}) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(Make(way, kWidth, kHeight, Pattern));
        const qztArray<qzcDxResource*>& list = device->GetResources();
        bool listed = false;
        for (int32_t i = 0; i < list.size(); ++i)
            listed |= list[i] == Twin();
        EXPECT_EQ(listed, way.stretch);
        EXPECT_NE(Twin()->GetTexture(), nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(BackgroundTest, AResetInTheMiddleOfARunWritesTheDepthAgain)
{
    const float z = float(ReferenceDepth(10.0, 1.0, 100.0));
    const auto distance = [](int32_t x, int32_t y) { return double(Pattern(x, y)); };
    for (const Way& way : {kWays[0], kWays[1]}) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(Make(way, kWidth, kHeight, Pattern));
        EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, distance), 0);
        gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICENOTRESET);
        // Done only when the private depth surface was released.
        ASSERT_EQ(device->CheckDatas(), qzNO_RENDERER);
        EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, distance), 0);
        EXPECT_EQ(CountWrong(Frame(z), z, 100.0f, distance), 0);
        TearDown();
        SetUp();
    }
}

// A depth bitmap that is missing, or holds fewer bytes than its size says
// (a damaged file), writes nothing and reads nothing past its pixels.
TEST_F(BackgroundTest, AMissingOrShortDepthBitmapWritesNothing)
{
    for (const Way& way : {kWays[0], kWays[1]})
        for (bool missing : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (missing ? ", missing" : ", short"));
            ASSERT_TRUE(Make(way, kWidth, kHeight, Pattern));
            if (missing) {
                background->SetZBuffer(nullptr);
            } else {
                auto* depth = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
                depth->SetWidth(kWidth);
                depth->SetHeight(kHeight);
                depth->SetMipmapCount(1);
                depth->SetFormat(114);
                const float few[4] = {2.0f, 2.0f, 2.0f, 2.0f};
                depth->SetBits(reinterpret_cast<const uint8_t*>(few), int32_t(sizeof(few)));
                background->SetZBuffer(depth);
            }
            const std::vector<uint32_t> pixels = Frame(0.5f);
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kQuad), kWidth * kHeight);
            EXPECT_TRUE(log.lines.empty());
            TearDown();
            SetUp();
        }
}

} // namespace
