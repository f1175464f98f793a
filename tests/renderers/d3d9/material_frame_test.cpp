// The material and frame twin bases and the device's small helpers:
// texture slots bound to managed (shared) textures or white, the flags and
// stamp copies, the frame copy and drawing order, viewports clamped into
// the main viewport, the render target switch, the lines list and vertex
// buffers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_material.h"
#include "renderers/d3d9/dx_texture_render.h"
#include "tests/renderers/d3d9/dx_fixture.h"

namespace {

// Checks how engine materials, frames and render targets are mirrored by their device-side twins,
// reading results back from the twins and from the Direct3D 9 device. Engine objects and twins are
// created by class number and kept alive by one list of references in the fixture. Data passes
// from the engine object to its twin through InitGfx or Synchronize, so a test sets up the engine
// side first and looks at the twin after that call. The later tests call the device's own helpers
// directly: viewport, render target, lines list and vertex buffers.
constexpr uint32_t kBitmapClass = 17;
constexpr uint32_t kTextureClass = 18;
constexpr uint32_t kFrameClass = 10;
constexpr uint32_t kMaterialADST1 = 50;
constexpr uint32_t kMaterialADST2 = 57;
constexpr uint32_t kTextureRenderClass = 46;

// Gives each test a fresh device and a list of held objects. A test may use raw pointers freely,
// because whatever went through Hold keeps a reference until TearDown.
class MaterialFrameTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        device = MakeDevice(SmallSettings());
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        // The references go back before the base class tears down, so the fixture holds no engine
        // object or twin by then.
        for (qzcReference* object : held)
            object->Release();
        held.clear();
        DxTest::TearDown();
    }
    // Takes a reference of its own and returns the same pointer, so a creation can be wrapped in
    // place. Holding an object twice is balanced, since each call adds one entry and TearDown
    // releases once per entry. The object must not be null.
    template <class T>
    T* Hold(T* object)
    {
        object->AddRef();
        held.push_back(object);
        return object;
    }
    // A named texture of a 2x2 bitmap; one without a bitmap cannot be
    // uploaded.
    qzcTexture* NewTexture(const char* name, bool withBitmap = true)
    {
        auto* texture = Hold(static_cast<qzcTexture*>(qzCreate(kTextureClass)));
        texture->SetName(name);
        if (!withBitmap)
            return texture;
        // The bitmap is not put in the held list; it is handed to the texture below.
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
        bitmap->SetWidth(2);
        bitmap->SetHeight(2);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        // Four 32-bit pixels, 16 bytes, fill the single 2x2 level exactly.
        const uint32_t pixels[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), sizeof(pixels));
        texture->SetBitmap(bitmap);
        return texture;
    }
    // An engine material with a base material twin of the layer.
    std::pair<qzcMaterial*, qzcDxMaterial*> NewMaterial(uint32_t classId)
    {
        auto* material = Hold(static_cast<qzcMaterial*>(qzCreate(classId)));
        auto* twin = Hold(static_cast<qzcDxMaterial*>(qzCreate(qzDX_MATERIAL_ID)));
        // The twin is tied to its material here, but no texture is bound until a test calls
        // InitGfx or Synchronize.
        twin->SetOwner(material);
        return {material, twin};
    }
    qzcDxTexture* WhiteTwin() const { return static_cast<qzcDxTexture*>(device->GetWhiteTexture()->GetRender()); }
    D3DVIEWPORT9 DeviceViewport() const
    {
        D3DVIEWPORT9 viewport{};
        device->GetDevice()->GetViewport(&viewport);
        return viewport;
    }

    TestDxGfx* device = nullptr;
    std::vector<qzcReference*> held;
};

TEST_F(MaterialFrameTest, SlotsStartWhite)
{
    auto [material, twin] = NewMaterial(kMaterialADST1);
    ASSERT_NE(WhiteTwin(), nullptr);
    for (int32_t slot = 0; slot < qzcDxMaterial::kSlots; ++slot)
        EXPECT_EQ(twin->GetTextureTwin(slot), WhiteTwin()) << slot;
    // An index without a slot answers null, not white, so the two cases can be told apart.
    EXPECT_EQ(twin->GetTextureTwin(8), nullptr);
    EXPECT_EQ(twin->GetStamp(), -1);
}

