// The device check before each frame and the reset it runs: lost devices
// skip frames silently, a device that may be reset is reset with every
// resource twin (their default-pool textures and buffers released and
// re-made with their contents), requests from the options force a reset,
// and a refused reset is tried again. Also the depth surface shared by
// render targets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_resource.h"
#include "renderers/d3d9/dx_texture.h"
#include "tests/renderers/d3d9/dx_fixture.h"

namespace {

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// A resource twin that owns a default-pool render-target texture filled
// with one colour and a default-pool vertex buffer with known bytes, and
// keeps what it needs to make them again after a reset.
class PoolTwin : public qzcDxResource {
    QZ_CLASS(PoolTwin)
public:
    static constexpr uint32_t kId = 0xFF000710u;
    static constexpr UINT kSide = 8;
    static constexpr UINT kBufferBytes = 64;

    std::string name;
    D3DCOLOR color = 0;
    // When set, ReleaseResource keeps the resources (a faulty twin).
    bool keepOnRelease = false;
    qzEcode failInit = qzOK;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;

    qzEcode InitGfx(void* owner) override
    {
        const qzEcode made = Make();
        return made != qzOK ? made : qzcDxResource::InitGfx(owner);
    }
    void ReleaseGfx(void* owner) override
    {
        Drop();
        qzcDxResource::ReleaseGfx(owner);
    }
    qzEcode InitResource() override
    {
        Events().push_back("init " + name);
        return failInit != qzOK ? failInit : Make();
    }
    void ReleaseResource() override
    {
        Events().push_back("release " + name);
        if (!keepOnRelease)
            Drop();
    }
    ~PoolTwin() override { Drop(); }

    // The texture's colour at its centre, read back through a system copy.
    D3DCOLOR ReadColor() const
    {
        IDirect3DDevice9* device = qzGetDxGfx()->GetDevice();
        IDirect3DSurface9* level = nullptr;
        IDirect3DSurface9* copy = nullptr;
        D3DCOLOR read = 0;
        texture->GetSurfaceLevel(0, &level);
        device->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(device->GetRenderTargetData(level, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            read = static_cast<const D3DCOLOR*>(locked.pBits)[(kSide / 2) * UINT(locked.Pitch) / 4 + kSide / 2];
            copy->UnlockRect();
        }
        copy->Release();
        level->Release();
        return read;
    }
    bool BufferHoldsItsBytes() const
    {
        void* data = nullptr;
        if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
            return false;
        bool same = true;
        for (UINT i = 0; i < kBufferBytes; ++i)
            same &= static_cast<const uint8_t*>(data)[i] == uint8_t(i * 3 + color);
        buffer->Unlock();
        return same;
    }

protected:
    PoolTwin() = default;

private:
    qzEcode Make()
    {
        IDirect3DDevice9* device = qzGetDxGfx()->GetDevice();
        if (FAILED(device->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                         &texture, nullptr)))
            return qzNO_RENDERER;
        IDirect3DSurface9* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        device->ColorFill(level, nullptr, color);
        level->Release();
        if (FAILED(device->CreateVertexBuffer(kBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr)))
            return qzNO_RENDERER;
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        for (UINT i = 0; i < kBufferBytes; ++i)
            static_cast<uint8_t*>(data)[i] = uint8_t(i * 3 + color);
        buffer->Unlock();
        return qzOK;
    }
    void Drop()
    {
        if (texture)
            texture->Release();
        texture = nullptr;
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
};

} // namespace

QZ_DEFINE_CLASS(PoolTwin, PoolTwin, PoolTwin::kId, {0x2000001})

namespace {

class ResetTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(PoolTwin::StaticClass()), qzOK);
        Events().clear();
        device = MakeDevice(SmallSettings());
        ASSERT_NE(device, nullptr);
        log.Clear();
    }
    void TearDown() override
    {
        for (PoolTwin* twin : twins) {
            twin->ReleaseGfx(nullptr);
            twin->Release();
        }
        twins.clear();
        DxTest::TearDown();
        qzUnregisterUserClass(PoolTwin::StaticClass());
    }
    PoolTwin* NewTwin(const char* name, D3DCOLOR color)
    {
        auto* twin = static_cast<PoolTwin*>(qzCreate(PoolTwin::kId));
        twin->AddRef();
        twin->name = name;
        twin->color = color;
        EXPECT_EQ(twin->InitGfx(nullptr), qzOK);
        twins.push_back(twin);
        return twin;
    }

    TestDxGfx* device = nullptr;
    std::vector<PoolTwin*> twins;
};

TEST_F(ResetTest, AUsableDeviceNeedsNothing)
{
    NewTwin("a", 0xFF102030);
    EXPECT_EQ(device->CheckDatas(), qzOK);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ResetTest, ALostDeviceSkipsFramesSilentlyUntilItMayBeReset)
{
    PoolTwin* twin = NewTwin("a", 0xFF102030);
    IDirect3DTexture9* before = twin->texture;
    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICELOST);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(device->CheckDatas(), qzDEVICE_LOST);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(twin->texture, before);

    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);  // 3: reset done, the frame is drawn
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxGfx::CheckDatas -> Resetting gfx\n"), 1);
    EXPECT_EQ(device->CheckDatas(), qzOK);
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: qzcDxGfx::CheckDatas -> Resetting gfx\n"), 1);
}

