// The device object's creation: the caps report with the context's values,
// present parameters, depth format and multisampling, the device data
// (surfaces, the quad index buffer, sampler and render states), the white
// texture, the window check and the choice of a render thread.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_texture.h"
#include "tests/renderers/d3d9/dx_fixture.h"

namespace {

// Creates devices through the fixture's MakeDevice under varied settings and compares what they
// report, hold and log with expected values. Many of these come from Adapter, which puts the same
// questions to Direct3D directly, so the tests follow the machine they run on instead of assuming
// its abilities. Other tests set the statics of TestDxGfx, such as processors and adapters, to
// imitate machines; these must be set before MakeDevice, because the choices are made while the
// device is created. Tests that make several devices release one before asking for the next.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts the text at 255 characters plus the terminator, so an expected line longer
    // than that would come back shortened and fail to match the log.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

// What an adapter of its own says, asked apart from the layer.
class Adapter {
public:
    // When Direct3DCreate9 gives null, caps keeps its zeroes and the other queries would go
    // through a null pointer. Tests therefore assert Valid() before they use anything else here.
    Adapter() : m_direct3d(Direct3DCreate9(D3D_SDK_VERSION))
    {
        if (m_direct3d)
            m_direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    }
    ~Adapter()
    {
        if (m_direct3d)
            m_direct3d->Release();
    }
    bool Valid() const { return m_direct3d != nullptr; }
    // The first depth format of D24S8, D24X8, D32, D16 usable with the
    // back buffer.
    D3DFORMAT DepthFormat() const
    {
        // The order is the preference. A format has to pass both checks: usable as a depth surface
        // under an X8R8G8B8 display, and able to be paired with an A8R8G8B8 target. If D24S8 fails
        // either one and D24X8 passes both, the answer is D24X8.
        for (D3DFORMAT format : {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16})
            if (SUCCEEDED(m_direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                                        D3DRTYPE_SURFACE, format)) &&
                SUCCEEDED(m_direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                                             format)))
                return format;
        return D3DFMT_UNKNOWN;
    }
    // Asks for windowed mode (the TRUE). The count can be cast straight to the enum because the
    // Direct3D multisample types from 2 to 16 have their sample count as their value.
    bool Samples(int count, D3DFORMAT format) const
    {
        return SUCCEEDED(m_direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, TRUE,
                                                                D3DMULTISAMPLE_TYPE(count), nullptr));
    }
    D3DCAPS9 caps{};

private:
    IDirect3D9* m_direct3d;
};

// Takes the result of a mask, which is the flag's own bit and not 1, so it tests for nonzero
// instead of comparing with TRUE.
const char* TrueFalse(DWORD bits) { return bits ? "true" : "false"; }

DWORD RenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state)
{
    // A marker none of the expected states equals: if the query fails and writes nothing, the
    // comparison in the test fails instead of passing by luck on a zero.
    DWORD value = 0xDEADBEEF;
    device->GetRenderState(state, &value);
    return value;
}

DWORD SamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE state)
{
    DWORD value = 0xDEADBEEF;
    device->GetSamplerState(sampler, state, &value);
    return value;
}

DWORD StageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE state)
{
    DWORD value = 0xDEADBEEF;
    device->GetTextureStageState(stage, state, &value);
    return value;
}

using DeviceTest = DxTest;