TEST_F(MaterialFrameTest, UnuploadableTextureBecomesWhiteInTheMaterialToo)
{
    auto [material, twin] = NewMaterial(kMaterialADST2);
    qzcTexture* good = NewTexture("good");
    qzcTexture* broken = NewTexture("broken", false);
    material->SetTexture(good, 0);
    material->SetTexture(broken, 1);
    // The missing bitmap does not make the call fail. Slot 1 falls back to white in the twin and
    // in the material, slot 0 keeps its own texture, and the material's texture mark is cleared.
    EXPECT_EQ(twin->InitGfx(material), qzOK);
    EXPECT_EQ(twin->GetTextureTwin(0), good->GetRender());
    EXPECT_NE(static_cast<qzcDxTexture*>(twin->GetTextureTwin(0))->GetTexture(), nullptr);
    EXPECT_EQ(twin->GetTextureTwin(1), WhiteTwin());
    EXPECT_EQ(material->GetTexture(1), device->GetWhiteTexture());
    EXPECT_EQ(material->GetTexture(0), good);
    EXPECT_EQ(material->IsTextureDirty(), 0);
    // Slots from the count on keep what they had.
    EXPECT_EQ(twin->GetTextureTwin(2), WhiteTwin());
}

TEST_F(MaterialFrameTest, EqualTextureNamesShareOneTwin)
{
    auto [first, firstTwin] = NewMaterial(kMaterialADST1);
    auto [second, secondTwin] = NewMaterial(kMaterialADST1);
    qzcTexture* a = NewTexture("stone");
    qzcTexture* b = NewTexture("stone");
    first->SetTexture(a, 0);
    second->SetTexture(b, 0);
    // The order decides who wins: the first material registers its "stone" with the device, and
    // the second then finds that name taken. Its own texture b is replaced by a, in the material
    // as well as in the twin.
    firstTwin->InitGfx(first);
    secondTwin->InitGfx(second);
    EXPECT_EQ(firstTwin->GetTextureTwin(0), secondTwin->GetTextureTwin(0));
    EXPECT_EQ(second->GetTexture(0), a);
    EXPECT_EQ(device->FindTexture("stone"), a);
}

TEST_F(MaterialFrameTest, SynchronizeCopiesFlagsAndStampAndRebindsChangedTextures)
{
    auto [material, twin] = NewMaterial(kMaterialADST1);
    material->SetFlags(qzFlags(qzMATERIAL_TRANSPARENT | qzMATERIAL_TWO_SIDED));
    // With the texture mark off, the first synchronisations deal with flags and stamp alone.
    material->DirtyTexture(0);
    // Two empty renders bring the device's frame number to 2, a value that cannot be mistaken for
    // the initial stamp of -1.
    device->Render(nullptr, nullptr);
    device->Render(nullptr, nullptr);
    ASSERT_EQ(device->GetFrame(), 2u);
    twin->Synchronize(material);
    EXPECT_EQ(twin->GetFlags(), qzMATERIAL_TRANSPARENT | qzMATERIAL_TWO_SIDED);
    EXPECT_EQ(twin->GetStamp(), -1);  // never changed
    material->Dirty();
    twin->Synchronize(material);
    EXPECT_EQ(twin->GetStamp(), 2);
    // Changed every frame: the device's frame, whatever the material says.
    material->SetFlags(qzFlags(qzcDxMaterial::kChangedEveryFrame));
    // The material was last stamped in frame 2 and is not dirtied again, so a twin stamp of 3 can
    // only come from the device's frame.
    device->Render(nullptr, nullptr);
    twin->Synchronize(material);
    EXPECT_EQ(twin->GetStamp(), 3);

    qzcTexture* texture = NewTexture("late");
    material->SetTexture(texture, 0);
    // Marks the textures as changed, so that Synchronize binds slot 0 again without another
    // InitGfx.
    material->DirtyTexture(1);
    twin->Synchronize(material);
    EXPECT_EQ(twin->GetTextureTwin(0), texture->GetRender());
    EXPECT_EQ(material->IsTextureDirty(), 0);
}

