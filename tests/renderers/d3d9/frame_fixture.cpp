// The 2D frame twins' test classes and fixture (see frame_fixture.h).
#include "tests/renderers/d3d9/frame_fixture.h"

#include <string>

namespace {

// Lets the engine's own 2D frames be drawn one frame at a time on a real device, with twins from
// the test classes. SetUp registers those classes and creates the device, whose Create picks the
// twin for each frame kind. A test then calls BeginFrame, draws, optionally probes depth, and
// reads pixels with EndFrame. TearDown releases what `held` collected and undoes the registration.
constexpr uint32_t kFramePictureClass = 27;
constexpr uint32_t kFrameTextClass = 36;
constexpr uint32_t kFrameUVClass = 48;
constexpr uint32_t kFrameBackgroundClass = 55;
constexpr uint32_t kFrameBackgroundFramesClass = 56;

// SetUp registers from this table and TearDown unregisters from it, so a new twin class belongs
// here as well as in the switch of Create.
qzsClassInfo* const kTestClasses[] = {
    TestFramePicture::StaticClass(),   TestFrameBackground::StaticClass(), TestFrameBackgroundFrames::StaticClass(),
    TestFrameText::StaticClass(),      TestFrameUV::StaticClass(),         FrameTestGfx::StaticClass(),
};

} // namespace

QZ_DEFINE_CLASS(TestFramePicture, TestFramePicture, 0xFF000710u, {0x200000A})
QZ_DEFINE_CLASS(TestFrameBackground, TestFrameBackground, 0xFF000711u, {0xFF000710u})
QZ_DEFINE_CLASS(TestFrameBackgroundFrames, TestFrameBackgroundFrames, 0xFF000712u, {0xFF000710u})
QZ_DEFINE_CLASS(TestFrameText, TestFrameText, 0xFF000713u, {0x200000A})
QZ_DEFINE_CLASS(TestFrameUV, TestFrameUV, 0xFF000714u, {0x200000A})
QZ_DEFINE_CLASS(FrameTestGfx, FrameTestGfx, 0xFF000715u, {TestDxGfx::kId})

qzcRenderable* FrameTestGfx::Create(uint32_t classId)
{
    // Class 27, for example, becomes a TestFramePicture, made by its own id 0xFF000710; kinds not
    // listed fall through to the base device.
    switch (classId) {
    case kFramePictureClass: return static_cast<qzcRenderable*>(qzCreate(TestFramePicture::StaticClass()->id));
    case kFrameBackgroundClass: return static_cast<qzcRenderable*>(qzCreate(TestFrameBackground::StaticClass()->id));
    case kFrameBackgroundFramesClass:
        return static_cast<qzcRenderable*>(qzCreate(TestFrameBackgroundFrames::StaticClass()->id));
    case kFrameTextClass: return static_cast<qzcRenderable*>(qzCreate(TestFrameText::StaticClass()->id));
    case kFrameUVClass: return static_cast<qzcRenderable*>(qzCreate(TestFrameUV::StaticClass()->id));
    default: return TestDxGfx::Create(classId);
    }
}

void FrameTest::SetUp()
{
    DxTest::SetUp();
    for (qzsClassInfo* record : kTestClasses)
        ASSERT_EQ(qzRegisterUserClass(record), qzOK);
    // With this link set, asking qzCreate for the plain qzcGfx class yields a FrameTestGfx, which
    // the cast below relies on and the Class() check confirms.
    qzcDxGfx::StaticClass()->overrideLink = FrameTestGfx::StaticClass();
    qzsGfxInfo settings = SmallSettings();
    settings.width = kWidth;
    settings.height = kHeight;
    gfx = static_cast<FrameTestGfx*>(qzCreate(qzcGfx::StaticClass()->id));
    ASSERT_NE(gfx, nullptr);
    ASSERT_EQ(gfx->Class(), FrameTestGfx::StaticClass());
    ASSERT_EQ(gfx->Init(settings), qzOK);
    d3d = gfx->GetDevice();
    log.Clear();
}

void FrameTest::TearDown()
{
    // `gfx` is still null if SetUp stopped early.
    while (gfx && gfx->GetCamera())
        gfx->PopCamera();
    // Newest first, so a frame goes before the texture it was given.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        (*it)->Release();
    held.clear();
    DxTest::TearDown();
    for (qzsClassInfo* record : kTestClasses)
        qzUnregisterUserClass(record);
}

qzcTexture* FrameTest::NewTexture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    qzcBitmap* bitmap = SolidBitmap(width, height, 0);
    // Four bytes a pixel: a 4 x 4 texture needs 16 words, 64 bytes.
    bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels.data()), int32_t(pixels.size() * 4));
    auto* texture = New<qzcTexture>(qzcTexture::StaticClass()->id);
    // Textures are shared by name: each its own.
    texture->SetName(("texture" + std::to_string(++textures)).c_str());
    texture->SetBitmap(bitmap);
    return texture;
}

void FrameTest::BeginFrame(float clearDepth, D3DCOLOR cleared)
{
    // Binding a render target resets the viewport, and Clear fills only the current viewport, so
    // the order is target, viewport, clear.
    d3d->SetRenderTarget(0, gfx->GetBackBufferSurface());
    d3d->SetDepthStencilSurface(gfx->GetMainDepthSurface());
    SetViewport(qzsRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, cleared, clearDepth, 0);
    d3d->BeginScene();
    qzDxSetFrameState(d3d);
}

void FrameTest::SetViewport(const qzsRect& rect) { gfx->ApplyViewport(rect); }

void FrameTest::Probe(float z, D3DCOLOR color)
{
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Probing leaves the stored depth as it was. A probe at 0.7 is hidden over 0.505 and shows
    // over 0.960.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetTexture(0, nullptr);
    // Corners are in pixels and reach one past each edge, so the border pixels are covered too.
    const qzsDxFrameVertex quad[4] = {{-1, -1, z, 1, color, 0, 0},
                                      {float(kWidth + 1), -1, z, 1, color, 0, 0},
                                      {-1, float(kHeight + 1), z, 1, color, 0, 0},
                                      {float(kWidth + 1), float(kHeight + 1), z, 1, color, 0, 0}};
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(qzsDxFrameVertex));
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
}

std::vector<uint32_t> FrameTest::EndFrame()
{
    d3d->EndScene();
    return ReadColorSurface(d3d, gfx->GetBackBufferSurface());
}
