// Dynamic mesh twins of the shader renderer: the lock requests of a fill
// answered as the buffers grow (new or missing buffers told in the flags
// word), one fill a frame whatever the number of objects and passes,
// nothing drawn without triangles, buffers given up at a reset and made
// again by the next fill, and the fill run on the render thread. Pixels
// are the glowing material's colour, computed here.
#include <thread>

#include "platform/gfx/gfx.h"

#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace sector_scene;

constexpr uint32_t kDynamicMeshClass = 84;
constexpr float kHalf = 20.0f;

// What a fill does in a frame: its lock requests in order, and what it
// answers. The results are kept for the test to read.
struct FillScript {
    std::vector<qzsMeshDynamicVB> requests;
    std::vector<int64_t> answers;  // flags word answered, -1 for null
    bool writeSquare = true;
    bool answer = true;
    int calls = 0;
    qzcObject* lastObject = nullptr;
    std::thread::id thread;
    qzcReference* openDuringFill = nullptr;
};
FillScript g_script;

// Writes a square of half-edge kHalf at z = 0 facing +z, vertices 0-3 and
// indices 0-5, into whatever the request locked.
void WriteSquare(const qzsMeshDynamicVB& view)
{
    const float corners[4][2] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
    for (int k = 0; k < 4 && k < view.vertexCount; ++k) {
        if (view.positions) {
            view.positions[k * 3] = corners[k][0];
            view.positions[k * 3 + 1] = corners[k][1];
            view.positions[k * 3 + 2] = 0.0f;
        }
        if (view.normals) {
            view.normals[k * 3] = view.normals[k * 3 + 1] = 0.0f;
            view.normals[k * 3 + 2] = 1.0f;
        }
        if (view.texCoords)
            view.texCoords[k * 2] = view.texCoords[k * 2 + 1] = 0.5f;
    }
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6 && k < view.indexCount && view.indices; ++k)
        view.indices[k] = order[k];
}

bool Fill(qzcObject* object)
{
    ++g_script.calls;
    g_script.lastObject = object;
    g_script.thread = std::this_thread::get_id();
    if (g_script.openDuringFill)
        qzGetGfxHandle()->Open(g_script.openDuringFill, 0, nullptr);  // passes: the opening flag is held
    auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
    g_script.answers.clear();
    for (qzsMeshDynamicVB request : g_script.requests) {
        qzsMeshDynamicVB* locked = mesh->Lock(&request);
        g_script.answers.push_back(locked ? int64_t(locked->flags) : -1);
        if (locked && g_script.writeSquare && request.firstVertex == 0)
            WriteSquare(request);
    }
    return g_script.answer;
}

qzsMeshDynamicVB Request(uint32_t flags, int32_t firstVertex, int32_t vertices, int32_t firstIndex = 0,
                         int32_t indices = 0)
{
    qzsMeshDynamicVB request{};
    request.flags = flags;
    request.firstVertex = firstVertex;
    request.vertexCount = vertices;
    request.firstIndex = firstIndex;
    request.indexCount = indices;
    return request;
}

class DynamicMeshTest : public SceneTwinTest {
protected:
    void SetUp() override
    {
        SceneTwinTest::SetUp();
        g_script = FillScript();
        g_script.requests = {Request(15, 0, 4, 0, 6)};
        sector = NewSector();
        camera = NewCamera(0.0f, 0.0f, 10.0f);
        mesh = NewDynamicMesh();
    }
    qzcMeshDynamic* NewDynamicMesh()
    {
        auto* dynamic = New<qzcMeshDynamic>(kDynamicMeshClass);
        dynamic->Init(Fill, nullptr);
        dynamic->SetDrawInterval(0, 2);
        dynamic->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 2.0f * kHalf});
        return dynamic;
    }
    qzcDxsMeshDynamic* Twin() const { return static_cast<qzcDxsMeshDynamic*>(mesh->GetRender()); }
    // One frame of the camera, then the device's next frame.
    void NextFrame()
    {
        Frame(sector, camera);
        gfx->Render(nullptr, nullptr);
    }
    std::array<int, 4> Middle() { return BackPixel(kWidth / 2, kHeight / 2); }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
    qzcMeshDynamic* mesh = nullptr;
};

