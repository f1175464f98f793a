// Anisotropic filtering on software rasterisers: the adapter's largest
// anisotropy and a floor seen almost edge-on drawn frame after frame.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

// Checks three things: which renderer names count as software, which largest anisotropy the
// adapter publishes for them, and whether anisotropic draws come back at all. The caps test takes
// the name from the adapter identifier and skips on hardware, then creates further Direct3D
// objects while a report function gathers their messages. The drawing test hands the device and a
// mipmapped noise texture to a second thread, which tells its progress through two atomics while
// the first thread watches a deadline. WorldVertex is read as raw memory by the draw, so its
// layout must match the vertex format set there.
struct WorldVertex {
    float x, y, z;
    float u, v;
};

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Built for row vectors: w becomes the view depth z, and depth runs from 0 at zn to 1 at zf. With
// zn 1 and zf 100000, z = 1 gives 1.00001 - 1.00001 = 0.
D3DMATRIX PerspectiveLH(float fovY, float aspect, float zn, float zf)
{
    D3DMATRIX m{};
    const float h = 1.0f / std::tan(fovY / 2), w = h / aspect;
    m._11 = w;
    m._22 = h;
    m._33 = zf / (zf - zn);
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

class AnisotropyTest : public DeviceTest {
protected:
    // A 256 x 256 texture of noise with its whole mipmap chain.
    IDirect3DTexture9* MakeNoiseTexture()
    {
        IDirect3DTexture9* texture = nullptr;
        // Zero levels asks for the full chain, nine levels from 256 down to 1, and the managed
        // pool lets each level be locked and filled.
        EXPECT_EQ(device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (!texture)
            return nullptr;
        // The fixed seed gives the same noise in every run.
        std::mt19937 random(1);
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // Pitch counts bytes and may exceed the row's width, so rows are stepped by Pitch / 4
            // texels. The alpha bits are forced on to keep the noise opaque.
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    static_cast<uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x] = random() | 0xFF000000u;
            texture->UnlockRect(level);
        }
        return texture;
    }
};

TEST(SoftwareRasteriserTest, NamesMesasSoftwareRenderers)
{
    // The AMD name mentions LLVM too, so that word alone must not mark a renderer as software.
    // Empty and null names count as hardware.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gfx::IsSoftwareRasteriser(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
}

TEST_F(AnisotropyTest, TheSoftwareRasteriserReportsOneAndSaysSo)
{
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(direct3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    if (!gfx::IsSoftwareRasteriser(identifier.Description))
        GTEST_SKIP() << "a hardware renderer: " << identifier.Description;
    D3DCAPS9 caps;
    ASSERT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxAnisotropy, 1u);

    // The lambdas below capture nothing, so the string they append to needs static storage. It is
    // cleared because it outlives a single run of the test.
    static std::string reports;
    reports.clear();
    gfx::SetReportFunction([](gfx::ReportLevel, const char* text) { reports += text; });
    IDirect3D9* another = Direct3DCreate9(D3D_SDK_VERSION);
    // Taken off before the assertion, which may leave the test early, so no later test reports
    // into this string.
    gfx::SetReportFunction(nullptr);
    ASSERT_NE(another, nullptr);
    another->Release();
    EXPECT_NE(reports.find("anisotropic filtering limited to 1 on the software rasteriser llvmpipe"),
              std::string::npos)
        << reports;

    // Kept on request: the driver's own largest anisotropy, nothing said.
    setenv(gfx::kKeepSoftwareAnisotropy, "1", 1);
    reports.clear();
    gfx::SetReportFunction([](gfx::ReportLevel, const char* text) { reports += text; });
    IDirect3D9* keeping = Direct3DCreate9(D3D_SDK_VERSION);
    gfx::SetReportFunction(nullptr);
    // Unset as soon as the object exists, or later tests in this process would also keep the
    // driver's value.
    unsetenv(gfx::kKeepSoftwareAnisotropy);
    ASSERT_NE(keeping, nullptr);
    D3DCAPS9 kept;
    ASSERT_EQ(keeping->GetDeviceCaps(0, D3DDEVTYPE_HAL, &kept), D3D_OK);
    keeping->Release();
    EXPECT_GT(kept.MaxAnisotropy, 1u);
    EXPECT_EQ(reports.find("anisotropic filtering limited"), std::string::npos) << reports;
}

// A textured floor seen ever closer to edge-on from a camera ever nearer
// its plane, with 4x anisotropic filtering asked: every frame is drawn
// and read back. A rasteriser whose anisotropic path spins would never
// hand a frame back; the draws run on a thread of their own so that the
// test ends with a failure instead of hanging.
TEST_F(AnisotropyTest, AFloorSeenEdgeOnIsDrawnFrameAfterFrame)
{
    // The device is made on this thread and used on another, hence the multithreaded flag.
    ASSERT_TRUE(MakeDevice(800, 600, D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED));
    IDirect3DTexture9* texture = MakeNoiseTexture();
    ASSERT_NE(texture, nullptr);
    std::atomic<int> framesDrawn{0};
    std::atomic<bool> finished{false};
    // Everything is captured by reference, so this function must not return while the thread still
    // runs.
    std::thread drawing([&] {
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const D3DMATRIX identity = Identity(), projection = PerspectiveLH(1.0f, 800.0f / 600.0f, 1.0f, 100000.0f);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        for (int frame = 0; frame < 60; ++frame) {
            // The height falls tenfold every ten frames: 1 at frame 0, 0.1 at frame 10, about
            // 0.0000013 at frame 59.
            const float height = std::pow(10.0f, -float(frame) / 10.0f);
            const WorldVertex floor[4] = {
                {-5000, -height, 1, 0, 0},
                {5000, -height, 1, 500, 0},
                {-5000, -height, 20000, 0, 1000},
                {5000, -height, 20000, 500, 1000},
            };
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            device->BeginScene();
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, floor, sizeof(WorldVertex));
            device->EndScene();
            const Picture picture = Read();
            // The floor fills the lower half: its noise is opaque, never the black clear colour everywhere.
            bool floorSeen = false;
            for (UINT x = 0; x < picture.width && !floorSeen; ++x)
                floorSeen = picture.At(x, picture.height - 1) != 0xFF000000u;
            if (!floorSeen)
                break;
            framesDrawn = frame + 1;
        }
        // Set after an early break as well, so the wait ends at once and the frame count alone
        // decides the result.
        finished = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A stuck thread cannot be joined, and destroying a joinable std::thread calls std::terminate.
    // Leaving through _Exit runs no destructors and ends the whole test program with a failing
    // status.
    if (!finished) {
        std::fprintf(stderr, "the drawing thread stopped after %d of 60 frames\n", framesDrawn.load());
        std::_Exit(1);
    }
    // Joined before the release, since the thread uses the texture.
    drawing.join();
    EXPECT_EQ(framesDrawn, 60);
    texture->Release();
}

} // namespace
