// Resources: counting and what the device holds, reset with live textures
// and buffers, the lost states, render targets and copies between
// surfaces, multisampling, present.
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

// Checks resource handling on a live device through reference counts, result codes and the colours
// of single pixels. The helpers turn the question whether a buffer, a texture or a state is still
// in force into one pixel: a coloured quad is built once, then drawn before and after the event
// under test. The tests work on the device the fixture holds, so bindings and states set by one
// step stay in force for the next until they are unset or a reset clears them. Draws sit between
// BeginScene and EndScene, and default-pool objects are released before a Reset that is meant to
// succeed.
class ResourceTest : public DeviceTest {
protected:
    D3DPRESENT_PARAMETERS ResetParameters(UINT width, UINT height)
    {
        // A copy, because Reset takes a pointer it may write through; the fixture's own parameters
        // keep their values.
        D3DPRESENT_PARAMETERS reset = parameters;
        reset.BackBufferWidth = width;
        reset.BackBufferHeight = height;
        return reset;
    }

    // Hands the caller one reference to a buffer of four vertices. EXPECT is used here because
    // ASSERT only works in functions returning void.
    IDirect3DVertexBuffer9* QuadBuffer(D3DPOOL pool, D3DCOLOR color)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFVF, pool, &buffer,
                                             nullptr),
                  D3D_OK);
        ScreenVertex* v = nullptr;
        buffer->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
        // Strip order: top left, top right, bottom left, bottom right. Direct3D 9 puts pixel
        // centres at whole coordinates, so edges at -0.5 and 63.5 cover columns 0 to 63 exactly,
        // and -0.5 to 47.5 covers rows 0 to 47.
        v[0] = {-0.5f, -0.5f, 0.5f, 1, color, 0, 0};
        v[1] = {63.5f, -0.5f, 0.5f, 1, color, 1, 0};
        v[2] = {-0.5f, 47.5f, 0.5f, 1, color, 0, 1};
        v[3] = {63.5f, 47.5f, 0.5f, 1, color, 1, 1};
        buffer->Unlock();
        return buffer;
    }

    // Returns the pixel at (20, 20) after drawing the quad over opaque black. Stage 0 operations
    // and the texture factor are not set here, so what the caller set, or a reset restored, shows
    // in the result.
    uint32_t DrawBuffer(IDirect3DVertexBuffer9* buffer, IDirect3DTexture9* texture)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        Use2DStates();
        device->SetTexture(0, texture);
        device->SetFVF(kScreenFVF);
        device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->EndScene();
        // Both bindings are undone so that the device does not go on holding the caller's buffer
        // and texture after the draw.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetTexture(0, nullptr);
        return Read().At(20, 20);
    }
};

TEST_F(ResourceTest, CallersCountTheirReferencesAndTheDeviceKeepsWhatItBinds)
{
    IDirect3DTexture9* texture = MakeTexture(1, 1, {0xFF00C000});
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    device->SetTexture(0, texture);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    // GetTexture added a reference, making two; releasing it gives 1, so the device's own hold is
    // not part of the number callers see.
    EXPECT_EQ(bound->Release(), 1u) << "binding shows in the callers' count";
    // The caller's last reference goes; the binding keeps the texture.
    EXPECT_EQ(texture->Release(), 0u);
    IDirect3DVertexBuffer9* quad = QuadBuffer(D3DPOOL_MANAGED, 0xFFFFFFFF);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Use2DStates();
    device->SetFVF(kScreenFVF);
    device->SetStreamSource(0, quad, 0, sizeof(ScreenVertex));
    device->BeginScene();
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device->EndScene();
    // White vertices leave the texel's colour unchanged, so this green can only come from the
    // texture whose caller count is already 0.
    EXPECT_EQ(Hex(Read().At(20, 20)), "FF00C000");
    // Unbinding drops the last hold on the texture; neither pointer to it may be used after this.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    quad->Release();
}