TEST_F(DynamicMeshTest, LockRequestsAnswerWhichBuffersAreNew)
{
    ASSERT_STREQ(Twin()->Class()->name, "DxsMeshDynamic");
    NewObject(mesh, {Glowing(0.2f, 0.4f, 0.6f)}, sector);
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);  // nothing is made before the first fill
    const struct {
        const char* what;
        qzsMeshDynamicVB request;
        int64_t answer;
        int32_t vertices, indices;
    } frames[] = {
        {"first lock makes every buffer", Request(15, 0, 100, 0, 300), 15, 100, 300},
        {"smaller keeps them", Request(15, 0, 50, 0, 150), 0, 100, 300},
        {"vertices past the end grow the vertex buffers", Request(7, 90, 40), 7, 130, 300},
        {"a start past the capacity is refused", Request(1, 131, 1), -1, 130, 300},
        {"indices past the end grow the index buffer", Request(8, 0, 0, 290, 20), 8, 130, 310},
    };
    for (const auto& frame : frames) {
        g_script.requests = {frame.request};
        NextFrame();
        ASSERT_EQ(g_script.answers.size(), 1u) << frame.what;
        EXPECT_EQ(g_script.answers[0], frame.answer) << frame.what;
        EXPECT_EQ(Twin()->GetVertexCapacity(), frame.vertices) << frame.what;
        EXPECT_EQ(Twin()->GetIndexCapacity(), frame.indices) << frame.what;
    }
    // A reset gives the buffers up: the next fill's first lock finds them
    // all missing.
    gfx->RequestDataReset();
    EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);
    g_script.requests = {Request(15, 0, 4, 0, 6)};
    NextFrame();
    EXPECT_EQ(g_script.answers, std::vector<int64_t>{15});
    // Outside a fill nothing is locked.
    qzsMeshDynamicVB outside = Request(1, 0, 4);
    EXPECT_EQ(mesh->Lock(&outside), nullptr);
}

TEST_F(DynamicMeshTest, IndicesAloneOnAFreshMeshTellTheVertexBuffersMissing)
{
    NewObject(mesh, {Glowing(0.2f, 0.4f, 0.6f)}, sector);
    g_script.requests = {Request(8, 0, 0, 0, 6)};
    NextFrame();
    EXPECT_EQ(g_script.answers, std::vector<int64_t>{15});
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);
    EXPECT_EQ(Twin()->GetIndexCapacity(), 6);
}

// Locks of no vertices and no indices before the buffers exist (the first
// fill, and the first after a reset) lock nothing and tell every buffer
// missing; a fill that locks only those draws nothing, and the next lock
// of a real range makes the buffers and draws.
TEST_F(DynamicMeshTest, EmptyLocksBeforeTheBuffersExistTellThemMissing)
{
    NewObject(mesh, {Glowing(0.2f, 0.4f, 0.6f)}, sector);
    const qzsMeshDynamicVB empty = Request(15, 0, 0, 0, 0);
    g_script.requests = {empty, Request(7, 0, 0), Request(8, 0, 0, 0, 0)};
    NextFrame();
    EXPECT_EQ(g_script.answers, (std::vector<int64_t>{15, 15, 15}));
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);
    EXPECT_EQ(Twin()->GetIndexCapacity(), 0);
    EXPECT_PIXEL_NEAR(Middle(), 0, 0, 0, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_script.requests = {empty, Request(15, 0, 4, 0, 6)};
        NextFrame();
        EXPECT_EQ(g_script.answers, (std::vector<int64_t>{15, 15}));
        EXPECT_PIXEL_NEAR(Middle(), Byte(0.2), Byte(0.4), Byte(0.6), 2);
        // A reset gives the buffers up again.
        gfx->RequestDataReset();
        EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    }
}

TEST_F(DynamicMeshTest, TwoObjectsGetOneFillAFrameAndBothDraw)
{
    const float colours[2][3] = {{0.2f, 0.4f, 0.6f}, {0.8f, 0.6f, 0.2f}};
    qzcObject* left = NewObject(mesh, {Glowing(colours[0][0], colours[0][1], colours[0][2])}, sector, At(-kHalf, 0, 0));
    qzcObject* right = NewObject(mesh, {Glowing(colours[1][0], colours[1][1], colours[1][2])}, sector, At(kHalf, 0, 0));
    ASSERT_EQ(ObjectTwin(left)->GetItems().size(), 1u);
    ASSERT_EQ(ObjectTwin(right)->GetItems().size(), 1u);
    for (int frame = 1; frame <= 3; ++frame) {
        NextFrame();
        EXPECT_EQ(g_script.calls, frame);
        EXPECT_TRUE(g_script.lastObject == left || g_script.lastObject == right);
    }
    // Drawn into a shadow map first in the next frame: the fill runs
    // there, at the first drawing operation, and its triangles count in
    // the shadow pass.
    const uint32_t passPolygons = gfx->GetStat()->passPolygons;
    int32_t punchThrough = -1;
    device->BeginScene();
    Twin()->DrawShadowCaster(ObjectTwin(left), &punchThrough, nullptr, nullptr);
    device->EndScene();
    EXPECT_EQ(gfx->GetStat()->passPolygons, passPolygons + 2);
    EXPECT_EQ(g_script.calls, 4);
    // Each half of the picture shows its object's colour; the drawings in
    // the same device frame (passes, a further camera) fill nothing more.
    Frame(sector, camera);
    EXPECT_EQ(g_script.calls, 4);
    Frame(sector, camera);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const float* colour = colours[side];
        EXPECT_PIXEL_NEAR(BackPixel(side ? 3 * kWidth / 4 : kWidth / 4, kHeight / 2), Byte(colour[0]), Byte(colour[1]),
                          Byte(colour[2]), 2);
    }
    EXPECT_EQ(g_script.calls, 4);
}

