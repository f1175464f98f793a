// A device reset in the middle of a run, over every texture kind at once:
// each kind is used before the device is lost, the reset runs (it succeeds
// only when every default-pool resource was released), and each kind is
// checked afterwards: managed textures keep their pictures, default-pool
// ones are made again, a caller-filled texture reports its contents lost
// once, and the statistics count what they counted before. (Video textures
// are checked the same way in the video tests.)
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/d3d9/dx_texture_animated.h"
#include "renderers/d3d9/dx_texture_background.h"
#include "renderers/d3d9/dx_texture_dynamic_user.h"
#include "renderers/d3d9/dx_texture_render.h"
#include "tests/renderers/d3d9/dx_fixture.h"
#include "tests/renderers/d3d9/texture_pixels.h"

namespace {

constexpr uint32_t kTextureClass = 18;
constexpr uint32_t kRenderClass = 46;
constexpr uint32_t kBackgroundClass = 54;
constexpr uint32_t kAnimatedClass = 68;
constexpr uint32_t kDynamicClass = 85;

// A fill function noting whether each fill was asked to refill the whole
// texture, and writing one colour over level 0.
struct Fills {
    std::vector<int> refills;
    uint32_t color = 0xFF00FF00;

    static void Fill(qzcTextureDynamic* texture)
    {
        auto& fills = *static_cast<Fills*>(texture->GetUserData());
        qzsTextureDynamic view{};
        if (!texture->Lock(&view))
            return;
        fills.refills.push_back(view.refill);
        FillView(view, texture->GetWidth(0), texture->GetHeight(0), fills.color);
    }
};

// One texture kind: made and used before the reset, checked after it.
struct Kind {
    std::string name;
    std::function<void()> before;
    std::function<void()> after;
};

class TextureResetTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        device = MakeDevice(SmallSettings());
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        for (qzcBaseTexture* texture : textures) {
            texture->ReleaseGfxRT(0, nullptr);
            texture->Release();
        }
        textures.clear();
        if (dynamic) {
            dynamic->ReleaseGfx(nullptr);
            dynamic->Release();
        }
        dynamic = nullptr;
        DxTest::TearDown();
    }
    template <class T>
    T* Keep(uint32_t engineClass)
    {
        auto* texture = static_cast<T*>(qzCreate(engineClass));
        texture->AddRef();
        textures.push_back(texture);
        return texture;
    }
    static IDirect3DTexture9* Bound(qzcBaseTexture* texture)
    {
        return static_cast<IDirect3DTexture9*>(static_cast<qzcDxTexture*>(texture->GetRender())->GetTexture());
    }
    static bool AllOf(const std::vector<uint32_t>& pixels, size_t count, uint32_t color)
    {
        return pixels.size() == count && size_t(std::count(pixels.begin(), pixels.end(), color)) == count;
    }

    TestDxGfx* device = nullptr;
    std::vector<qzcBaseTexture*> textures;
    qzcDxTextureDynamic* dynamic = nullptr;
};