TEST_F(ResourceTest, ALevelSurfaceKeepsItsTextureAndIsTheSameObjectEachTime)
{
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, which makes the five
    // expected below. Level 1 is therefore 8x4.
    ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    IDirect3DSurface9* first = nullptr;
    IDirect3DSurface9* again = nullptr;
    texture->GetSurfaceLevel(1, &first);
    texture->GetSurfaceLevel(1, &again);
    EXPECT_EQ(first, again);
    again->Release();
    // The creator's reference and the one remaining level surface make two, so this release leaves
    // 1. The surface stays usable, and its own release further down lets the texture go too.
    EXPECT_EQ(texture->Release(), 1u) << "the surface holds its texture";
    D3DSURFACE_DESC desc;
    ASSERT_EQ(first->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(first->Release(), 0u);
}

// Reset needs every default-pool resource and state block let go; managed
// textures and buffers live through it with their contents.
TEST_F(ResourceTest, AResetKeepsManagedTexturesAndBuffersAndNeedsDefaultOnesReleased)
{
    IDirect3DTexture9* managed = MakeTexture(1, 1, {0xFF3060A0});
    IDirect3DVertexBuffer9* quad = QuadBuffer(D3DPOOL_MANAGED, 0xFFFFFFFF);
    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    IDirect3DVertexBuffer9* defaultBuffer = QuadBuffer(D3DPOOL_DEFAULT, 0xFFFFFFFF);
    IDirect3DStateBlock9* block = nullptr;
    device->CreateStateBlock(D3DSBT_ALL, &block);
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    // The dynamic texture, the default-pool buffer, the state block and the back buffer count one
    // each; the managed texture and buffer count nothing.
    EXPECT_EQ(gfx::CountDefaultPoolResources(device), 4);
    D3DPRESENT_PARAMETERS reset = ResetParameters(kWidth, kHeight);
    EXPECT_EQ(device->Reset(&reset), D3DERR_INVALIDCALL);
    dynamic->Release();
    defaultBuffer->Release();
    block->Release();
    EXPECT_EQ(device->Reset(&reset), D3DERR_INVALIDCALL) << "the back buffer is still held";
    backBuffer->Release();
    EXPECT_EQ(gfx::CountDefaultPoolResources(device), 0);
    // Set after the refused resets and just before the one that succeeds, so the default read back
    // afterwards must be the work of that reset.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456);
    ASSERT_EQ(device->Reset(&reset), D3D_OK);
    DWORD factor = 0;
    device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    EXPECT_EQ(factor, 0xFFFFFFFFu) << "states return to their defaults";
    // Both objects were made before the reset and are not filled again, so the colour proves that
    // their contents came through.
    EXPECT_EQ(Hex(DrawBuffer(quad, managed)), "FF3060A0");
    managed->Release();
    quad->Release();
}

// The device skips a state set to the value it already holds. A reset puts
// every state back to its default, and a state block's Apply changes states
// behind the caller's calls: in both cases setting the value held before
// is honoured, not skipped. Stage 0 modulates the texture by the texture
// factor, so the factor shows in the picture.
TEST_F(ResourceTest, AStateChangedBehindTheCallerIsHonouredWhenSetAgain)
{
    IDirect3DTexture9* white = MakeTexture(1, 1, {0xFFFFFFFF});
    IDirect3DVertexBuffer9* quad = QuadBuffer(D3DPOOL_MANAGED, 0xFFFFFFFF);
    // Sets the same four states at each call. With a white texture the modulation gives the factor
    // itself: white times 204080 is 204080.
    auto useFactor = [&](D3DCOLOR factor) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    };
    useFactor(0xFF204080);
    EXPECT_EQ(Hex(DrawBuffer(quad, white)), "FF204080");
    D3DPRESENT_PARAMETERS reset = ResetParameters(kWidth, kHeight);
    ASSERT_EQ(device->Reset(&reset), D3D_OK);
    EXPECT_EQ(Hex(DrawBuffer(quad, white)), "FFFFFFFF") << "stage 0 back to texture x diffuse";
    // These are the values set before the reset. If the device still compared against them, it
    // would skip all four calls and the quad would stay white.
    useFactor(0xFF204080);
    EXPECT_EQ(Hex(DrawBuffer(quad, white)), "FF204080");

    // A block holding another factor applied, then the factor held before
    // it set again.
    device->BeginStateBlock();
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF80FF00);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(Hex(DrawBuffer(quad, white)), "FF204080") << "recording sets nothing";
    block->Apply();
    EXPECT_EQ(Hex(DrawBuffer(quad, white)), "FF80FF00");
    // The caller's last direct setting was this same value, but Apply has since put 80FF00 in its
    // place. A comparison with the caller's last value would skip the call and leave the picture
    // at 80FF00.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204080);
    EXPECT_EQ(Hex(DrawBuffer(quad, white)), "FF204080");
    block->Release();
    white->Release();
    quad->Release();
}