TEST_F(MaterialFrameTest, FrameCopyKeepsTheChangeForOneSynchronisation)
{
    auto* frame = Hold(static_cast<qzcFrame*>(qzCreate(kFrameClass)));
    auto* twin = Hold(static_cast<qzcDxFrame*>(qzCreate(qzDX_FRAME_ID)));
    ASSERT_NE(twin, nullptr);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.1f, 0.2f, 0.3f), qzsPoint3f(0.6f, 0.7f, 0.8f)));
    frame->SetColor(qzsColor32(0.25f, 0.5f, 0.75f, 0.4f));
    frame->SetRotation(qzsPoint3f(0.5f, 0.5f, 1.25f));
    frame->EnableAdditive(1);
    ASSERT_TRUE(frame->GetFlags().isEnable(qzFRAME_CHANGED));
    twin->Synchronize(frame);
    // Synchronize hands the changed flag over: the twin gets it and the engine frame loses it. The
    // second call below overwrites the twin's flags, so a change is seen there for exactly one
    // synchronisation.
    EXPECT_EQ(twin->GetFlags(), qzFRAME_CHANGED | qzFRAME_ADDITIVE);
    EXPECT_FALSE(frame->GetFlags().isEnable(qzFRAME_CHANGED));
    EXPECT_EQ(twin->GetBounds().z0, 0.3f);
    EXPECT_EQ(twin->GetBounds().x1, 0.6f);
    EXPECT_EQ(twin->GetColor().a, 0.4f);
    EXPECT_EQ(twin->GetRotation().z, 1.25f);
    twin->Synchronize(frame);
    EXPECT_EQ(twin->GetFlags(), qzFRAME_ADDITIVE);
}

TEST_F(MaterialFrameTest, FramesAreOrderedByAscendingDepth)
{
    qzcFrame* frames[2];
    const float depths[2] = {0.5f, 0.2f};
    for (int i = 0; i < 2; ++i) {
        frames[i] = Hold(static_cast<qzcFrame*>(qzCreate(kFrameClass)));
        // Only the near depth z0 differs. Frame 0 at 0.5 compares greater than frame 1 at 0.2, so
        // frame 1 sorts first; equal depths give 0.
        frames[i]->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, depths[i]), qzsPoint3f(1.0f, 1.0f, 1.0f)));
    }
    // Without twins the engine frames' own depths count.
    EXPECT_EQ(qzDxCompareFrames(frames[0], frames[1]), 1);
    EXPECT_EQ(qzDxCompareFrames(frames[1], frames[0]), -1);
    EXPECT_EQ(qzDxCompareFrames(frames[0], frames[0]), 0);
}

TEST_F(MaterialFrameTest, ViewportsAreClampedIntoTheMainViewport)
{
    device->SetMainViewport(qzsRect(0, 0, 64, 48));
    // The edges are clamped, then truncated, then subtracted. Across, -10 to 30.9 becomes 0 to 30,
    // width 30. Down, 8.7 to 100 becomes 8 to 48, height 40; subtracting before truncating would
    // give 39.
    EXPECT_EQ(device->ApplyViewport(qzsRect(-10.0f, 8.7f, 30.9f, 100.0f)), 0);
    D3DVIEWPORT9 viewport = DeviceViewport();
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 8u);
    EXPECT_EQ(viewport.Width, 30u);
    EXPECT_EQ(viewport.Height, 40u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    EXPECT_EQ(device->GetViewport().x0, -10.0f);  // the rectangle is kept as asked

    // Outside: the device viewport stays as it was.
    EXPECT_EQ(device->ApplyViewport(qzsRect(70, 50, 90, 60)), -1);
    viewport = DeviceViewport();
    EXPECT_EQ(viewport.Y, 8u);
    EXPECT_EQ(viewport.Width, 30u);
    // Both edges truncate to 10, so an area that is not empty in floats is still refused.
    EXPECT_EQ(device->ApplyViewport(qzsRect(10, 10, 10.5f, 40)), -1);  // width truncates to 0
}

