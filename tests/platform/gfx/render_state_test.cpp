// Tests: render states the device keeps but does not draw are reported once
// each, the first time they leave their defaults; the depth bias counts
// steps of the depth buffer in use, whatever its format.
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/report.h"
#include "tests/platform/gfx/device_fixture.h"

namespace {

using gfx::ReportLevel;
using gfx_test::DeviceTest;
using gfx_test::Hex;
using gfx_test::Picture;

std::mutex g_warningLock;
std::vector<std::string> g_warnings;

void CaptureWarning(ReportLevel level, const char* text)
{
    std::lock_guard<std::mutex> hold(g_warningLock);
    if (level == ReportLevel::Warning)
        g_warnings.emplace_back(text);
}

class UndrawnStateTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_warnings.clear();
        gfx::SetReportFunction(CaptureWarning);
    }
    void TearDown() override
    {
        gfx::SetReportFunction(nullptr);
        DeviceTest::TearDown();
    }
};

TEST_F(UndrawnStateTest, EachUndrawnStateIsReportedOnceWhenFirstLeavingItsDefault)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD defaultValue, other;
        const char* line;
    };
    const Case cases[] = {
        {D3DRS_FOGENABLE, FALSE, TRUE, "gfx::SetRenderState -> fog (state 28 = 1) is kept but not drawn\n"},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_FLAT,
         "gfx::SetRenderState -> shading other than Gouraud (state 9 = 1) is kept but not drawn\n"},
        {D3DRS_CLIPPLANEENABLE, 0, 5, "gfx::SetRenderState -> user clip planes (state 152 = 5) is kept but not drawn\n"},
        {D3DRS_LASTPIXEL, TRUE, FALSE,
         "gfx::SetRenderState -> leaving out the last pixel of lines (state 16 = 0) is kept but not drawn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_warnings.clear();
        // The default set again reports nothing.
        ASSERT_EQ(device->SetRenderState(c.state, c.defaultValue), D3D_OK);
        EXPECT_TRUE(g_warnings.empty());
        ASSERT_EQ(device->SetRenderState(c.state, c.other), D3D_OK);
        ASSERT_EQ(g_warnings.size(), 1u);
        EXPECT_EQ(g_warnings[0], c.line);
        // Kept as set, and reported only once for this device.
        DWORD kept = 0;
        device->GetRenderState(c.state, &kept);
        EXPECT_EQ(kept, c.other);
        device->SetRenderState(c.state, c.defaultValue);
        device->SetRenderState(c.state, c.other);
        EXPECT_EQ(g_warnings.size(), 1u);
    }
    // A new device reports again.
    Drop();
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_NONE, 0));
    g_warnings.clear();
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    EXPECT_EQ(g_warnings.size(), 1u);
}

// A quad 100 depth steps in front of a depth of 0.5, pushed back by a bias
// of some steps of the buffer in use: 50 keep it in front (drawn), 150
// put it behind (hidden), for a 16-bit as for a 24-bit buffer.
TEST_F(DeviceTest, DepthBiasCountsStepsOfTheDepthFormatInUse)
{
    struct Case {
        D3DFORMAT format;
        int bits;
    };
    for (const Case& c : {Case{D3DFMT_D16, 16}, Case{D3DFMT_D24S8, 24}}) {
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, c.format, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                                    nullptr),
                  D3D_OK);
        device->SetDepthStencilSurface(depth);
        const double step = 1.0 / double(1u << c.bits);
        for (int steps : {50, 150}) {
            SCOPED_TRACE(std::to_string(c.bits) + " bits, bias of " + std::to_string(steps) + " steps");
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
            Use2DStates();
            device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            const float bias = float(steps * step);
            DWORD bits;
            std::memcpy(&bits, &bias, sizeof bits);
            device->SetRenderState(D3DRS_DEPTHBIAS, bits);
            device->BeginScene();
            DrawScreenQuad(0, 0, float(kWidth), float(kHeight), 0xFF00FF00, float(0.5 - 100.0 * step));
            device->EndScene();
            device->SetRenderState(D3DRS_DEPTHBIAS, 0);
            const Picture picture = Read();
            EXPECT_EQ(Hex(picture.At(kWidth / 2, kHeight / 2)), steps < 100 ? "FF00FF00" : "FF000000");
        }
        device->SetDepthStencilSurface(nullptr);
        depth->Release();
    }
}

} // namespace
