// The texture twins beyond the bitmap upload: render targets (made cleared,
// growing the shared depth surface, white while drawn into, deep copies,
// bitmap views and screenshots of them), caller-filled textures (one fill a
// frame, the locks of the fill function) and animated textures (the clock's
// frame), with their statistics and errors.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_texture_animated.h"
#include "renderers/d3d9/dx_texture_dynamic_user.h"
#include "renderers/d3d9/dx_texture_render.h"
#include "tests/renderers/d3d9/dx_fixture.h"
#include "tests/renderers/d3d9/texture_pixels.h"

namespace {

// Four quadrants of a w x h picture, as ColorFill writes them.
const D3DCOLOR kQuadrants[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
// The right half adds 1 to the index and the lower half adds 2. In a 32 x 16 picture (16, 7) gives
// 1, green, and (15, 8) gives 2, blue. The halves are cut at w / 2 and h / 2 as in FillQuadrants,
// so that writer and check agree on odd sizes too.
D3DCOLOR QuadrantOf(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return kQuadrants[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
}

// Fixture for the twin tests: it holds one small device, the statistics as they stood once that
// device was made, and a reference to every texture handed to Keep, so that a test which stops
// early at an ASSERT still gets its textures released.
class TwinTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        device = MakeDevice(SmallSettings());
        ASSERT_NE(device, nullptr);
        // A copy by value, so the device's later counting does not move the starting point that
        // Textures() and Bytes() subtract.
        base = *device->GetStat();
        // Messages logged while the device was made must go, as several tests end by expecting an
        // empty log.
        log.Clear();
    }
    void TearDown() override
    {
        // Graphics data goes first, while the texture still holds its twin, then the reference
        // taken in Keep, and both before the base fixture's teardown. Some tests have already
        // released a texture themselves, so a second ReleaseGfxRT has to be harmless.
        for (qzcBaseTexture* texture : textures) {
            texture->ReleaseGfxRT(0, nullptr);
            texture->Release();
        }
        textures.clear();
        DxTest::TearDown();
    }
    // Takes a reference that TearDown gives back and returns the same pointer, so a creation can
    // be wrapped in the call. The pointer must not be null, since AddRef is called through it.
    template <class T>
    T* Keep(T* texture)
    {
        texture->AddRef();
        textures.push_back(texture);
        return texture;
    }
    // Sets the size and format but opens nothing: there is no surface until the test calls
    // InitGfxRT. The tests of unopened render textures rely on this.
    qzcTextureRender* NewRender(int32_t width, int32_t height, _qzBitmapFormat format = qzFMT_A8R8G8B8)
    {
        auto* render = Keep(static_cast<qzcTextureRender*>(qzCreate(qzCLASS_TextureRender)));
        render->SetWidth(width);
        render->SetHeight(height);
        render->SetFormat(format);
        return render;
    }
    qzcTexture* NewTexture(int32_t side, D3DCOLOR color)
    {
        qzcBitmap* bitmap = SolidBitmap(side, side, color);
        auto* texture = Keep(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
        texture->SetBitmap(bitmap);
        return texture;
    }
    // The cast is unchecked: TWIN must be the twin class that belongs to the texture's engine
    // class. Several tests compare Class() with StaticClass() to confirm the pairing.
    template <class TWIN>
    static TWIN* Twin(qzcBaseTexture* texture)
    {
        return static_cast<TWIN*>(texture->GetRender());
    }
    IDirect3DBaseTexture9* White() const
    {
        return static_cast<qzcDxTexture*>(device->GetWhiteTexture()->GetRender())->GetTexture();
    }
    // Looks for the twin by address and never dereferences the list's entries.
    bool Listed(qzcDxResource* twin) const
    {
        const qztArray<qzcDxResource*>& list = device->GetResources();
        for (int32_t i = 0; i < list.size(); ++i)
            if (list[i] == twin)
                return true;
        return false;
    }
    // Bit 0 of q picks the right half and bit 1 the lower one. A RECT's right and bottom edges are
    // exclusive, so for 32 x 16 the quadrant q = 1 is {16, 0, 32, 8} and the four meet without
    // overlap. A failed ASSERT here leaves this helper, not the test that called it.
    void FillQuadrants(IDirect3DSurface9* surface, int32_t w, int32_t h)
    {
        for (int32_t q = 0; q < 4; ++q) {
            const RECT rect = {q % 2 ? w / 2 : 0, q / 2 ? h / 2 : 0, q % 2 ? w : w / 2, q / 2 ? h : h / 2};
            ASSERT_EQ(device->GetDevice()->ColorFill(surface, &rect, kQuadrants[q]), D3D_OK);
        }
    }
    // Expects rows packed without padding and compares all 32 bits, alpha included. A wrong pixel
    // count gives -1, so an empty or short read can't pass for a picture with 0 wrong pixels.
    static int CountWrong(const std::vector<uint32_t>& pixels, int32_t w, int32_t h)
    {
        if (pixels.size() != size_t(w) * size_t(h))
            return -1;
        int wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                wrong += pixels[size_t(y) * w + x] != QuadrantOf(x, y, w, h);
        return wrong;
    }

    // Textures and bytes counted since the device was made (the white
    // texture is counted before).
    uint32_t Textures() const { return device->GetStat()->textures - base.textures; }
    uint32_t Bytes() const { return device->GetStat()->textureBytes - base.textureBytes; }

    TestDxGfx* device = nullptr;
    qzsGfxStat base;
    std::vector<qzcBaseTexture*> textures;
};

TEST_F(TwinTest, ARenderTargetIsMadeClearedCountedAndGrowsTheSharedDepth)
{
    qzcTextureRender* render = NewRender(96, 80);
    auto* twin = Twin<qzcDxTextureRender>(render);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Class(), qzcDxTextureRender::StaticClass());
    ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
    auto* texture = static_cast<IDirect3DTexture9*>(twin->GetTexture());
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 96u);
    EXPECT_EQ(desc.Height, 80u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    ASSERT_NE(twin->GetRenderSurface(), nullptr);
    // Read before anything is drawn, so zeros in every pixel, alpha included, must come from the
    // clear made when the target was opened.
    const std::vector<uint32_t> cleared = ReadColorSurface(device->GetDevice(), twin->GetRenderSurface());
    ASSERT_EQ(cleared.size(), size_t(96 * 80));
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), 0u), 96 * 80);
    EXPECT_EQ(Textures(), 1u);
    // 96 x 80 pixels of four bytes, 30720 in all. The growth of the shared depth surface is not
    // part of this sum.
    EXPECT_EQ(Bytes(), 96u * 80u * 4u);
    // Larger than the back buffer: the shared depth surface grew to hold it.
    EXPECT_GE(device->GetSharedDepthWidth(), 96);
    EXPECT_GE(device->GetSharedDepthHeight(), 80);
    EXPECT_TRUE(Listed(twin));
    // Opening again makes nothing new.
    EXPECT_EQ(twin->InitGfx(render), qzOK);
    EXPECT_EQ(twin->GetTexture(), texture);
    // With a texture already held, the null argument does not matter and the answer is qzOK. The
    // next test gets qzFAIL for the same call on a twin that holds none.
    EXPECT_EQ(twin->InitGfx(nullptr), qzOK);

    // Releasing has to undo everything checked above: texture, surface, both counters and the
    // place in the device's resource list.
    render->ReleaseGfxRT(0, nullptr);
    EXPECT_EQ(twin->GetTexture(), nullptr);
    EXPECT_EQ(twin->GetRenderSurface(), nullptr);
    EXPECT_EQ(Textures(), 0u);
    EXPECT_EQ(Bytes(), 0u);
    EXPECT_FALSE(Listed(twin));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TwinTest, ARenderTargetThatCannotBeMadeIsReported)
{
    // DXT1 is a block-compressed format, which Direct3D 9 does not offer as a render target, so
    // creation fails however small the size.
    qzcTextureRender* render = NewRender(32, 32, qzFMT_DXT1);
    EXPECT_EQ(render->InitGfxRT(1, nullptr), qzFAIL);
    // The message ends with the format as a decimal number. D3DFMT_DXT1 is its four characters
    // packed with the lowest byte first, 0x31545844, which is 827611204.
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcDxTextureRender::InitGfx -> can't create texture (32x32-827611204)\n"));
    EXPECT_EQ(Twin<qzcDxTextureRender>(render)->GetTexture(), nullptr);
    EXPECT_EQ(Textures(), 0u);
    EXPECT_EQ(Twin<qzcDxTextureRender>(render)->InitGfx(nullptr), qzFAIL);
}