TEST_F(MaterialFrameTest, RenderTargetSwitchRestoresTheBackBuffer)
{
    auto* target = Hold(static_cast<qzcTextureRender*>(qzCreate(kTextureRenderClass)));
    target->SetWidth(32);
    target->SetHeight(16);
    // The surface has to exist before the twin is asked for it and before the device can switch to
    // it.
    ASSERT_EQ(target->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxTextureRender*>(target->GetRender());
    ASSERT_NE(twin->GetRenderSurface(), nullptr);
    EXPECT_EQ(device->SetRenderTarget(target), 0);
    IDirect3DSurface9* drawn = nullptr;
    // Direct3D adds a reference to each surface it returns from such a getter, so every one
    // fetched in this test is released again.
    device->GetDevice()->GetRenderTarget(0, &drawn);
    EXPECT_EQ(drawn, twin->GetRenderSurface());
    if (drawn)
        drawn->Release();
    EXPECT_EQ(device->GetRenderTarget(), target);
    // The switch also sets the main viewport to the target's 32x16, which later viewports are
    // clamped into.
    EXPECT_EQ(device->GetMainViewport().x1, 32.0f);
    EXPECT_EQ(device->GetMainViewport().y1, 16.0f);
    EXPECT_EQ(DeviceViewport().Width, 32u);
    IDirect3DSurface9* depth = nullptr;
    device->GetDevice()->GetDepthStencilSurface(&depth);
    // An off-screen target draws with the shared depth surface, while the back buffer has its own,
    // checked after the switch back.
    EXPECT_EQ(depth, device->GetSharedDepthSurface());
    if (depth)
        depth->Release();

    // Null means the back buffer. Colour surface, depth surface and both viewports must all
    // return, or later drawing would stay confined to 32x16.
    EXPECT_EQ(device->SetRenderTarget(nullptr), 0);
    EXPECT_EQ(device->GetRenderTarget(), nullptr);
    IDirect3DSurface9* colour = nullptr;
    device->GetDevice()->GetRenderTarget(0, &colour);
    EXPECT_EQ(colour, device->GetBackBufferSurface());
    device->GetDevice()->GetDepthStencilSurface(&depth);
    EXPECT_EQ(depth, device->GetMainDepthSurface());
    for (IDirect3DSurface9* surface : {colour, depth})
        if (surface)
            surface->Release();
    EXPECT_EQ(device->GetMainViewport().x1, 64.0f);
    EXPECT_EQ(device->GetMainViewport().y1, 48.0f);
    EXPECT_EQ(DeviceViewport().Width, 64u);
    EXPECT_EQ(DeviceViewport().Height, 48u);
}

TEST_F(MaterialFrameTest, LinesListHoldsItsTwinsUntilCleared)
{
    // A material twin serves as the entry, as the list accepts any renderable.
    auto* lines = Hold(static_cast<qzcRenderable*>(qzCreate(qzDX_MATERIAL_ID)));
    const int32_t count = lines->GetCount();
    device->AddLines(lines);
    // Null is ignored: the list stays at one entry, which holds one reference until ClearLines
    // gives it back.
    device->AddLines(nullptr);
    EXPECT_EQ(device->GetLines().size(), 1);
    EXPECT_EQ(lines->GetCount(), count + 1);
    device->ClearLines();
    EXPECT_EQ(device->GetLines().size(), 0);
    EXPECT_EQ(lines->GetCount(), count);
}

TEST_F(MaterialFrameTest, VertexBuffersAreMadeOrRefusedWithThree)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer), qzOK);
    ASSERT_NE(buffer, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 96u);
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ));
    buffer->Release();
    // A non-null value, never dereferenced, is put in first. The null found after the refused
    // zero-length request therefore proves that the call cleared the pointer itself.
    buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(&buffer);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &buffer), qzNO_RENDERER);
    EXPECT_EQ(buffer, nullptr);
}

} // namespace
