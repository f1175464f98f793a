// Frame test helpers (see frame_fixtures.h).
#include "tests/engine/scene/frames/frame_fixtures.h"

// These definitions give the engine a test renderer and a twin class that counts its calls. SetUp
// registers both classes, links FrameTwin as the override of qzcRenderable, and only then creates
// the renderer; TearDown undoes this in reverse. The counters are static and shared by all twins,
// so SetUp clears them for each test.
QZ_DEFINE_CLASS(FrameTwin, FrameTwin, FrameTwin::kId, {1})
QZ_DEFINE_CLASS(FrameGfx, FrameGfx, FrameGfx::kId, {19})

int FrameTwin::inits, FrameTwin::releases, FrameTwin::renders;
void* FrameTwin::lastContext;

qzEcode FrameTwin::InitGfx(void*) { return ++inits, qzOK; }
void FrameTwin::ReleaseGfx(void*) { ++releases; }

void FrameTwin::Render(void* context)
{
    ++renders;
    lastContext = context;
}

void FrameTwin::Synchronize(void* owner)
{
    qzcFrame* frame = static_cast<qzcFrame*>(owner);
    flags = frame->GetFlags().word();
    bounds = frame->GetBounds();
    // Lowers the flag on the frame only; the twin's copy still shows whether it was raised.
    frame->SetFlags(flags & ~qzFRAME_CHANGED);
}

void FrameGfxTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_EQ(qzRegisterUserClass(FrameTwin::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(FrameGfx::StaticClass()), qzOK);
    qzcRenderable::StaticClass()->overrideLink = FrameTwin::StaticClass();
    FrameTwin::inits = FrameTwin::releases = FrameTwin::renders = 0;
    FrameTwin::lastContext = nullptr;
    gfx = static_cast<FrameGfx*>(qzCreate(FrameGfx::kId));
    ASSERT_NE(gfx, nullptr);
    gfx->AddRef();
    gfx->SetDisplay(qzsRect(0.0f, 0.0f, 640.0f, 480.0f));
}

void FrameGfxTest::TearDown()
{
    // TearDown also runs after a failed assertion in SetUp, when gfx may still be null.
    if (gfx)
        gfx->Release();
    // Unlinked before unregistering, so no engine class refers to an unregistered one.
    qzcRenderable::StaticClass()->overrideLink = nullptr;
    qzcGfx::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(FrameGfx::StaticClass());
    qzUnregisterUserClass(FrameTwin::StaticClass());
    SceneTest::TearDown();
}

qztArray<uint16_t> Text16(const char16_t* text)
{
    qztArray<uint16_t> out;
    for (; *text; ++text)
        out.add(uint16_t(*text));
    return out;
}