// Direct3D 9 gives no defined result when a texture is sampled while it is also the render target,
// so the twin hands out the white texture for that time.
TEST_F(TwinTest, ARenderTextureShowsWhiteWhileItIsTheTarget)
{
    qzcTextureRender* render = NewRender(16, 16);
    ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
    auto* twin = Twin<qzcDxTextureRender>(render);
    IDirect3DBaseTexture9* own = twin->GetTexture();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(White(), nullptr);
    IDirect3DDevice9* d3d = device->GetDevice();
    // The target is set straight on the Direct3D device, with no call to the twin, so GetTexture
    // has to notice the change at the moment of binding.
    ASSERT_EQ(d3d->SetRenderTarget(0, twin->GetRenderSurface()), D3D_OK);
    EXPECT_EQ(twin->GetTexture(), White());
    ASSERT_EQ(d3d->SetRenderTarget(0, device->GetBackBufferSurface()), D3D_OK);
    // The same pointer as before: the texture was hidden for a while, not made again.
    EXPECT_EQ(twin->GetTexture(), own);
}

TEST_F(TwinTest, ADeepCopyOfARenderTextureCarriesItsPicture)
{
    qzcTextureRender* render = NewRender(32, 16);
    ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
    auto* twin = Twin<qzcDxTextureRender>(render);
    FillQuadrants(twin->GetRenderSurface(), 32, 16);

    // No InitGfxRT is called on the copy. Its surface, its place in the resource list and its
    // share of the counters must all come from Copy itself.
    auto* copy = Keep(static_cast<qzcTextureRender*>(render->Copy()));
    ASSERT_NE(copy, nullptr);
    auto* copied = Twin<qzcDxTextureRender>(copy);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, twin);
    ASSERT_NE(copied->GetRenderSurface(), nullptr);
    EXPECT_NE(copied->GetRenderSurface(), twin->GetRenderSurface());
    EXPECT_EQ(CountWrong(ReadColorSurface(device->GetDevice(), copied->GetRenderSurface()), 32, 16), 0);
    EXPECT_TRUE(Listed(copied));
    EXPECT_EQ(Textures(), 2u);
    EXPECT_EQ(Bytes(), 2u * 32u * 16u * 4u);
    // The copy is a picture of its own.
    ASSERT_EQ(device->GetDevice()->ColorFill(twin->GetRenderSurface(), nullptr, 0xFF000000), D3D_OK);
    EXPECT_EQ(CountWrong(ReadColorSurface(device->GetDevice(), copied->GetRenderSurface()), 32, 16), 0);

    // The twin copied from nothing drawable: the argument check's error.
    qztPtr<qzcReference> bare(qzCreate(0x2000003));
    EXPECT_EQ(bare->CopyIt(nullptr, nullptr), qzFAIL);
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcReference::CopyIt -> invalid parameters\n"));
}

