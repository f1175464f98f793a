// Material test helpers (see material_fixtures.h).
#include "tests/engine/scene/materials/material_fixtures.h"

// Supplies byte strings, filtered log lines and textures to the material tests, and swaps test
// classes into the engine so that a test can watch twin calls, set the frame or fix timer steps.
// Each fixture registers its classes and then hangs one on the overrideLink of an engine class, so
// objects the engine makes itself become test objects. Tests reach those through static counters
// and a static step. TearDown undoes the steps in reverse, because links and registrations are
// global state.
std::string BodyOf(const std::vector<ChunkBytes>& chunks, const std::string& tag)
{
    for (const ChunkBytes& c : chunks)
        if (c.tag == tag)
            return c.body;
    return "<none>";
}

std::vector<std::string> Complaints(const CaptureLog& log)
{
    std::vector<std::string> out;
    for (const LogLine& line : log.lines)
        if (line.kind != LogLine::Print)
            out.push_back(line.text);
    return out;
}

std::string Floats(std::initializer_list<float> values)
{
    std::string s;
    for (float v : values)
        s += SceneFileBuilder::F32(v);
    return s;
}

std::string Words(std::initializer_list<uint32_t> values)
{
    std::string s;
    for (uint32_t v : values)
        s += SceneFileBuilder::U32(v);
    return s;
}

qztPtr<qzcTexture> MakeTexture(const char* name)
{
    qztPtr<qzcTexture> t(New<qzcTexture>());
    t->SetName(name);
    return t;
}

int CountingTwin::inits, CountingTwin::releases, CountingTwin::syncs;
void* CountingTwin::lastOwner;
std::vector<void*> CountingTwin::opened;

QZ_DEFINE_CLASS(CountingTwin, CountingTwin, 0xFF000B01u, {1})
QZ_DEFINE_CLASS(StampGfx, StampGfx, 0xFF000B02u, {19})
QZ_DEFINE_CLASS(StepTimer, StepTimer, 0xFF000B03u, {0x01000001u})

float StepTimer::step = 0.0f;

qzEcode CountingTwin::InitGfx(void* owner)
{
    ++inits;
    lastOwner = owner;
    opened.push_back(owner);
    return qzOK;
}

void CountingTwin::ReleaseGfx(void* owner)
{
    ++releases;
    lastOwner = owner;
}

void CountingTwin::Synchronize(void* owner)
{
    ++syncs;
    lastOwner = owner;
}

void MaterialGfxTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_EQ(qzRegisterUserClass(CountingTwin::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(StampGfx::StaticClass()), qzOK);
    qzcRenderable::StaticClass()->overrideLink = CountingTwin::StaticClass();
    // Statics keep their values from one test to the next, so the counts start over here.
    CountingTwin::inits = CountingTwin::releases = CountingTwin::syncs = 0;
    CountingTwin::lastOwner = nullptr;
    CountingTwin::opened.clear();
    gfx = static_cast<StampGfx*>(qzCreate(StampGfx::kId));
    ASSERT_NE(gfx, nullptr);
    // The fixture's own reference, given back by the Release in TearDown.
    gfx->AddRef();
}

void MaterialGfxTest::TearDown()
{
    // Still null when an ASSERT in SetUp returned before the renderer was made.
    if (gfx)
        gfx->Release();
    qzcRenderable::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(StampGfx::StaticClass());
    qzUnregisterUserClass(CountingTwin::StaticClass());
    SceneTest::TearDown();
}

void StepTimerTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_EQ(qzRegisterUserClass(StepTimer::StaticClass()), qzOK);
    qzcTimer::StaticClass()->overrideLink = StepTimer::StaticClass();
    StepTimer::step = 0.0f;
}

void StepTimerTest::TearDown()
{
    // Unlinked first, so that the link does not lead to an unregistered class.
    qzcTimer::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(StepTimer::StaticClass());
    SceneTest::TearDown();
}