TEST_F(TextureResetTest, AResetMidRunRestoresEveryTextureKind)
{
    IDirect3DDevice9* d3d = device->GetDevice();

    qzcTexture* texture = Keep<qzcTexture>(kTextureClass);
    IDirect3DTexture9* uploaded = nullptr;

    qzcTextureAnimated* animated = Keep<qzcTextureAnimated>(kAnimatedClass);
    qzcTextureBackground* background = Keep<qzcTextureBackground>(kBackgroundClass);
    IDirect3DTexture9* backgroundTexture = nullptr;

    qzcTextureRender* render = Keep<qzcTextureRender>(kRenderClass);
    IDirect3DSurface9* renderSurface = nullptr;

    qzcTextureDynamic* owner = Keep<qzcTextureDynamic>(kDynamicClass);
    qzcTextureDynamic* filled = Keep<qzcTextureDynamic>(kDynamicClass);
    Fills fills;

    const std::vector<Kind> kinds = {
        {"bitmap texture (managed: kept)",
         [&] {
             texture->SetBitmap(SolidBitmap(8, 8, 0xFF123456));
             ASSERT_EQ(texture->InitGfxRT(1, nullptr), qzOK);
             uploaded = Bound(texture);
         },
         [&] {
             EXPECT_EQ(Bound(texture), uploaded);
             EXPECT_TRUE(AllOf(ReadTextureLevel(uploaded), 64, 0xFF123456));
         }},
        {"animated texture (its frames kept)",
         [&] {
             auto* frame = Keep<qzcTexture>(kTextureClass);
             frame->SetName("frame");
             frame->SetBitmap(SolidBitmap(4, 4, 0xFF654321));
             animated->AddTexture(frame);
             ASSERT_EQ(animated->InitGfxRT(1, nullptr), qzOK);
             ASSERT_NE(Bound(animated), nullptr);
         },
         [&] { EXPECT_TRUE(AllOf(ReadTextureLevel(Bound(animated)), 16, 0xFF654321)); }},
        {"background texture (picture kept, its depth surface released)",
         [&] {
             background->SetBitmap(SolidBitmap(4, 4, 0xFFABCDEF));
             ASSERT_EQ(background->InitGfxRT(1, nullptr), qzOK);
             backgroundTexture = Bound(background);
             ASSERT_NE(backgroundTexture, nullptr);
         },
         [&] {
             EXPECT_EQ(Bound(background), backgroundTexture);
             EXPECT_TRUE(AllOf(ReadTextureLevel(backgroundTexture), 16, 0xFFABCDEF));
         }},
        {"render target (made again, cleared)",
         [&] {
             render->SetWidth(96);
             render->SetHeight(80);
             ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
             renderSurface = static_cast<qzcDxTextureRender*>(render->GetRender())->GetRenderSurface();
             ASSERT_EQ(d3d->ColorFill(renderSurface, nullptr, 0xFFFF0000), D3D_OK);
         },
         [&] {
             auto* twin = static_cast<qzcDxTextureRender*>(render->GetRender());
             ASSERT_NE(twin->GetRenderSurface(), nullptr);
             D3DSURFACE_DESC desc{};
             twin->GetRenderSurface()->GetDesc(&desc);
             EXPECT_EQ(desc.Width, 96u);
             EXPECT_EQ(desc.Height, 80u);
             EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_RENDERTARGET));
             EXPECT_TRUE(AllOf(ReadColorSurface(d3d, twin->GetRenderSurface()), 96 * 80, 0u));
             // The shared depth surface holds it again.
             EXPECT_GE(device->GetSharedDepthWidth(), 96);
             EXPECT_GE(device->GetSharedDepthHeight(), 80);
             // Drawn into again.
             ASSERT_EQ(d3d->ColorFill(twin->GetRenderSurface(), nullptr, 0xFF00FFFF), D3D_OK);
             EXPECT_TRUE(AllOf(ReadColorSurface(d3d, twin->GetRenderSurface()), 96 * 80, 0xFF00FFFF));
         }},
        {"dynamic texture (the video texture's base: made again)",
         [&] {
             owner->SetWidth(16);
             owner->SetHeight(8);
             dynamic = static_cast<qzcDxTextureDynamic*>(qzCreate(qzDX_TEXTURE_DYNAMIC_ID));
             dynamic->AddRef();
             ASSERT_EQ(dynamic->InitGfx(owner), qzOK);
             ASSERT_NE(dynamic->GetTexture(), nullptr);
         },
         [&] {
             auto* made = static_cast<IDirect3DTexture9*>(dynamic->GetTexture());
             ASSERT_NE(made, nullptr);
             D3DSURFACE_DESC desc{};
             made->GetLevelDesc(0, &desc);
             EXPECT_EQ(desc.Width, 16u);
             EXPECT_EQ(desc.Height, 8u);
             EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
             EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
             EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC));
         }},
        {"caller-filled texture (contents lost once)",
         [&] {
             filled->SetWidth(8);
             filled->SetHeight(8);
             filled->SetFormat(qzFMT_A8R8G8B8);
             filled->Init(&Fills::Fill, &fills);
             ASSERT_EQ(filled->InitGfxRT(1, nullptr), qzOK);
             device->NextFrame();
             Bound(filled);
             device->NextFrame();
             Bound(filled);
             EXPECT_EQ(fills.refills, (std::vector<int>{1, 0}));
         },
         [&] {
             fills.refills.clear();
             fills.color = 0xFFFF00FF;
             device->NextFrame();
             IDirect3DTexture9* made = Bound(filled);
             device->NextFrame();
             Bound(filled);
             device->NextFrame();
             Bound(filled);
             EXPECT_EQ(fills.refills, (std::vector<int>{1, 0, 0}));
             EXPECT_TRUE(AllOf(ReadTextureLevel(made), 64, 0xFFFF00FF));
         }},
    };

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.before();
    }
    const qzsGfxStat counted = *device->GetStat();
    const int32_t listed = device->GetResources().size();
    // Render target, dynamic and caller-filled textures, and the background
    // (its private depth surface) hold default-pool resources.
    EXPECT_EQ(listed, 4);
    log.Clear();

    gfx::SimulateDeviceState(d3d, D3DERR_DEVICELOST);
    EXPECT_EQ(device->CheckDatas(), qzDEVICE_LOST);
    gfx::SimulateDeviceState(d3d, D3DERR_DEVICENOTRESET);
    // The reset runs only when nothing of the default pool is held any more.
    ASSERT_EQ(device->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxGfx::CheckDatas -> Resetting gfx\n"), 1);
    for (const LogLine& line : log.lines)
        EXPECT_NE(line.kind, LogLine::Error) << line.text;

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.after();
    }
    EXPECT_EQ(device->GetStat()->textures, counted.textures);
    EXPECT_EQ(device->GetStat()->textureBytes, counted.textureBytes);
    EXPECT_EQ(device->GetResources().size(), listed);
    EXPECT_EQ(device->CheckDatas(), qzOK);
}

} // namespace
