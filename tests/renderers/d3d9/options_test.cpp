// Run-time options and screenshots of the device object: each option key
// (in any case, several in one string) changes its setting and raises its
// request only when the value changes; the next device check applies them,
// an antialias count resolving to what the driver offers; a screenshot of a
// scene of clears holds the pixels computed here, window-sized, and never
// more than the back buffer holds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/renderers/d3d9/dx_fixture.h"

namespace {

class OptionsTest : public DxTest {
protected:
    TestDxGfx* Device()
    {
        TestDxGfx* device = MakeDevice(SmallSettings());
        log.Clear();
        return device;
    }
    static void Apply(TestDxGfx* device, std::vector<std::string> texts)
    {
        std::vector<char*> options;
        for (std::string& text : texts)
            options.push_back(&text[0]);
        device->SetOptions(int(options.size()), options.data());
    }
};

TEST_F(OptionsTest, EachKeyChangesItsSettingAndRaisesItsRequest)
{
    TestDxGfx* device = Device();
    ASSERT_NE(device, nullptr);
    const qzsGfxInfo start = device->GetSettings();
    struct Row {
        const char* text;
        int shadow, multisample, anisotropy;
        uint32_t flagsSet, flagsCleared;
        bool dataReset, fullReset;
    };
    const Row table[] = {
        {"ShadowMapSize 1024", 1024, start.multisample, start.anisotropy, 0, 0, true, false},
        {"anisotropic 4", start.shadowMapSize, start.multisample, 4, qzGFX_ANISOTROPIC, 0, true, false},
        {"ANTIALIAS 4", start.shadowMapSize, 4, start.anisotropy, qzGFX_ANTIALIAS, 0, false, true},
        {"windowed 0", start.shadowMapSize, start.multisample, start.anisotropy, qzGFX_FULLSCREEN, 0, false, true},
        {"windowed 1", start.shadowMapSize, start.multisample, start.anisotropy, 0, 0, false, false},  // already
        {"windowed 2", start.shadowMapSize, start.multisample, start.anisotropy, 0, 0, false, false},
        {"anisotropic 16", start.shadowMapSize, start.multisample, 16, 0, 0, false, false},  // the same value
        {"antialias x", start.shadowMapSize, start.multisample, start.anisotropy, 0, 0, false, false},  // logged
        {"shadowmapsize 256 anisotropic 2", 256, start.multisample, 2, qzGFX_ANISOTROPIC, 0, true, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.text);
        device->CheckDatas();  // applies the previous row's requests
        ASSERT_EQ(device->IsDataResetRequested() | device->IsFullResetRequested(), 0);
        device->Settings() = start;
        device->Settings().anisotropy = 16;
        device->Settings().flags &= ~(qzGFX_ANISOTROPIC | qzGFX_ANTIALIAS | qzGFX_FULLSCREEN);
        const uint32_t flags = device->GetSettings().flags;
        log.Clear();
        Apply(device, {row.text});
        if (std::string(row.text) == "antialias x")
            EXPECT_EQ(log.lines.size(), 1u);  // refused: see below
        else
            EXPECT_TRUE(log.lines.empty());  // nothing is reported
        EXPECT_EQ(device->GetSettings().shadowMapSize, row.shadow);
        EXPECT_EQ(device->GetSettings().multisample, row.multisample);
        EXPECT_EQ(device->GetSettings().anisotropy, row.anisotropy == start.anisotropy ? 16 : row.anisotropy);
        EXPECT_EQ(device->GetSettings().flags, flags | row.flagsSet);
        EXPECT_EQ(device->IsDataResetRequested() != 0, row.dataReset);
        EXPECT_EQ(device->IsFullResetRequested() != 0, row.fullReset);
        device->Settings().flags &= ~qzGFX_FULLSCREEN;  // no full screen here
        device->Settings().multisample = start.multisample;
    }
}

// Entries no key understands (a number alone, as a list [512 0 0] gives
// them; a key without its number; an empty text; a misspelt key) change
// nothing and are each logged with their text.
TEST_F(OptionsTest, EachEntryNotUnderstoodIsLoggedAndChangesNothing)
{
    TestDxGfx* device = Device();
    ASSERT_NE(device, nullptr);
    const qzsGfxInfo start = device->GetSettings();
    const std::vector<std::string> refused = {"512", "0", "antialias x", "", "anisotropy 4"};
    std::vector<std::string> texts = refused;
    texts.push_back("shadowmapsize 512");
    Apply(device, texts);
    ASSERT_EQ(log.lines.size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_NE(log.lines[i].text.find("qzcDxGfx::SetOptions -> option \"" + refused[i] + "\" not understood: ignored"),
                  std::string::npos)
            << log.lines[i].text;
    EXPECT_EQ(device->GetSettings().shadowMapSize, 512);
    EXPECT_EQ(device->GetSettings().multisample, start.multisample);
    EXPECT_EQ(device->GetSettings().anisotropy, start.anisotropy);
}

TEST_F(OptionsTest, AntialiasResolvesToWhatTheDriverOffersAtTheNextCheck)
{
    TestDxGfx* device = Device();
    ASSERT_NE(device, nullptr);
    for (int asked : {4, 2, 3, 64}) {
        SCOPED_TRACE(asked);
        // The highest count up to the one asked (at most 16) that the driver
        // takes for the back buffer and the depth format, else off.
        int expected = 0;
        for (int count = std::min(asked, 16); count >= 2 && !expected; --count) {
            const auto samples = D3DMULTISAMPLE_TYPE(count);
            if (SUCCEEDED(device->GetDirect3D()->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                                            samples, nullptr)) &&
                SUCCEEDED(device->GetDirect3D()->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL,
                                                                            device->GetDepthFormat(), TRUE, samples,
                                                                            nullptr)))
                expected = count;
        }
        Apply(device, {"antialias " + std::to_string(asked)});
        EXPECT_EQ(device->CheckDatas(), 3);  // reset
        EXPECT_EQ(int(device->GetPresentParameters().MultiSampleType), expected);
        EXPECT_EQ(device->GetSettings().isAntialiased() != 0, expected != 0);
        D3DSURFACE_DESC desc{};
        device->GetBackBufferSurface()->GetDesc(&desc);
        EXPECT_EQ(int(desc.MultiSampleType), expected);
        EXPECT_EQ(device->IsFullResetRequested(), 0);
    }
}

