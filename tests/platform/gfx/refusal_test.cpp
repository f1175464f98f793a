// The device's refusal switch: creations of chosen formats and the next
// buffers refused as a driver out of memory would, everything else made
// as usual, and the switch replaced by the next one.
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

using RefusalTest = DeviceTest;

// One list of formats governs three kinds of creation: 2D textures, cube textures and plain render
// targets. D3DFMT_A8R8G8B8 is not in the list and goes through the same loop under the same
// switch, so a device that refused everything would fail here too.
TEST_F(RefusalTest, ChosenFormatsAreRefusedForTexturesCubesAndTargets)
{
    gfx::ResourceRefusals refusals;
    refusals.formats = {D3DFMT_G16R16, D3DFMT_R32F};
    gfx::RefuseResources(device, refusals);
    for (D3DFORMAT format : {D3DFMT_G16R16, D3DFMT_R32F, D3DFMT_A8R8G8B8}) {
        const bool refused = format != D3DFMT_A8R8G8B8;
        const HRESULT expected = refused ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr),
                  expected)
            << format;
        // The pointer starts null and has to be null still after a refusal; the guarded releases
        // below rely on that to skip what was never made.
        EXPECT_EQ(texture == nullptr, refused);
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &cube, nullptr),
                  expected)
            << format;
        EXPECT_EQ(cube == nullptr, refused);
        if (texture)
            texture->Release();
        if (cube)
            cube->Release();
    }
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(target, nullptr);
    // An empty switch refuses nothing.
    gfx::RefuseResources(device, gfx::ResourceRefusals());
    // D3DFMT_R32F was refused twice above, so its success here comes from the empty set having
    // replaced the earlier list rather than being added to it.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_R32F, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    if (texture)
        texture->Release();
}

TEST_F(RefusalTest, TheNextBuffersAreRefusedThenMadeAgain)
{
    gfx::ResourceRefusals refusals;
    // The two counts run down apart from each other: the three vertex buffer creations below leave
    // the index count alone, so the first index buffer is still refused after them.
    refusals.vertexBuffers = 2;
    refusals.indexBuffers = 1;
    gfx::RefuseResources(device, refusals);
    const HRESULT vertexResults[3] = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY, D3D_OK};
    for (HRESULT expected : vertexResults) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr), expected);
        if (buffer)
            buffer->Release();
    }
    const HRESULT indexResults[2] = {D3DERR_OUTOFVIDEOMEMORY, D3D_OK};
    for (HRESULT expected : indexResults) {
        IDirect3DIndexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr), expected);
        if (buffer)
            buffer->Release();
    }
    // -1 refuses every one until the switch is set again.
    refusals.vertexBuffers = -1;
    // The struct still holds indexBuffers = 1 from above, so this call arms one index buffer
    // refusal again as well. No index buffer is made before the empty set replaces it.
    gfx::RefuseResources(device, refusals);
    // Three tries go one past the count of 2 used earlier, where the third creation succeeded.
    for (int i = 0; i < 3; ++i) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    }
    gfx::RefuseResources(device, gfx::ResourceRefusals());
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    if (buffer)
        buffer->Release();
}

} // namespace