// Builds the expected report from a separately created adapter, then compares it line by line with
// the start of the log. Kind, text and order all have to agree; later lines are left alone.
TEST_F(DeviceTest, TheCapsReportGivesTheContextsValues)
{
    Adapter adapter;
    ASSERT_TRUE(adapter.Valid());
    const D3DCAPS9& caps = adapter.caps;
    ASSERT_NE(MakeDevice(SmallSettings()), nullptr);
    const std::vector<std::string> expected = {
        Format("D3DCaps: D3DDEVCAPS_HWTRANSFORMANDLIGHT = %s\n", TrueFalse(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)),
        Format("D3DCaps: D3DCAPS2_CANAUTOGENMIPMAP = %s\n", TrueFalse(caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP)),
        Format("D3DCaps: D3DDEVCAPS2_STREAMOFFSET = %s\n", TrueFalse(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET)),
        Format("D3DCaps: D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES = %s\n",
               TrueFalse(caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES)),
        Format("D3DCaps: D3DPTEXTURECAPS_POW2 = %s\n", TrueFalse(caps.TextureCaps & D3DPTEXTURECAPS_POW2)),
        Format("D3DCaps: D3DPTEXTURECAPS_NONPOW2CONDITIONAL = %s\n",
               TrueFalse(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)),
        Format("D3DCaps: D3DPTEXTURECAPS_SQUAREONLY = %s\n", TrueFalse(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)),
        (caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY)
            ? Format("D3DCaps: D3DPRASTERCAPS_ANISOTROPY = true (%d)\n", int(caps.MaxAnisotropy))
            : std::string("D3DCaps: D3DPRASTERCAPS_ANISOTROPY = false\n"),
    };
    // The report comes first, in this order, as messages (after the
    // graphics device's own reports, which the layer sends to the log).
    std::vector<LogLine> lines;
    // rfind with position 0 can match at the very start of the text and nowhere else, so this
    // drops lines that begin with "gfx::" and keeps those that merely contain it.
    for (const LogLine& line : log.lines)
        if (line.text.rfind("gfx::", 0) != 0)
            lines.push_back(line);
    // Has to be an assertion that stops the test, since the loop below indexes lines up to the
    // size of expected.
    ASSERT_GE(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].kind, LogLine::Print);
        EXPECT_EQ(lines[i].text, expected[i]);
    }
    // A GL 3.3 context takes any texture size and filters anisotropically.
    EXPECT_EQ(expected[4], "D3DCaps: D3DPTEXTURECAPS_POW2 = false\n");
    // The fixed indices 4 and 6 count entries of the expected list, so a line inserted above them
    // there must move these too.
    EXPECT_EQ(expected[6], "D3DCaps: D3DPTEXTURECAPS_SQUAREONLY = false\n");
}

TEST_F(DeviceTest, TheForcedPowerOfTwoAdapterIsReportedSo)
{
    gfx::TextureCapsSwitch forced;
    forced.pow2 = true;
    forced.conditionalNonPow2 = true;
    forced.squareOnly = true;
    // Forced before MakeDevice because the report is written during creation; a switch set
    // afterwards would come too late for the lines looked for here.
    gfx::ForceTextureCaps(forced);
    ASSERT_NE(MakeDevice(SmallSettings()), nullptr);
    EXPECT_TRUE(Logged(LogLine::Print, "D3DCaps: D3DPTEXTURECAPS_POW2 = true\n"));
    EXPECT_TRUE(Logged(LogLine::Print, "D3DCaps: D3DPTEXTURECAPS_NONPOW2CONDITIONAL = true\n"));
    EXPECT_TRUE(Logged(LogLine::Print, "D3DCaps: D3DPTEXTURECAPS_SQUAREONLY = true\n"));
}