// Two clears: the whole back buffer, then a rectangle.
void DrawScene(IDirect3DDevice9* device)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    const D3DRECT rect = {8, 4, 24, 20};
    device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFC08040, 1.0f, 0);
}

uint32_t Expected(int32_t x, int32_t y) { return x >= 8 && x < 24 && y >= 4 && y < 20 ? 0xFFC08040u : 0xFF102030u; }

TEST_F(OptionsTest, AScreenshotHoldsTheWindowSizedPartOfTheBackBuffer)
{
    TestDxGfx* device = Device();
    ASSERT_NE(device, nullptr);
    DrawScene(device->GetDevice());
    const struct {
        float width, height;
        int32_t shotWidth, shotHeight;
    } table[] = {
        {64, 48, 64, 48},   // the whole back buffer
        {20, 10, 20, 10},   // a smaller window: its top-left part
        {300, 200, 64, 48}, // a larger window: never more than the back buffer
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.width);
        device->SetScreenViewport(qzsRect(0, 0, row.width, row.height));
        qztPtr<qzcBitmap> shot(device->ScreenShot(nullptr));
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->GetWidth(), row.shotWidth);
        ASSERT_EQ(shot->GetHeight(), row.shotHeight);
        EXPECT_EQ(shot->GetFormat(), qzFMT_A8R8G8B8);
        const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
        ASSERT_NE(pixels, nullptr);
        int wrong = 0;
        for (int32_t y = 0; y < row.shotHeight; ++y)
            for (int32_t x = 0; x < row.shotWidth; ++x)
                wrong += (pixels[y * row.shotWidth + x] | 0xFF000000u) != Expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
    // A texture that is no render target: nothing.
    EXPECT_EQ(device->ScreenShot(reinterpret_cast<qzcTextureRender*>(device->GetWhiteTexture())), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(OptionsTest, AMultisampledBackBufferIsResolvedForTheScreenshot)
{
    TestDxGfx* device = Device();
    ASSERT_NE(device, nullptr);
    Apply(device, {"antialias 4"});
    ASSERT_EQ(device->CheckDatas(), 3);
    if (device->GetPresentParameters().MultiSampleType == D3DMULTISAMPLE_NONE)
        GTEST_SKIP() << "no multisampling here";
    DrawScene(device->GetDevice());
    device->SetScreenViewport(qzsRect(0, 0, 64, 48));
    qztPtr<qzcBitmap> shot(device->ScreenShot(nullptr));
    ASSERT_NE(shot, nullptr);
    const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
    int wrong = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            wrong += (pixels[y * 64 + x] | 0xFF000000u) != Expected(x, y);
    EXPECT_EQ(wrong, 0);
}

} // namespace
