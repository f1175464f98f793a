// Mesh test helpers (see mesh_fixtures.h).
#include "tests/engine/scene/meshes/mesh_fixtures.h"

#include <cstdarg>

// Gives the mesh tests a reference transform in double precision and a renderer that draws nothing
// but logs what it is asked. RecordingGfx notes the class id of each twin request and answers with
// a RecordingTwin, which appends its calls to static lists. Those lists outlive the twins and are
// shared between tests, so MeshGfxTest::SetUp clears them before it creates the renderer.
Point3d Apply(const Affine& m, const qzsPoint3f& p)
{
    const double v[3] = {p.x, p.y, p.z};
    double out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + m.m[3][c];
    return {out[0], out[1], out[2]};
}

void ExpectPointNear(const qzsPoint3f& actual, const Point3d& expected, double tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " z";
}

// ------------------------------------------------------------ recording renderer

std::vector<std::string> RecordingTwin::calls;
void* RecordingTwin::lastContext = nullptr;
void* RecordingTwin::lockAnswer = nullptr;
std::vector<uint32_t> RecordingGfx::created;

QZ_DEFINE_CLASS(RecordingTwin, RecordingTwin, 0xFF000A01u, {1})
QZ_DEFINE_CLASS(RecordingGfx, RecordingGfx, 0xFF000A02u, {19})

namespace {

std::string OwnerName(qzcRenderable* twin)
{
    qzcReference* owner = static_cast<qzcReference*>(twin->GetOwner());
    return owner ? std::to_string(owner->Class()->id) : "none";
}

} // namespace

qzEcode RecordingTwin::InitGfx(void* context)
{
    calls.push_back("init " + OwnerName(this));
    lastContext = context;
    return qzOK;
}

void RecordingTwin::ReleaseGfx(void* context)
{
    calls.push_back("release " + OwnerName(this));
    lastContext = context;
}

void RecordingTwin::Synchronize(void*) { calls.push_back("sync " + OwnerName(this)); }

// The first variable argument is read as a pointer whatever the command is, so a caller has to
// pass one. The answer is whatever the test has put in lockAnswer, null after SetUp.
void* RecordingTwin::Do(int32_t command, ...)
{
    va_list args;
    va_start(args, command);
    void* view = va_arg(args, void*);
    va_end(args);
    calls.push_back("do " + std::to_string(command));
    lastContext = view;
    return lockAnswer;
}

qzcRenderable* RecordingGfx::Create(uint32_t classId)
{
    created.push_back(classId);
    return static_cast<qzcRenderable*>(qzCreate(RecordingTwin::kId));
}

void MeshGfxTest::SetUp()
{
    SceneTest::SetUp();
    // Both classes are registered before anything is created, because the renderer and its twins
    // are made through qzCreate from their class ids.
    ASSERT_EQ(qzRegisterUserClass(RecordingTwin::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(RecordingGfx::StaticClass()), qzOK);
    RecordingTwin::calls.clear();
    RecordingTwin::lastContext = nullptr;
    RecordingTwin::lockAnswer = nullptr;
    RecordingGfx::created.clear();
    gfx = static_cast<qzcGfx*>(qzCreate(RecordingGfx::kId));
    ASSERT_NE(gfx, nullptr);
    gfx->AddRef();
}

void MeshGfxTest::TearDown()
{
    // The renderer is released while its class is still registered. The override links of the two
    // base classes are then reset before the recording classes are unregistered, so the next test
    // starts with neither base class redirected.
    gfx->Release();
    qzcGfx::StaticClass()->overrideLink = nullptr;
    qzcRenderable::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(RecordingGfx::StaticClass());
    qzUnregisterUserClass(RecordingTwin::StaticClass());
    SceneTest::TearDown();
}
