// What the adapter reports: caps from the GL context, the switches that
// force the power-of-two and square-only texture paths and older shader
// versions, sample counts, the adapter's name, and the video memory figure
// with its two sources.
#include "platform/gfx/gl_api.h"
#include "platform/video_memory.h"
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

D3DCAPS9 CapsOf(IDirect3D9* direct3d)
{
    D3DCAPS9 caps;
    EXPECT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    return caps;
}

TEST_F(DeviceTest, TheCapsAreTheContextsOwn)
{
    const D3DCAPS9 caps = CapsOf(direct3d);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET);
    EXPECT_TRUE(caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP);
    // GL takes textures of any size.
    EXPECT_FALSE(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    // Anisotropy is claimed exactly when GL has it (Mesa's llvmpipe does),
    // at most 1 on a software rasteriser.
    if (caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) {
        D3DADAPTER_IDENTIFIER9 identifier;
        ASSERT_EQ(direct3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
        if (gfx::IsSoftwareRasteriser(identifier.Description))
            EXPECT_EQ(caps.MaxAnisotropy, 1u);
        else
            EXPECT_GE(caps.MaxAnisotropy, 2u);
        EXPECT_TRUE(caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC);
    }
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(100, 60, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->Release();
}

TEST_F(DeviceTest, TheAdapterIsNamedByItsRenderer)
{
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(direct3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_GT(std::strlen(identifier.Description), 0u);
    EXPECT_EQ(std::string(identifier.Driver).rfind("OpenGL ", 0), 0u);
    EXPECT_EQ(direct3d->GetAdapterCount(), 1u);
}

TEST_F(DeviceTest, SampleCountsAreThoseGLOffers)
{
    DWORD quality = 0;
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE,
                                                   &quality),
              D3D_OK);
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                                   &quality),
              D3D_OK);
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                                   nullptr),
              D3D_OK);
    // Mesa's llvmpipe offers 4 samples and no more.
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_16_SAMPLES,
                                                   nullptr),
              D3DERR_NOTAVAILABLE);
}

struct SwitchCase {
    gfx::TextureCapsSwitch caps;
    DWORD textureCaps;
    UINT width, height, levels;
    D3DFORMAT format;
    bool allowed;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << "caps" << c.textureCaps << "_" << c.width << "x" << c.height << "_levels" << c.levels << "_format"
        << c.format;
}

class TextureCapsTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(TextureCapsTest, TheSwitchForcesThePowerOfTwoPaths)
{
    const SwitchCase& c = GetParam();
    gfx::ForceTextureCaps(c.caps);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    gfx::ForceTextureCaps(gfx::TextureCapsSwitch());
    ASSERT_NE(direct3d, nullptr);
    const D3DCAPS9 caps = CapsOf(direct3d);
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY | D3DPTEXTURECAPS_NONPOW2CONDITIONAL),
              c.textureCaps);
    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.BackBufferWidth = 16;
    parameters.BackBufferHeight = 16;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                     &device),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr) ==
                  D3D_OK,
              c.allowed);
    if (texture)
        texture->Release();
    device->Release();
    direct3d->Release();
}

constexpr gfx::TextureCapsSwitch kPow2{true, false, false};
constexpr gfx::TextureCapsSwitch kConditional{true, true, false};
constexpr gfx::TextureCapsSwitch kSquare{true, false, true};

INSTANTIATE_TEST_SUITE_P(
    Switches, TextureCapsTest,
    ::testing::Values(SwitchCase{kPow2, D3DPTEXTURECAPS_POW2, 100, 60, 1, D3DFMT_A8R8G8B8, false},
                      SwitchCase{kPow2, D3DPTEXTURECAPS_POW2, 128, 64, 0, D3DFMT_A8R8G8B8, true},
                      SwitchCase{kConditional, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 100, 60, 1,
                                 D3DFMT_A8R8G8B8, true},
                      SwitchCase{kConditional, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 100, 60, 0,
                                 D3DFMT_A8R8G8B8, false},
                      SwitchCase{kConditional, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 100, 60, 1,
                                 D3DFMT_DXT1, false},
                      SwitchCase{kSquare, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 128, 64, 1,
                                 D3DFMT_A8R8G8B8, false},
                      SwitchCase{kSquare, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 128, 128, 1,
                                 D3DFMT_A8R8G8B8, true}));