// Follows one plain 64x48 windowed device from its present parameters through viewports and
// surfaces to its log. The depth format and the vertex processing flag are worked out from the
// adapter, while the other values are fixed by the small settings.
TEST_F(DeviceTest, InitMakesTheDeviceAndItsData)
{
    Adapter adapter;
    ASSERT_TRUE(adapter.Valid());
    const D3DFORMAT depth = adapter.DepthFormat();
    TestDxGfx* device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    IDirect3DDevice9* d3d = device->GetDevice();
    ASSERT_NE(d3d, nullptr);

    const D3DPRESENT_PARAMETERS& present = device->GetPresentParameters();
    EXPECT_EQ(present.BackBufferWidth, 64u);
    EXPECT_EQ(present.BackBufferHeight, 48u);
    EXPECT_EQ(present.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(present.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(present.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(present.Windowed, TRUE);
    EXPECT_EQ(present.EnableAutoDepthStencil, FALSE);
    EXPECT_EQ(present.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(device->GetDepthFormat(), depth);
    // Hardware vertex processing is expected exactly when the adapter reports transform and
    // lighting. The whole flag word is compared, so an additional creation flag, such as the
    // multithreaded one, would fail the test.
    const DWORD processing = (adapter.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                 ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                 : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    EXPECT_EQ(device->GetBehaviourFlags(), processing);
    EXPECT_EQ(device->IsThreaded(), 0);

    // The viewports: the window (or the headless picture) at the origin.
    for (const qzsRect& rect : {device->GetScreenViewport(), device->GetDisplayViewport()}) {
        EXPECT_EQ(rect.x0, 0.0f);
        EXPECT_EQ(rect.y0, 0.0f);
        EXPECT_EQ(rect.x1, 64.0f);
        EXPECT_EQ(rect.y1, 48.0f);
    }

    // Surfaces: the back buffer is render target 0; the main depth surface
    // matches it and is also the shared one.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(d3d->GetRenderTarget(0, &target), D3D_OK);
    EXPECT_EQ(target, device->GetBackBufferSurface());
    // GetRenderTarget adds a reference that the caller owns. It is given back as soon as the
    // pointers are compared, or the surface would outlive the device's own use of it.
    target->Release();
    ASSERT_NE(device->GetMainDepthSurface(), nullptr);
    D3DSURFACE_DESC desc{};
    device->GetMainDepthSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
    EXPECT_EQ(desc.Format, depth);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(device->GetSharedDepthSurface(), device->GetMainDepthSurface());
    EXPECT_EQ(device->GetSharedDepthWidth(), 64);
    EXPECT_EQ(device->GetSharedDepthHeight(), 48);

    // D16 is the remaining case of the chain. With D24S8 the log line looked for below reads
    // "64x48x32/D24S8 - 0 samples".
    const char* depthName = depth == D3DFMT_D24S8 ? "D24S8" : depth == D3DFMT_D24X8 ? "D24X8"
                          : depth == D3DFMT_D32   ? "D32"
                                                  : "D16";
    EXPECT_TRUE(Logged(LogLine::Print, Format("qzcDxGfx::Init -> 64x48x32/%s - 0 samples\n", depthName)));
    EXPECT_TRUE(
        Logged(LogLine::Print, Format("qzcDxGfx::Init -> %dMB\n", int(d3d->GetAvailableTextureMem() >> 20))));
    // A plain creation must log without a single warning or error; the offending text is added to
    // the failure message.
    for (const LogLine& line : log.lines)
        EXPECT_EQ(line.kind, LogLine::Print) << line.text;
}

// The size follows from 16383 quads of 6 indices of 2 bytes each: 16383 * 6 * 2 = 196596. The last
// quad starts at vertex 16382 * 4 = 65528 and ends at 65531, which still fits a 16-bit index.
TEST_F(DeviceTest, TheQuadIndexBufferHoldsTwoTrianglesPerQuad)
{
    TestDxGfx* device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    IDirect3DIndexBuffer9* indices = device->GetQuadIndexBuffer();
    ASSERT_NE(indices, nullptr);
    D3DINDEXBUFFER_DESC desc{};
    indices->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 196596u);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_WRITEONLY));
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* index = static_cast<const uint16_t*>(data);
    // Mismatches are summed and checked once after Unlock. A check on each of the 98298 indices
    // could flood the output, and a fatal one would leave the buffer locked.
    int wrong = 0;
    for (uint32_t quad = 0; quad < 16383; ++quad) {
        const uint32_t base = quad * 4;
        // Both triangles share the edge between the second and third corner. Quad 1 has base 4 and
        // gives 4, 5, 6 and 6, 5, 7.
        const uint32_t expected[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
        for (int i = 0; i < 6; ++i)
            wrong += index[quad * 6 + uint32_t(i)] != expected[i];
    }
    indices->Unlock();
    EXPECT_EQ(wrong, 0);
}

// Reads the states back from the Direct3D device itself and not from the wrapper, so it shows what
// was really set during creation. The table covers render states; stage 0, the lights and the
// first eight samplers follow.
TEST_F(DeviceTest, DefaultStatesAndSamplersAreSet)
{
    TestDxGfx* device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    IDirect3DDevice9* d3d = device->GetDevice();
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_COLORVERTEX, FALSE},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_ALPHATESTENABLE, FALSE},
    };
    for (const auto& row : states)
        EXPECT_EQ(RenderState(d3d, row.state), row.value) << "render state " << int(row.state);
    EXPECT_EQ(StageState(d3d, 0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(StageState(d3d, 0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
    EXPECT_EQ(StageState(d3d, 0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
    // No light is on: a light never set answers no state at all.
    for (DWORD light = 0; light < 8; ++light) {
        // Starts as TRUE so that a call which succeeds without writing an answer is not taken for
        // a light that is off.
        BOOL enabled = TRUE;
        const HRESULT asked = d3d->GetLightEnable(light, &enabled);
        EXPECT_TRUE(asked == D3DERR_INVALIDCALL || (asked == D3D_OK && enabled == FALSE)) << "light " << light;
    }
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        SCOPED_TRACE(sampler);
        EXPECT_EQ(SamplerState(d3d, sampler, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(SamplerState(d3d, sampler, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(SamplerState(d3d, sampler, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(SamplerState(d3d, sampler, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
        EXPECT_EQ(SamplerState(d3d, sampler, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
        // The dummy address is not dereferenced. It is there so that the null expected below must
        // have been written by GetTexture.
        IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        d3d->GetTexture(sampler, &bound);
        EXPECT_EQ(bound, nullptr);
    }
}

TEST_F(DeviceTest, AnisotropicSettingsFilterAnisotropicallyUpToTheirLevel)
{
    Adapter adapter;
    ASSERT_TRUE(adapter.Valid());
    qzsGfxInfo settings = SmallSettings();
    settings.flags |= qzGFX_ANISOTROPIC;
    // The level asked for is an upper bound. An adapter with a maximum of 16 is expected to use 4,
    // and one with a maximum of 2 to stay at 2.
    settings.anisotropy = 4;
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    const DWORD filters = adapter.caps.TextureFilterCaps;
    // Minifying and magnifying have separate capability bits, so an adapter may take anisotropic
    // filtering for one and fall back to linear for the other.
    const DWORD minFilter = (filters & D3DPTFILTERCAPS_MINFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    const DWORD magFilter = (filters & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        EXPECT_EQ(SamplerState(device->GetDevice(), sampler, D3DSAMP_MINFILTER), minFilter);
        EXPECT_EQ(SamplerState(device->GetDevice(), sampler, D3DSAMP_MAGFILTER), magFilter);
        EXPECT_EQ(SamplerState(device->GetDevice(), sampler, D3DSAMP_MAXANISOTROPY),
                  std::min<DWORD>(adapter.caps.MaxAnisotropy, 4));
    }
    EXPECT_EQ(device->GetMinFilter(), D3DTEXTUREFILTERTYPE(minFilter));
}

TEST_F(DeviceTest, TheWhiteTextureIsOneOpaqueWhitePixelUploaded)
{
    TestDxGfx* device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    qzcTexture* white = device->GetWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_STREQ(white->GetName(), "qzWhite");
    EXPECT_EQ(white->GetCount(), 2);  // the device's and its debug frame's
    auto* twin = static_cast<qzcDxTexture*>(white->GetRender());
    ASSERT_NE(twin, nullptr);
    // The static_cast above checks nothing at run time, so the class is compared before the twin
    // is used as a qzcDxTexture.
    ASSERT_EQ(twin->Class(), qzcDxTexture::StaticClass());
    auto* texture = static_cast<IDirect3DTexture9*>(twin->GetTexture());
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The white pixel may be stored in 16 or 32 bits. The format decides how many bytes are read,
    // so that the 16-bit case does not read past its one texel.
    if (desc.Format == D3DFMT_A4R4G4B4)
        EXPECT_EQ(*static_cast<const uint16_t*>(locked.pBits), 0xFFFF);
    else
        EXPECT_EQ(*static_cast<const uint32_t*>(locked.pBits), 0xFFFFFFFFu) << "format " << int(desc.Format);
    texture->UnlockRect(0);
    // Beside it, the overlay font: 128 x 128 texels of the same format.
    EXPECT_EQ(device->GetStat()->textures, 2u);
    // With the white pixel that makes 1 + 16384 = 16385 texels: 32770 bytes at 2 bytes a texel,
    // 65540 at 4. The statistics must hold nothing but these two textures at this point.
    EXPECT_EQ(device->GetStat()->textureBytes, (1u + 128u * 128u) * (desc.Format == D3DFMT_A4R4G4B4 ? 2u : 4u));
}

// From the settings' count (at most 16) down to 2, the first count both the
// back buffer and the depth format take; none switches antialiasing off.
TEST_F(DeviceTest, MultisamplingTakesTheHighestSupportedCountOrGoesOff)
{
    Adapter adapter;
    ASSERT_TRUE(adapter.Valid());
    const D3DFORMAT depth = adapter.DepthFormat();
    // 20 lies above the cap and is searched from 16. 1 and 0 lie below the lowest count tried, so
    // the loop does not run and expected stays 0. Asking for 6 on an adapter that takes just 2 and
    // 4 gives 4.
    for (int asked : {20, 16, 6, 4, 2, 1, 0}) {
        SCOPED_TRACE(asked);
        int expected = 0;
        for (int count = std::min(asked, 16); count >= 2 && !expected; --count)
            if (adapter.Samples(count, D3DFMT_X8R8G8B8) && adapter.Samples(count, depth))
                expected = count;
        qzsGfxInfo settings = SmallSettings();
        settings.flags |= qzGFX_ANTIALIAS;
        settings.multisample = asked;
        // The log gathers lines from one device to the next. Without clearing it, a report from an
        // earlier round with the same count could satisfy the search below.
        log.Clear();
        TestDxGfx* device = MakeDevice(settings);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetSettings().multisample, expected);
        EXPECT_EQ(device->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_TYPE(expected));
        // The settings kept by the device must agree with the outcome: when no count is found, the
        // antialias flag is gone as well as the count.
        EXPECT_EQ((device->GetSettings().flags & qzGFX_ANTIALIAS) != 0, expected != 0);
        D3DSURFACE_DESC desc{};
        device->GetMainDepthSurface()->GetDesc(&desc);
        EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_TYPE(expected));
        bool reported = false;
        for (const LogLine& line : log.lines)
            reported |= line.text.find(Format(" - %d samples\n", expected)) != std::string::npos;
        EXPECT_TRUE(reported);
        device->Release();
    }
    // Without the antialias flag nothing is multisampled, whatever the count.
    qzsGfxInfo settings = SmallSettings();
    settings.multisample = 8;
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetSettings().multisample, 0);
    EXPECT_EQ(device->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_NONE);
}

TEST_F(DeviceTest, PresentParametersFollowTheWindowFlags)
{
    // Full screen: the settings' size, not windowed, vsync when asked.
    qzsGfxInfo settings = SmallSettings();
    // Assigned and not added, so no flag from the small settings is left to influence the window
    // mode. The resizable case below does the same and thereby also drops vsync.
    settings.flags = qzGFX_FULLSCREEN | qzGFX_VSYNC;
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPresentParameters().Windowed, FALSE);
    EXPECT_EQ(device->GetPresentParameters().BackBufferWidth, 64u);
    EXPECT_EQ(device->GetPresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(device->GetScreenViewport().x1, 64.0f);
    EXPECT_EQ(device->GetScreenViewport().y1, 48.0f);
    device->Release();

    // Resizable: windowed, the view and the back buffer of the settings'
    // size (not the screen's: WindowEventsTest, under Xvfb).
    settings.flags = qzGFX_RESIZABLE;
    device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPresentParameters().Windowed, TRUE);
    EXPECT_EQ(device->GetPresentParameters().BackBufferWidth, 64u);
    EXPECT_EQ(device->GetPresentParameters().BackBufferHeight, 48u);
    EXPECT_EQ(device->GetScreenViewport().x1, 64.0f);
}

// A windowed device made for 800x600, resizable or not, antialiased as the
// game's run-time start asks (4 samples) or not: the back buffer and the
// main depth surface the device holds are 800x600, multisampled alike.
TEST_F(DeviceTest, AWindowedDeviceHasTargetsOfTheSizeAskedFor)
{
    for (uint32_t flags : {uint32_t(qzGFX_RESIZABLE | qzGFX_ANTIALIAS), uint32_t(qzGFX_ANTIALIAS),
                           uint32_t(qzGFX_RESIZABLE), 0u}) {
        SCOPED_TRACE(flags);
        qzsGfxInfo settings = SmallSettings();
        settings.width = 800;
        settings.height = 600;
        settings.flags = flags;
        // The count is set in all four rounds, including the two without the antialias flag, where
        // it must have no effect.
        settings.multisample = 4;
        TestDxGfx* device = MakeDevice(settings);
        ASSERT_NE(device, nullptr);
        const D3DMULTISAMPLE_TYPE samples = device->GetPresentParameters().MultiSampleType;
        // Expects exactly 4 samples and no lower fallback, so this test needs an adapter that
        // takes 4 for both the colour and the depth format.
        EXPECT_EQ(samples, (flags & qzGFX_ANTIALIAS) ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE);
        IDirect3DSurface9* backBuffer = nullptr;
        ASSERT_EQ(device->GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        D3DSURFACE_DESC desc{};
        backBuffer->GetDesc(&desc);
        // GetBackBuffer hands over a reference of its own; it is dropped before the device is
        // released at the end of the round.
        backBuffer->Release();
        EXPECT_EQ(desc.Width, 800u);
        EXPECT_EQ(desc.Height, 600u);
        EXPECT_EQ(desc.MultiSampleType, samples);
        device->GetMainDepthSurface()->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 800u);
        EXPECT_EQ(desc.Height, 600u);
        EXPECT_EQ(desc.MultiSampleType, samples);
        device->Release();
    }
}

TEST_F(DeviceTest, AWindowThatIsGoneIsReplacedWithAWarning)
{
    // The address of a local integer serves as a handle that is not null and yet belongs to no
    // window, which sets this case apart from settings that give no window at all.
    int notAWindow = 0;
    qzsGfxInfo settings = SmallSettings();
    settings.window = &notAWindow;
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(Logged(LogLine::Warning, "Warning: ccDxGfx::Init -> Invalid window handle (resetting)\n"));
    EXPECT_EQ(device->GetSettings().window, nullptr);
    EXPECT_NE(device->GetWindowHandle(), static_cast<void*>(&notAWindow));
    EXPECT_NE(device->GetDevice(), nullptr);
}

TEST_F(DeviceTest, ASingleProcessorNeverGetsARenderThread)
{
    qzsGfxInfo settings = SmallSettings();
    settings.flags |= qzGFX_MULTITHREADED;
    // The settings ask for a render thread both times; just the processor count changes. With one
    // processor the device must be unthreaded, lack the multithreaded creation flag and leave no
    // render thread counted. With two, the same settings must give both the thread and the flag.
    TestDxGfx::processors = 1;
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsThreaded(), 0);
    EXPECT_EQ(device->GetBehaviourFlags() & D3DCREATE_MULTITHREADED, 0u);
    EXPECT_EQ(qzcDxGfx::CountRenderThreads(), 0);
    device->Release();

    TestDxGfx::processors = 2;
    device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsThreaded(), 1);
    EXPECT_NE(device->GetBehaviourFlags() & D3DCREATE_MULTITHREADED, 0u);
}

TEST_F(DeviceTest, AnAdapterDescribedAsPerfHUDMakesAReferenceDeviceThere)
{
    // Adapters are numbered from 0, so the second one is expected as createdOn 1. The description
    // alone makes the difference here: the later name leads back to adapter 0 and the hardware
    // device type.
    TestDxGfx::adapters.second = "NVIDIA PerfHUD";
    TestDxGfx* device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(TestDxGfx::adapters.createdOn, 1u);
    EXPECT_EQ(TestDxGfx::adapters.createdAs, D3DDEVTYPE_REF);
    device->Release();

    // Any other second adapter leaves the device on the first, as hardware.
    TestDxGfx::adapters.second = "Second Display Adapter";
    device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(TestDxGfx::adapters.createdOn, 0u);
    EXPECT_EQ(TestDxGfx::adapters.createdAs, D3DDEVTYPE_HAL);
}

TEST_F(DeviceTest, WithoutDirect3DInitFailsWithItsError)
{
    TestDxGfx::adapters.none = true;
    // The second argument is the result expected from a failing start. An object is still
    // returned, so the test can read its error from the log and see that it holds no Direct3D
    // interface.
    TestDxGfx* device = MakeDevice(SmallSettings(), qzNO_RENDERER);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcDxGfx::Init -> can't init DirectX\n"));
    EXPECT_EQ(device->GetDirect3D(), nullptr);
}

TEST_F(DeviceTest, TheFirstDepthFormatTheAdapterMatchesIsTaken)
{
    const D3DFORMAT order[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};
    for (size_t refused = 0; refused < 4; ++refused) {
        SCOPED_TRACE(refused);
        // Refuses the first formats of the list: none in round 0, and D24S8 and D24X8 in round 2,
        // which leaves D32 and D16 to choose from.
        TestDxGfx::adapters.refusedDepths.assign(order, order + refused);
        // What the machine itself takes, of the formats left.
        IDirect3D9* machine = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(machine, nullptr);
        D3DFORMAT expected = D3DFMT_UNKNOWN;
        // Starts at refused, so the formats on the refusal list are passed over by their index,
        // and stops at the first that passes both checks.
        for (size_t k = refused; k < 4 && expected == D3DFMT_UNKNOWN; ++k)
            if (SUCCEEDED(machine->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                                     D3DRTYPE_SURFACE, order[k])) &&
                SUCCEEDED(machine->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                                          order[k])))
                expected = order[k];
        machine->Release();
        // When the machine takes none of the formats left, this round has no depth format to
        // expect and is skipped; Init's failure is tested separately.
        if (expected == D3DFMT_UNKNOWN)
            continue;
        TestDxGfx* device = MakeDevice(SmallSettings());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetDepthFormat(), expected);
        device->Release();
    }
}

TEST_F(DeviceTest, WithoutADepthFormatOrADeviceInitFailsWithItsError)
{
    TestDxGfx::adapters.refusedDepths = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};
    TestDxGfx* device = MakeDevice(SmallSettings(), qzNO_RENDERER);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcDxGfx::Init -> no zbuffer available\n"));
    device->Release();

    // The depth formats must be allowed again first. Otherwise Init would stop at the missing
    // depth buffer and not reach the device creation that is refused here.
    TestDxGfx::adapters.refusedDepths.clear();
    TestDxGfx::adapters.refuseDevices = true;
    device = MakeDevice(SmallSettings(), qzNO_RENDERER);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(Logged(LogLine::Error, "Error: qzcDxGfx::Init -> can't create device\n"));
}

TEST_F(DeviceTest, DepthFormatNamesInTheLog)
{
    EXPECT_STREQ(qzcDxGfx::GetDepthFormatName(D3DFMT_D24S8), "D24S8");
    EXPECT_STREQ(qzcDxGfx::GetDepthFormatName(D3DFMT_D24X8), "D24X8");
    EXPECT_STREQ(qzcDxGfx::GetDepthFormatName(D3DFMT_D32), "D32");
    EXPECT_STREQ(qzcDxGfx::GetDepthFormatName(D3DFMT_D16), "D16");
    // D15S1 is a real Direct3D depth format but not one of the four the layer chooses from, so it
    // gets the fallback name.
    EXPECT_STREQ(qzcDxGfx::GetDepthFormatName(D3DFMT_D15S1), "error");
}

} // namespace

namespace {

// Without a window from the host the layer opens one of its own, titled as
// the settings say, and draws and presents into it; the window goes with
// the device object. (Run under Xvfb as well, where it is a real X window.)
TEST_F(DeviceTest, WithoutAWindowTheLayerOpensItsOwn)
{
    // Just a probe for a video driver. What it acquires is released at once, so the device below
    // has to acquire video for itself.
    if (!gfx::AcquireVideo())
        GTEST_SKIP() << "no video driver";
    gfx::ReleaseVideo();
    qzsGfxInfo settings = SmallSettings();
    settings.title = "layer window";
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    // Checked before the handle is used, since the checks on size and lifetime below make sense
    // for a window the layer opened itself.
    ASSERT_TRUE(device->OwnsWindow());
    HWND window = device->GetWindowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(gfx::IsWindow(window));
    RECT rect{};
    ASSERT_TRUE(gfx::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.right - rect.left, 64);
    EXPECT_EQ(rect.bottom - rect.top, 48);
    EXPECT_EQ(device->GetScreenViewport().x1 - device->GetScreenViewport().x0, 64.0f);
    IDirect3DDevice9* d3d = device->GetDevice();
    d3d->SetRenderTarget(0, device->GetBackBufferSurface());
    EXPECT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    const RECT source = {0, 0, 64, 48};
    // Presents into the window named in the call, from the full 64x48 source; the null destination
    // stands for the whole client area.
    EXPECT_EQ(d3d->Present(&source, nullptr, window, nullptr), D3D_OK);
    device->PresentNow();  // what leaving the window does
    device->Release();
    // The handle was copied before the release, so it can still be asked about after the device
    // object is gone.
    EXPECT_FALSE(gfx::IsWindow(window));
}

} // namespace