// Every twin releases before the reset and re-makes after it, in list
// order; what they made holds their contents again, managed textures kept
// theirs throughout, and the device data was rebuilt.
TEST_F(ResetTest, AResetRemakesEveryResourceTwinsTexturesAndBuffers)
{
    PoolTwin* a = NewTwin("a", 0xFF336699);
    PoolTwin* b = NewTwin("b", 0x80FF0000);
    ASSERT_EQ(a->ReadColor(), 0xFF336699u);
    IDirect3DBaseTexture9* white = static_cast<qzcDxTexture*>(device->GetWhiteTexture()->GetRender())->GetTexture();

    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);
    const std::vector<std::string> order = {"release a", "release b", "init a", "init b"};
    EXPECT_EQ(Events(), order);
    for (PoolTwin* twin : {a, b}) {
        ASSERT_NE(twin->texture, nullptr);
        ASSERT_NE(twin->buffer, nullptr);
        EXPECT_EQ(twin->ReadColor(), twin->color);
        EXPECT_TRUE(twin->BufferHoldsItsBytes());
    }
    // The managed white texture is the same and still white.
    EXPECT_EQ(static_cast<qzcDxTexture*>(device->GetWhiteTexture()->GetRender())->GetTexture(), white);
    auto* texture = static_cast<IDirect3DTexture9*>(white);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_NE(*static_cast<const uint8_t*>(locked.pBits), 0);
    texture->UnlockRect(0);
    // The device data is new and complete.
    ASSERT_NE(device->GetBackBufferSurface(), nullptr);
    ASSERT_NE(device->GetMainDepthSurface(), nullptr);
    EXPECT_EQ(device->GetSharedDepthSurface(), device->GetMainDepthSurface());
    ASSERT_NE(device->GetQuadIndexBuffer(), nullptr);
    DWORD value = 0;
    device->GetDevice()->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
}

TEST_F(ResetTest, RequestsForceAResetOnAUsableDevice)
{
    NewTwin("a", 0xFF00FF00);
    device->RequestDataReset();
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(device->IsDataResetRequested(), 0);
    EXPECT_EQ(device->CheckDatas(), qzOK);

    // A full reset chooses the multisampling again from the settings.
    device->Settings().flags |= qzGFX_ANTIALIAS;
    device->Settings().multisample = 1;  // no count to choose: antialiasing goes off
    device->RequestFullReset();
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(device->IsFullResetRequested(), 0);
    EXPECT_EQ(device->GetSettings().flags & qzGFX_ANTIALIAS, 0u);
    EXPECT_EQ(device->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_NONE);
    const std::vector<std::string> order = {"release a", "init a", "release a", "init a"};
    EXPECT_EQ(Events(), order);
}

// A reset the device refuses leaves the request standing and the twins
// released; the next frame tries again.
TEST_F(ResetTest, ARefusedResetIsTriedAgainAtTheNextFrame)
{
    PoolTwin* twin = NewTwin("a", 0xFF0000FF);
    device->RequestDataReset();
    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->CheckDatas(), qzFAIL);
    EXPECT_EQ(device->IsDataResetRequested(), 1);
    EXPECT_EQ(twin->texture, nullptr);
    EXPECT_EQ(device->GetBackBufferSurface(), nullptr);

    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(device->IsDataResetRequested(), 0);
    EXPECT_EQ(twin->ReadColor(), 0xFF0000FFu);

    // A twin that keeps its default-pool resources blocks the reset.
    twin->keepOnRelease = true;
    device->RequestDataReset();
    EXPECT_EQ(device->CheckDatas(), qzFAIL);
    EXPECT_EQ(device->IsDataResetRequested(), 1);
    twin->keepOnRelease = false;
}

TEST_F(ResetTest, ATwinThatCannotRemakeItsResourcesEndsTheCheckWithItsResult)
{
    PoolTwin* a = NewTwin("a", 0xFF0000FF);
    NewTwin("b", 0xFF00FF00);
    a->failInit = qzFAIL;
    device->RequestDataReset();
    EXPECT_EQ(device->CheckDatas(), qzFAIL);
    const std::vector<std::string> order = {"release a", "release b", "init a"};
    EXPECT_EQ(Events(), order);
    EXPECT_EQ(device->IsDataResetRequested(), 1);
    a->failInit = qzOK;
}

TEST_F(ResetTest, AnErrorOtherThanLossIsReported)
{
    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->CheckDatas(), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxGfx::CheckDatas -> Device Error\n"));
    gfx::SimulateDeviceState(device->GetDevice(), D3D_OK);
}