TEST_F(ResourceTest, AResetMakesTheBackBufferOfTheNewSize)
{
    D3DPRESENT_PARAMETERS reset = ResetParameters(80, 20);
    ASSERT_EQ(device->Reset(&reset), D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    D3DSURFACE_DESC desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 80u);
    EXPECT_EQ(desc.Height, 20u);
    D3DVIEWPORT9 viewport;
    // No SetViewport call is made here: the reset itself fits the viewport to the new back buffer.
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 80u);
    EXPECT_EQ(viewport.Height, 20u);
    backBuffer->Release();
}

TEST_F(ResourceTest, ALostDeviceSkipsWorkUntilItCanBeReset)
{
    gfx::SimulateDeviceState(device, D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS reset = ResetParameters(kWidth, kHeight);
    // While the device is lost, Reset is refused with the same code. It is accepted only from the
    // not-reset state below, so a caller has to poll TestCooperativeLevel until that state
    // appears.
    EXPECT_EQ(device->Reset(&reset), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    gfx::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&reset), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

// Drawing into a texture, then sampling it.
TEST_F(ResourceTest, ARenderTargetTextureIsDrawnIntoAndSampled)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* backBuffer = nullptr;
    // Adds a reference that keeps the back buffer at hand, so it can be made the target again
    // later.
    device->GetRenderTarget(0, &backBuffer);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u) << "a new target brings a viewport of its size";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    Use2DStates();
    device->BeginScene();
    // Covers columns 0 to 7 of 16. Column 2 turns red, while column 12 keeps the blue of the
    // clear.
    DrawScreenQuad(0, 0, 8, 16, 0xFFFF0000);
    device->EndScene();
    const Picture drawn = Read(surface);
    EXPECT_EQ(Hex(drawn.At(2, 2)), "FFFF0000");
    EXPECT_EQ(Hex(drawn.At(12, 2)), "FF0000FF");
    // The texture must stop being the target before it is sampled, as Direct3D 9 does not support
    // reading and drawing the same surface at once.
    device->SetRenderTarget(0, backBuffer);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetTexture(0, target);
    // Takes the first argument alone, by default the texture, so the vertex colour plays no part.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->BeginScene();
    DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
    device->EndScene();
    const Picture sampled = Read();
    EXPECT_EQ(Hex(sampled.At(3, 10)), "FFFF0000");
    EXPECT_EQ(Hex(sampled.At(13, 10)), "FF0000FF");
    device->SetTexture(0, nullptr);
    surface->Release();
    backBuffer->Release();
    // A count of 0 shows that the level surface has given back its hold on the texture.
    EXPECT_EQ(target->Release(), 0u);
}