// The shader switch reports the versions it is given, and the honest 3.0
// again once cleared.
TEST(ShaderCapsSwitch, ReportsTheForcedVersions)
{
    const struct {
        gfx::ShaderCapsSwitch caps;
        DWORD vertex, pixel;
    } rows[] = {
        {{D3DVS_VERSION(1, 1), D3DPS_VERSION(2, 0)}, 0xFFFE0101u, 0xFFFF0200u},
        {{0, D3DPS_VERSION(1, 4)}, 0xFFFE0300u, 0xFFFF0104u},
        {{}, 0xFFFE0300u, 0xFFFF0300u},
    };
    for (const auto& row : rows) {
        gfx::ForceShaderCaps(row.caps);
        IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        gfx::ForceShaderCaps(gfx::ShaderCapsSwitch());
        ASSERT_NE(direct3d, nullptr);
        const D3DCAPS9 caps = CapsOf(direct3d);
        EXPECT_EQ(caps.VertexShaderVersion, row.vertex);
        EXPECT_EQ(caps.PixelShaderVersion, row.pixel);
        direct3d->Release();
    }
}

// The shader registers take vc[256], vi[16] and vb[16] of a vertex
// program and pc[224], pi[16] and pb[16] of a pixel program, four
// components each; a driver holding fewer gets no shader versions, one
// holding as many or more keeps them.
TEST(ShaderRegisterFitTest, BothStagesMustHoldEveryRegister)
{
    EXPECT_EQ(gfx::ShaderRegisterComponents(false), (256 + 16 + 16) * 4);
    EXPECT_EQ(gfx::ShaderRegisterComponents(true), (224 + 16 + 16) * 4);
    const struct {
        int vertex, pixel;
        bool fits;
    } rows[] = {
        {1024, 1024, false},  // what OpenGL 3.3 promises
        {1151, 4096, false}, {4096, 1023, false}, {1152, 1024, true}, {4096, 4096, true}, {0, 0, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(gfx::ShaderRegistersFit(row.vertex, row.pixel), row.fits) << row.vertex << " " << row.pixel;
}

// This machine's driver holds them: the adapter keeps its shader versions.
TEST_F(DeviceTest, ADriverHoldingTheRegistersKeepsTheShaderVersions)
{
    GLint vertex = 0, pixel = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &vertex);
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &pixel);
    ASSERT_TRUE(gfx::ShaderRegistersFit(vertex, pixel)) << vertex << " " << pixel;
    const D3DCAPS9 caps = CapsOf(direct3d);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(3, 0));
    EXPECT_EQ(caps.MaxVertexShaderConst, 256u);
}

// The driver's own figure when it reports one, else the figure that keeps
// textures whole.
struct MemoryCase {
    gfx::VideoMemoryReport report;
    uint32_t megabytes;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const MemoryCase& c, std::ostream* os)
{
    *os << c.report.dedicatedKB << "_" << c.report.freeTextureKB << "_" << c.report.rendererMB;
}

class VideoMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(VideoMemoryTest, TheFirstKnownFigureCounts)
{
    EXPECT_EQ(gfx::ChooseVideoMemoryMB(GetParam().report), GetParam().megabytes);
}

INSTANTIATE_TEST_SUITE_P(Reports, VideoMemoryTest,
                         ::testing::Values(MemoryCase{{2097152, 1048576, 512}, 2048},
                                           MemoryCase{{-1, 65536, -1}, 64},
                                           MemoryCase{{-1, -1, 96}, 96},
                                           MemoryCase{{-1, -1, -1}, gfx::kUnknownVideoMemoryMB}));

// Mesa's software renderer tells no video memory: the adapter publishes
// the figure for that case, and the device reports it as available.
TEST_F(DeviceTest, ASoftwareRendererGetsTheFigureThatKeepsTexturesWhole)
{
    EXPECT_EQ(platform::InstalledVideoMemory(), gfx::kUnknownVideoMemoryMB);
    EXPECT_GE(platform::InstalledVideoMemory(), 128u);
    EXPECT_EQ(device->GetAvailableTextureMem(), gfx::kUnknownVideoMemoryMB << 20);
}

} // namespace