TEST_F(TwinTest, ABitmapViewingARenderTextureUploadsItsPicture)
{
    qzcTextureRender* render = NewRender(32, 16);
    ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
    FillQuadrants(Twin<qzcDxTextureRender>(render)->GetRenderSurface(), 32, 16);

    // One level first, then 0, which asks for the full chain. For 32 x 16 that is 32, 16, 8, 4, 2
    // and 1 pixels wide, six levels.
    for (int32_t mipmaps : {1, 0}) {
        SCOPED_TRACE(mipmaps);
        auto* texture = Keep(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
        ASSERT_EQ(qzCopyTextureRenderToTexture(render, texture), qzOK);
        // Set before InitGfxRT, which makes the texture with the level count it finds on the
        // bitmap.
        static_cast<qzcBaseBitmap*>(texture->GetBitmap())->SetMipmapCount(mipmaps);
        // Taken anew in each pass, because the texture of the pass before stays open until
        // TearDown and is still counted.
        const uint32_t bytesBefore = Bytes();
        ASSERT_EQ(texture->InitGfxRT(1, nullptr), qzOK);
        auto* made = static_cast<IDirect3DTexture9*>(Twin<qzcDxTexture>(texture)->GetTexture());
        ASSERT_NE(made, nullptr);
        D3DSURFACE_DESC desc{};
        made->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(CountWrong(ReadTextureLevel(made), 32, 16), 0);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(made->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        made->UnlockRect(0);
        // The expected size is 16 rows of the driver's own pitch, which the lock above was made to
        // learn. The same sum holds for the six-level texture, so the smaller levels are not
        // counted.
        EXPECT_EQ(Bytes() - bytesBefore, uint32_t(16 * locked.Pitch));
        if (mipmaps == 0) {
            // The chain is made from the picture: the last level is the mean
            // of the four quadrants.
            ASSERT_EQ(made->GetLevelCount(), 6u);
            const std::vector<uint32_t> last = ReadTextureLevel(made, 5);
            ASSERT_EQ(last.size(), 1u);
            // Red is full in the red and white quadrants and zero in the other two: (255 + 0 + 0 +
            // 255) / 4 = 127.5. Green and blue come out the same way. The tolerance of 2 leaves
            // room for rounding over the five halvings.
            EXPECT_NEAR(double((last[0] >> 16) & 0xFF), (255 + 255) / 4.0, 2.0);
            EXPECT_NEAR(double((last[0] >> 8) & 0xFF), (255 + 255) / 4.0, 2.0);
            EXPECT_NEAR(double(last[0] & 0xFF), (255 + 255) / 4.0, 2.0);
        } else {
            EXPECT_EQ(made->GetLevelCount(), 1u);
        }
    }
    // A view whose render texture has no picture yet: its error.
    qzcTextureRender* closed = NewRender(8, 8);
    auto* texture = Keep(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    // Linking to an unopened render texture succeeds; the missing picture shows up when the view
    // is opened.
    ASSERT_EQ(qzCopyTextureRenderToTexture(closed, texture), qzOK);
    EXPECT_EQ(texture->InitGfxRT(1, nullptr), qzNO_RENDERER);
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcDxTexture::InitBitmapRender -> can't get render target data\n"));
}

TEST_F(TwinTest, AScreenshotOfARenderTargetHoldsItsWholePicture)
{
    // The table varies size and format, while the shot must come back as A8R8G8B8 each time. The
    // quadrant colours have channels of 0 or 255 alone, which 5- and 6-bit channels hold exactly,
    // so R5G6B5 can be compared without a tolerance.
    const struct {
        _qzBitmapFormat format;
        int32_t width, height;
    } table[] = {{qzFMT_A8R8G8B8, 96, 80}, {qzFMT_X8R8G8B8, 20, 10}, {qzFMT_R5G6B5, 32, 32}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.format);
        qzcTextureRender* render = NewRender(row.width, row.height, row.format);
        ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
        FillQuadrants(Twin<qzcDxTextureRender>(render)->GetRenderSurface(), row.width, row.height);
        qztPtr<qzcBitmap> shot(device->ScreenShot(render));
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->GetWidth(), row.width);
        EXPECT_EQ(shot->GetHeight(), row.height);
        EXPECT_EQ(shot->GetFormat(), qzFMT_A8R8G8B8);
        const auto* bits = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
        ASSERT_NE(bits, nullptr);
        std::vector<uint32_t> pixels(bits, bits + size_t(row.width) * row.height);
        // Formats without alpha read back opaque.
        EXPECT_EQ(CountWrong(pixels, row.width, row.height), 0);
    }
    // A render texture not opened has no picture: nothing.
    EXPECT_EQ(device->ScreenShot(NewRender(8, 8)), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// Without stretching from textures the picture is read back as it is:
// four-byte pixels are copied, others refused with the error.
TEST_F(TwinTest, WithoutStretchingARenderTargetIsReadBackAsItIs)
{
    // Clears the bit in the device's own record of its capabilities, before the first screenshot,
    // so that ScreenShot must do without StretchRect from a texture.
    device->Caps().DevCaps2 &= ~DWORD(D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES);
    qzcTextureRender* render = NewRender(24, 16);
    ASSERT_EQ(render->InitGfxRT(1, nullptr), qzOK);
    FillQuadrants(Twin<qzcDxTextureRender>(render)->GetRenderSurface(), 24, 16);
    qztPtr<qzcBitmap> shot(device->ScreenShot(render));
    ASSERT_NE(shot, nullptr);
    const auto* bits = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(CountWrong(std::vector<uint32_t>(bits, bits + 24 * 16), 24, 16), 0);

    // Two bytes a pixel can't be copied as they are into a four-byte bitmap. The same format
    // succeeds in the test above, where stretching converts it.
    qzcTextureRender* narrow = NewRender(8, 8, qzFMT_R5G6B5);
    ASSERT_EQ(narrow->InitGfxRT(1, nullptr), qzOK);
    EXPECT_EQ(device->ScreenShot(narrow), nullptr);
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcDxGfx::ScreenShot -> can't get render target data\n"));
}

// The caller-filled texture's fill function, as a program writes one: it
// notes what each lock answered and writes its colour wherever it locked.
struct Filler {
    // Counted on entry, before the lock, so a refused lock still adds one here but nothing to
    // refills.
    int calls = 0;
    std::vector<int> refills;
    uint32_t color = 0xFF204080;
    bool lockArea = false;
    qzsRect area{0, 0, 0, 0};
    int32_t level = 0;
    qzsTextureDynamic* answer = nullptr;

    // The Filler travels as the texture's user data, given to Init by address, so it must outlive
    // every bind that may run the fill.
    static Filler& Of(qzcTextureDynamic* texture) { return *static_cast<Filler*>(texture->GetUserData()); }
    static void Fill(qzcTextureDynamic* texture)
    {
        Filler& filler = Of(texture);
        ++filler.calls;
        // The view carries the request in (area and level) and the answer out: Lock sets refill
        // and describes the locked memory that FillView then writes.
        qzsTextureDynamic view{};
        view.area = filler.lockArea ? &filler.area : nullptr;
        view.level = filler.level;
        filler.answer = texture->Lock(&view);
        if (!filler.answer)
            return;
        filler.refills.push_back(view.refill);
        // A locked rectangle gives its own size. Otherwise the level's width is used, halved once
        // a level: 16 wide at level 2 is 4, and never less than 1. When refill is set the full
        // width counts whatever level was asked for.
        const int32_t w = filler.lockArea ? int32_t(filler.area.x1 - filler.area.x0)
                                          : std::max(texture->GetWidth(0) >> (view.refill ? 0 : filler.level), 1);
        const int32_t h = filler.lockArea ? int32_t(filler.area.y1 - filler.area.y0)
                                          : std::max(texture->GetHeight(0) >> (view.refill ? 0 : filler.level), 1);
        FillView(view, w, h, filler.color);
    }
};

TEST_F(TwinTest, ACallerFilledTextureIsFilledOnceAFrameThroughItsLocks)
{
    Filler filler;
    auto* dynamic = Keep(static_cast<qzcTextureDynamic*>(qzCreate(qzCLASS_TextureDynamic)));
    dynamic->SetWidth(16);
    dynamic->SetHeight(8);
    dynamic->SetFormat(qzFMT_A8R8G8B8);
    dynamic->SetMipmapCount(1);
    ASSERT_EQ(dynamic->InitGfxRT(1, nullptr), qzOK);
    // The lifecycle below is checked in order: white before a fill function is set, no lock
    // outside a fill, then one fill on the first bind of each new frame.
    auto* twin = Twin<qzcDxTextureDynamicUser>(dynamic);
    EXPECT_EQ(twin->Class(), qzcDxTextureDynamicUser::StaticClass());
    EXPECT_TRUE(Listed(twin));
    EXPECT_EQ(Textures(), 1u);
    EXPECT_EQ(Bytes(), 16u * 8u * 4u);
    // Without a fill function: white.
    EXPECT_EQ(twin->GetTexture(), White());

    dynamic->Init(&Filler::Fill, &filler);
    // Outside a fill nothing is locked.
    qzsTextureDynamic outside{};
    EXPECT_EQ(dynamic->Lock(&outside), nullptr);

    device->NextFrame();
    // Binding is what runs the fill function; NextFrame by itself does not draw into the texture.
    auto* texture = static_cast<IDirect3DTexture9*>(twin->GetTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(static_cast<IDirect3DBaseTexture9*>(texture), White());
    EXPECT_EQ(filler.calls, 1);
    EXPECT_EQ(filler.refills, std::vector<int>{1});  // made anew: fill it whole
    EXPECT_EQ(twin->IsFilling(), 0);
    // Bound again in the same frame: no second fill.
    EXPECT_EQ(twin->GetTexture(), texture);
    EXPECT_EQ(filler.calls, 1);
    const std::vector<uint32_t> filled = ReadTextureLevel(texture);
    ASSERT_EQ(filled.size(), 16u * 8u);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), filler.color), 16 * 8);

    // The next frame fills again, a rectangle this time.
    filler.color = 0xFFFFFFFF;
    filler.lockArea = true;
    // The far edges are exclusive: x 4 to 7 and y 2 to 5, 16 pixels. The other 112 must still hold
    // the colour of the first fill, which shows that a partial fill keeps the earlier content.
    filler.area = qzsRect(4, 2, 8, 6);
    device->NextFrame();
    twin->GetTexture();
    EXPECT_EQ(filler.calls, 2);
    EXPECT_EQ(filler.refills, (std::vector<int>{1, 0}));
    const std::vector<uint32_t> rect = ReadTextureLevel(texture);
    ASSERT_EQ(rect.size(), 16u * 8u);
    int wrong = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            wrong += rect[size_t(y) * 16 + x] != (x >= 4 && x < 8 && y >= 2 && y < 6 ? 0xFFFFFFFFu : 0xFF204080u);
    EXPECT_EQ(wrong, 0);
    // A rectangle outside the level locks nothing.
    filler.area = qzsRect(20, 0, 30, 4);
    device->NextFrame();
    twin->GetTexture();
    EXPECT_EQ(filler.calls, 3);
    EXPECT_EQ(filler.answer, nullptr);

    dynamic->ReleaseGfxRT(0, nullptr);
    EXPECT_FALSE(Listed(twin));
    EXPECT_EQ(Textures(), 0u);
    EXPECT_EQ(Bytes(), 0u);
    // The two refused locks above are ordinary answers and must not log anything.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TwinTest, ACallerFilledTextureThatCannotBeMadeIsReported)
{
    auto* dynamic = Keep(static_cast<qzcTextureDynamic*>(qzCreate(qzCLASS_TextureDynamic)));
    dynamic->SetWidth(0);
    dynamic->SetHeight(16);
    dynamic->SetFormat(qzFMT_A8R8G8B8);
    EXPECT_EQ(dynamic->InitGfxRT(1, nullptr), qzFAIL);
    // The numbers are width, height and format: 0 x 16, and 21 is the value of D3DFMT_A8R8G8B8.
    EXPECT_TRUE(
        Logged(LogLine::Error, "Error: qzcDxTextureDynamicUser::InitResource -> can't create texture (0x16-21)\n"));
    EXPECT_EQ(Textures(), 0u);
}

TEST_F(TwinTest, AnAnimatedTextureBindsTheFrameOfItsClock)
{
    const D3DCOLOR colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    auto* animated = Keep(static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated)));
    auto* twin = Twin<qzcDxTextureAnimated>(animated);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Class(), qzcDxTextureAnimated::StaticClass());
    // No frames: nothing to bind.
    ASSERT_EQ(animated->InitGfxRT(1, nullptr), qzOK);
    EXPECT_EQ(twin->GetTexture(), nullptr);

    for (int i = 0; i < 3; ++i) {
        qzcTexture* frame = NewTexture(4, colors[i]);
        frame->SetName(("frame" + std::to_string(i)).c_str());
        animated->AddTexture(frame);
    }
    qztPtr<qzcClock> clock(static_cast<qzcClock*>(qzCreate(qzCLASS_Clock)));
    clock->SetFps(30.0f);
    // Wide enough to hold every frame number in the table below, the negative ones included.
    clock->SetRange(-100.0f, 100.0f);
    animated->SetClock(clock);
    // Opened a second time, now that there are frames: the twin must take up the three added since
    // the first opening.
    ASSERT_EQ(animated->InitGfxRT(1, nullptr), qzOK);
    ASSERT_EQ(twin->GetFrameCount(), 3);

    // The frame is rounded down, then wrapped into 0 to 2. So 7.9 becomes 7 and shows 1, and -3.5
    // becomes -4 and shows 2. Cutting towards zero would turn -0.5 into frame 0 instead of 2,
    // which is why fractions below zero are in the table.
    const struct {
        float frame;
        int shown;
    } table[] = {{0.0f, 0}, {1.0f, 1}, {2.99f, 2}, {3.0f, 0}, {7.9f, 1}, {-1.0f, 2}, {-0.5f, 2}, {-3.0f, 0}, {-3.5f, 2}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.frame);
        clock->SetCurrentFrame(row.frame);
        // The wrapping is checked by itself here and again below through the clock, by the colour
        // of the texture bound.
        EXPECT_EQ(twin->FrameAt(row.frame), row.shown);
        auto* bound = static_cast<IDirect3DTexture9*>(twin->GetTexture());
        ASSERT_NE(bound, nullptr);
        const std::vector<uint32_t> pixels = ReadTextureLevel(bound);
        ASSERT_FALSE(pixels.empty());
        // One pixel is enough, since each frame is a single colour.
        EXPECT_EQ(pixels[0], colors[row.shown]);
    }
    animated->ReleaseGfxRT(0, nullptr);
    // The twin lets go of its frames on release, although the fixture still holds the frame
    // textures themselves.
    EXPECT_EQ(twin->GetFrameCount(), 0);
    EXPECT_EQ(twin->GetTexture(), nullptr);
    EXPECT_EQ(twin->InitGfx(nullptr), qzFAIL);
}

} // namespace