TEST_F(ResourceTest, StretchRectCopiesAndScalesBetweenTargets)
{
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(32, 24, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr),
              D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // Right and bottom edges are excluded, so columns 0 to 31 turn red and the rest stays green.
    const D3DRECT red{0, 0, 32, 48};
    device->Clear(1, &red, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetRenderTarget(0, &backBuffer);
    // Null rectangles mean the whole of both surfaces, so the picture is scaled down to 32x24 with
    // its red left part and green right part in place.
    ASSERT_EQ(device->StretchRect(backBuffer, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
    const Picture half = Read(target);
    EXPECT_EQ(Hex(half.At(4, 4)), "FFFF0000");
    EXPECT_EQ(Hex(half.At(28, 20)), "FF00FF00");
    // The green part goes over the left half of the target at two source pixels to one: target
    // pixel (4, 4) comes from around (40, 8) and turns from red to green.
    const RECT from{32, 0, 64, 48}, to{0, 0, 16, 24};
    ASSERT_EQ(device->StretchRect(backBuffer, &from, target, &to, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Hex(Read(target).At(4, 4)), "FF00FF00");
    ASSERT_EQ(device->ColorFill(target, nullptr, 0xFF0000FF), D3D_OK);
    EXPECT_EQ(Hex(Read(target).At(30, 22)), "FF0000FF");
    // A lockable target locks through a copy of its pixels.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0xFF0000FFu);
    *static_cast<uint32_t*>(locked.pBits) = 0xFF123456;
    // The write went to the copy; unlocking is what carries it back into the target, where the
    // next Read finds it.
    target->UnlockRect();
    EXPECT_EQ(Hex(Read(target).At(0, 0)), "FF123456");
    backBuffer->Release();
    target->Release();
}

// A multisampled back buffer: draws are resolved when copied out.
TEST_F(ResourceTest, AMultisampledBackBufferResolvesForCopies)
{
    ASSERT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                                   nullptr),
              D3D_OK);
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_4_SAMPLES, 0));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Use2DStates();
    device->BeginScene();
    DrawScreenQuad(0, 0, 32, 48, 0xFFFFFFFF);
    device->EndScene();
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetRenderTarget(0, &backBuffer);
    IDirect3DSurface9* copy = nullptr;
    device->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr);
    IDirect3DSurface9* memory = nullptr;
    device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr);
    EXPECT_EQ(device->GetRenderTargetData(backBuffer, memory), D3DERR_INVALIDCALL) << "a multisampled source";
    // Same size and format but a single sample, so this copy does the resolve that
    // GetRenderTargetData refuses to do.
    ASSERT_EQ(device->StretchRect(backBuffer, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
    const Picture picture = Read(copy);
    // Both pixels lie well away from the quad's edge at column 32, so all their samples agree and
    // the resolved colours are exact.
    EXPECT_EQ(Hex(picture.At(10, 10)), "FFFFFFFF");
    EXPECT_EQ(Hex(picture.At(50, 10)), "FF000000");
    memory->Release();
    copy->Release();
    backBuffer->Release();
}

// Headless, Present keeps the source rectangle of the back buffer as the
// window's picture, readable with GetFrontBufferData.
TEST_F(ResourceTest, PresentShowsTheSourceRectangle)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080, 1.0f, 0);
    const D3DRECT corner{0, 0, 8, 8};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0);
    const RECT source{0, 0, 40, 30};
    ASSERT_EQ(device->Present(&source, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* front = nullptr;
    // The size matches the source rectangle, as that rectangle is the picture Present keeps.
    device->CreateOffscreenPlainSurface(40, 30, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr);
    ASSERT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
    D3DLOCKED_RECT locked;
    front->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    const auto* pixels = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(Hex(pixels[0]), "FFFFFF00");
    // Pitch is in bytes and a pixel takes four, so this is column 39 of row 29, the last pixel
    // shown. With a pitch of 160 the index is 39 + 29 * 40 = 1199.
    EXPECT_EQ(Hex(pixels[39 + 29 * (locked.Pitch / 4)]), "FF000080");
    front->UnlockRect();
    front->Release();
    // The back buffer keeps its picture after Present.
    EXPECT_EQ(Hex(Read().At(1, 1)), "FFFFFF00");
}

TEST_F(ResourceTest, DrawsNeedAScene)
{
    Use2DStates();
    const ScreenVertex point{1, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    device->SetFVF(kScreenFVF);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point)), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A second BeginScene is refused but does not close the open scene: the draw after it
    // succeeds.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point)), D3D_OK);
    device->EndScene();
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 1, stride = 1;
    device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr) << "a draw from memory leaves stream 0 unset";
}

TEST_F(ResourceTest, BufferLocksReturnWhatWasWritten)
{
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indices, nullptr),
              D3D_OK);
    uint32_t* data = nullptr;
    // Offset and size are in bytes, and the pointer returned is already at the offset. With
    // four-byte indices, data[0] and data[1] are indices 2 and 3 of the buffer. Discarding leaves
    // the rest undefined, so only these two are checked.
    ASSERT_EQ(indices->Lock(8, 8, reinterpret_cast<void**>(&data), D3DLOCK_DISCARD), D3D_OK);
    data[0] = 7;
    data[1] = 9;
    indices->Unlock();
    // Each Unlock needs its own Lock; one too many is an error, not a silent success.
    EXPECT_EQ(indices->Unlock(), D3DERR_INVALIDCALL);
    // Zero offset and size lock the whole buffer, so the values now appear at 2 and 3.
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&data), D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(data[2], 7u);
    EXPECT_EQ(data[3], 9u);
    indices->Unlock();
    D3DINDEXBUFFER_DESC desc;
    indices->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    indices->Release();
}

} // namespace