TEST_F(ResetTest, TheResourceListHoldsATwinOnceAndForgetsItAtItsEnd)
{
    PoolTwin* twin = NewTwin("a", 0);
    device->AddResource(twin);
    EXPECT_EQ(device->GetResources().size(), 1);
    twin->ReleaseGfx(nullptr);
    EXPECT_EQ(device->GetResources().size(), 0);
    twin->InitGfx(nullptr);
    EXPECT_EQ(device->GetResources().size(), 1);
    twins.clear();
    twin->Release();  // its end takes it off the list
    EXPECT_EQ(device->GetResources().size(), 0);
}

// Twins leave from the front, the middle and the end and join again: the
// list keeps the order in which the twins now on it joined, and a reset
// releases and re-makes each of them once, in that order.
TEST_F(ResetTest, TheResourceListKeepsTheOrderOfJoiningThroughLeavings)
{
    std::vector<PoolTwin*> made;
    for (int i = 0; i < 9; ++i)
        made.push_back(NewTwin(std::string(1, char('a' + i)).c_str(), 0xFF000000u | uint32_t(i)));
    for (int i : {0, 4, 8, 1, 2, 5})
        made[size_t(i)]->ReleaseGfx(nullptr);
    made[4]->InitGfx(nullptr);  // joins again, at the end
    made[0]->InitGfx(nullptr);
    const std::vector<std::string> listed = {"d", "g", "h", "e", "a"};
    const qztArray<qzcDxResource*>& resources = device->GetResources();
    ASSERT_EQ(resources.size(), int32_t(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(static_cast<PoolTwin*>(resources[int32_t(i)])->name, listed[i]) << i;
    Events().clear();
    device->RequestDataReset();
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);
    std::vector<std::string> order;
    for (const std::string& name : listed)
        order.push_back("release " + name);
    for (const std::string& name : listed)
        order.push_back("init " + name);
    EXPECT_EQ(Events(), order);
}

// ---------------------------------------------------------------------------
// The depth surface shared by render targets.

qzcTexture* NewTargetTexture(int32_t width, int32_t height)
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(17));
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    auto* texture = static_cast<qzcTexture*>(qzCreate(18));
    texture->SetBitmap(bitmap);
    texture->AddRef();
    return texture;
}

D3DSURFACE_DESC Describe(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    return desc;
}

TEST_F(ResetTest, TheSharedDepthSurfaceOnlyGrows)
{
    qzcTexture* small = NewTargetTexture(32, 32);
    EXPECT_EQ(device->ResizeDepthStencil(small), qzOK);
    EXPECT_EQ(device->GetSharedDepthSurface(), device->GetMainDepthSurface());

    qzcTexture* wide = NewTargetTexture(128, 16);
    EXPECT_EQ(device->ResizeDepthStencil(wide), qzOK);
    ASSERT_NE(device->GetSharedDepthSurface(), device->GetMainDepthSurface());
    EXPECT_EQ(device->GetSharedDepthWidth(), 128);
    EXPECT_EQ(device->GetSharedDepthHeight(), 48);
    D3DSURFACE_DESC desc = Describe(device->GetSharedDepthSurface());
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 48u);
    EXPECT_EQ(desc.Format, device->GetDepthFormat());

    qzcTexture* tall = NewTargetTexture(16, 100);
    EXPECT_EQ(device->ResizeDepthStencil(tall), qzOK);
    EXPECT_EQ(device->GetSharedDepthWidth(), 128);
    EXPECT_EQ(device->GetSharedDepthHeight(), 100);
    IDirect3DSurface9* grown = device->GetSharedDepthSurface();
    EXPECT_EQ(device->ResizeDepthStencil(small), qzOK);
    EXPECT_EQ(device->GetSharedDepthSurface(), grown);

    // A reset drops it: the main surface serves again until a target needs
    // more.
    device->RequestDataReset();
    EXPECT_EQ(device->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(device->GetSharedDepthSurface(), device->GetMainDepthSurface());
    EXPECT_EQ(device->GetSharedDepthWidth(), 64);
    for (qzcTexture* texture : {small, wide, tall})
        texture->Release();
}

TEST_F(ResetTest, WithMultisamplingTheFirstTargetGetsASeparateSingleSampledSurface)
{
    device->Release();
    qzsGfxInfo settings = SmallSettings();
    settings.flags |= qzGFX_ANTIALIAS;
    settings.multisample = 4;
    device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    if (device->GetSettings().multisample == 0)
        GTEST_SKIP() << "the adapter has no multisampling";
    qzcTexture* small = NewTargetTexture(16, 16);
    EXPECT_EQ(device->ResizeDepthStencil(small), qzOK);
    ASSERT_NE(device->GetSharedDepthSurface(), device->GetMainDepthSurface());
    const D3DSURFACE_DESC desc = Describe(device->GetSharedDepthSurface());
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_NE(Describe(device->GetMainDepthSurface()).MultiSampleType, D3DMULTISAMPLE_NONE);
    IDirect3DSurface9* separate = device->GetSharedDepthSurface();
    EXPECT_EQ(device->ResizeDepthStencil(small), qzOK);
    EXPECT_EQ(device->GetSharedDepthSurface(), separate);
    small->Release();
}

} // namespace