TEST_F(DynamicMeshTest, NothingToDrawDrawsNothing)
{
    NewObject(mesh, {Glowing(0.2f, 0.4f, 0.6f)}, sector);
    NextFrame();
    Frame(sector, camera);
    EXPECT_PIXEL_NEAR(Middle(), Byte(0.2), Byte(0.4), Byte(0.6), 2);
    const struct {
        const char* what;
        bool answer;
        int32_t triangles;
    } rows[] = {{"a fill answering false", false, 2}, {"a triangle count of 0", true, 0}};
    for (const auto& row : rows) {
        g_script.answer = row.answer;
        mesh->SetDrawInterval(0, row.triangles);
        gfx->Render(nullptr, nullptr);
        Frame(sector, camera);
        SCOPED_TRACE(row.what);
        EXPECT_PIXEL_NEAR(Middle(), 0, 0, 0, 0);
    }
}

TEST_F(DynamicMeshTest, RefusedCreationsLeaveNoCapacityAndTheNextFrameMakesThemAgain)
{
    NewObject(mesh, {Glowing(0.2f, 0.4f, 0.6f)}, sector);
    const struct {
        const char* what;
        int vertexBuffers, indexBuffers;
    } rows[] = {{"a vertex buffer refused", 1, 0}, {"the index buffer refused", 0, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gfx->RequestDataReset();
        EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
        gfx::ResourceRefusals refusals;
        refusals.vertexBuffers = row.vertexBuffers;
        refusals.indexBuffers = row.indexBuffers;
        gfx::RefuseResources(device, refusals);
        NextFrame();
        EXPECT_EQ(g_script.answers, std::vector<int64_t>{-1});
        if (row.vertexBuffers)
            EXPECT_EQ(Twin()->GetVertexCapacity(), 0);
        else
            EXPECT_EQ(Twin()->GetIndexCapacity(), 0);
        EXPECT_PIXEL_NEAR(Middle(), 0, 0, 0, 0);
        // The same request a frame later finds what is missing and draws.
        NextFrame();
        EXPECT_EQ(g_script.answers, std::vector<int64_t>{row.vertexBuffers ? 15 : 8});
        EXPECT_PIXEL_NEAR(Middle(), Byte(0.2), Byte(0.4), Byte(0.6), 2);
    }
}

class ThreadedDynamicMeshTest : public SceneTwinTest {
protected:
    void SetUp() override
    {
        startFlags = qzGFX_MULTITHREADED;
        SceneTwinTest::SetUp();
        g_script = FillScript();
        g_script.requests = {Request(15, 0, 4, 0, 6)};
    }
};

TEST_F(ThreadedDynamicMeshTest, TheFillRunsOnTheRenderThreadEveryFrame)
{
    ASSERT_EQ(gfx->IsThreaded(), 1);
    qzcScene* scene = NewScene(scene_twin_test::kEnabled | qzcDxsScene::kClearColor, 0xFF000000u);
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, qzsPoint3f(0.0f, 0.0f, 40.0f));
    auto* dynamic = New<qzcMeshDynamic>(kDynamicMeshClass);
    dynamic->Init(Fill, nullptr);
    dynamic->SetDrawInterval(0, 2);
    dynamic->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 2.0f * kHalf});
    auto* object = New<qzcObject>(kObjectClass);
    object->SetMesh(dynamic);
    object->GetMaterials().add(Glowing(0.2f, 0.4f, 0.6f));
    object->EnableVisibility(1);
    object->Link(scene);
    // An engine call the fill makes, which would wait for the frame to end
    // were the opening flag not held.
    g_script.openDuringFill = Glowing(0.9f, 0.1f, 0.1f);
    ASSERT_EQ(gfx->Open(scene, 1, nullptr), qzOK);
    qzsGfxStat stat{};
    constexpr int kFrames = 20;
    for (int frame = 0; frame < kFrames; ++frame) {
        scene->Update(1);
        ASSERT_EQ(gfx->Render(scene, &stat), qzOK);
    }
    gfx->WaitWhileRendering();
    EXPECT_EQ(g_script.calls, kFrames);
    EXPECT_NE(g_script.thread, std::this_thread::get_id());
    EXPECT_EQ(g_script.lastObject, object);
    gfx->Close(scene, 1, nullptr);
}

} // namespace
