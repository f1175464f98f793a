// Scenes and sectors, cameras, lights and post-processes: defaults, lists,
// frame operations, renderer hand-over and the frustum of a camera.
#include <cmath>

#include "tests/engine/scene/scene_fixtures.h"

namespace {

using SceneClassTest = SceneTest;

TEST_F(SceneClassTest, NewSceneDefaultsAndListRules)
{
    qztPtr<qzcScene> scene(New<qzcScene>());
    EXPECT_EQ(scene->GetFlags().word(), 0xF5u);
    EXPECT_EQ(scene->GetBackgroundColor().r, 0);
    EXPECT_EQ(scene->GetBackground(), nullptr);
    EXPECT_EQ(scene->GetRenderTarget(), nullptr);

    qztPtr<qzcCamera> camera(New<qzcCamera>());
    EXPECT_EQ(scene->AddCamera(camera), 0);
    EXPECT_EQ(scene->AddCamera(camera), 0);
    EXPECT_EQ(camera->GetCount(), 2);
    qztPtr<qzcPostProcess> post(New<qzcPostProcess>());
    EXPECT_EQ(scene->AddPostProcess(post), 0);
    EXPECT_EQ(scene->AddPostProcess(post), 1);
    scene->RemovePostProcess(post);
    EXPECT_EQ(scene->GetPostProcessCount(), 1);
    scene->RemoveCamera(camera);
    scene->RemoveCamera(camera);
    EXPECT_EQ(scene->GetCameraCount(), 0);
    EXPECT_EQ(camera->GetCount(), 1);
}

TEST_F(SceneClassTest, ScenesRefuseToLinkAndToContainThemselves)
{
    qztPtr<qzcScene> a(New<qzcScene>());
    qztPtr<qzcScene> b(New<qzcScene>());
    qztPtr<qzcNode> node(New<qzcNode>());
    a->Link(node);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcScene::Link -> Access to abstract function\n")));
    a->Unlink();
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcScene::Unlink -> Access to abstract function\n")));
    EXPECT_EQ(node->GetChildCount(), 0);

    EXPECT_EQ(a->AddScene(b), 0);
    EXPECT_EQ(a->AddScene(b), 0);
    log.Clear();
    EXPECT_EQ(b->AddScene(a), -1);
    EXPECT_EQ(a->AddScene(a), -1);
    EXPECT_EQ(b->SetScene(a), qzFAIL);
    EXPECT_EQ(log.Count(LogLine::Error, ErrorLine("qzcScene::AddScene -> the scene would contain itself\n")), 3);
    EXPECT_EQ(b->GetSceneCount(), 0);
}

TEST_F(SceneClassTest, AnimateAndUpdateReachSubScenes)
{
    qztPtr<qzcScene> scene(New<qzcScene>());
    qztPtr<qzcScene> sub(New<qzcScene>());
    qztPtr<qzcClock> clock(New<qzcClock>());
    qztPtr<qzcClock> subClock(New<qzcClock>());
    for (qzcClock* c : {clock.get(), subClock.get()})
        c->SetRange(0, 100);
    scene->AddClock(clock);
    sub->AddClock(subClock);
    scene->AddScene(sub);
    qzcNode* node = New<qzcNode>();
    node->Link(sub);
    scene->Animate(0.5f);
    EXPECT_EQ(clock->GetCurrentFrame(), 15.0f);
    EXPECT_EQ(subClock->GetCurrentFrame(), 15.0f);
    EXPECT_EQ(clock->GetTickCount(), 0.5f);

    scene->Update(0);
    EXPECT_EQ(node->GetStates().word(), 2u);
    for (qzcNode* n : {static_cast<qzcNode*>(scene.get()), static_cast<qzcNode*>(sub.get()), node})
        n->SetStates(0);
    EXPECT_EQ(scene->Update(1), 1);
    EXPECT_EQ(node->GetStates().word(), 2u);
    EXPECT_EQ(sub->GetStates().word(), 2u);
}

TEST_F(SceneClassTest, CopiedSceneSharesTheSourceClocksThroughNothingOfItsOwn)
{
    qztPtr<qzcScene> scene(New<qzcScene>());
    qztPtr<qzcClock> clock(New<qzcClock>());
    scene->AddClock(clock);
    scene->AddCamera(New<qzcCamera>());
    scene->SetBackgroundColor(qzsColor8(1, 2, 3, 4));
    scene->SetAmbient(qzsColor32(0.25f, 0.5f, 0.75f, 1.0f));
    qztPtr<qzcReference> copy(scene->Copy());
    const qzcScene* c = static_cast<qzcScene*>(copy.get());
    EXPECT_EQ(c->GetClockCount(), 0);
    ASSERT_EQ(c->GetCameraCount(), 1);
    EXPECT_NE(c->GetCamera(0), scene->GetCamera(0));
    EXPECT_EQ(c->GetBackgroundColor().b, 3);
    EXPECT_EQ(c->GetAmbient().g, 0.5f);
}

TEST_F(SceneClassTest, RenderWithoutARendererAnswersNoRenderer)
{
    qztPtr<qzcScene> scene(New<qzcScene>());
    EXPECT_EQ(scene->Render(nullptr), qzNO_RENDERER);
    EXPECT_EQ(scene->PreRender(nullptr), qzNO_RENDERER);
}

// A renderer twin that counts what the renderer asks of it and, as real
// twins do, clears its node's changed bit when it copies it.
class CountingTwin : public qzcRenderable {
    QZ_CLASS(CountingTwin)
public:
    static constexpr uint32_t kId = 0xFF000601u;
    static int synchronized, rendered, renderedWithScene, inits, releases;
    void Synchronize(void* owner) override
    {
        ++synchronized;
        static_cast<qzcBaseNode*>(owner)->SetStates(
            static_cast<qzcBaseNode*>(owner)->GetStates().word() & ~qzNODE_STATE_CHANGED);
    }
    void Render(void* context) override
    {
        ++rendered;
        renderedWithScene += context != nullptr;
    }
    qzEcode InitGfx(void*) override { return ++inits, qzOK; }
    void ReleaseGfx(void*) override { ++releases; }

protected:
    CountingTwin() = default;
};

int CountingTwin::synchronized, CountingTwin::rendered, CountingTwin::renderedWithScene, CountingTwin::inits,
    CountingTwin::releases;

// The base renderer with a display viewport the test can set, as a plug-in
// does.
class ViewportGfx : public qzcGfx {
    QZ_CLASS(ViewportGfx)
public:
    static constexpr uint32_t kId = 0xFF000602u;
    void SetDisplay(const qzsRect& rect) { m_displayViewport = rect; }

protected:
    ViewportGfx() = default;
};

class RendererSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(CountingTwin::StaticClass()), qzOK);
        ASSERT_EQ(qzRegisterUserClass(ViewportGfx::StaticClass()), qzOK);
        qzcRenderable::StaticClass()->overrideLink = CountingTwin::StaticClass();
        CountingTwin::synchronized = CountingTwin::rendered = CountingTwin::renderedWithScene = 0;
        CountingTwin::inits = CountingTwin::releases = 0;
        gfx = static_cast<ViewportGfx*>(qzCreate(ViewportGfx::kId));
        ASSERT_NE(gfx, nullptr);
        gfx->AddRef();
    }
    void TearDown() override
    {
        gfx->Release();
        qzcRenderable::StaticClass()->overrideLink = nullptr;
        qzcGfx::StaticClass()->overrideLink = nullptr;
        qzUnregisterUserClass(ViewportGfx::StaticClass());
        qzUnregisterUserClass(CountingTwin::StaticClass());
        SceneTest::TearDown();
    }
    ViewportGfx* gfx = nullptr;
};

TEST_F(RendererSceneTest, DrawableKindsTakeTwinsAndRenderSynchronisesTheTree)
{
    qztPtr<qzcScene> scene(New<qzcScene>());
    ASSERT_NE(scene->GetRender(), nullptr);
    EXPECT_EQ(scene->GetRender()->Class()->id, CountingTwin::kId);
    EXPECT_EQ(scene->GetRender()->GetOwner(), static_cast<void*>(static_cast<qzcBaseNode*>(scene.get())));
    qzcLight* light = New<qzcLightOmni>();
    qzcCamera* camera = New<qzcCamera>();
    qzcNode* plain = New<qzcNode>();
    EXPECT_NE(light->GetRender(), nullptr);
    EXPECT_NE(camera->GetRender(), nullptr);
    EXPECT_EQ(plain->GetRender(), nullptr);
    light->Link(scene);
    camera->Link(light);
    plain->Link(scene);

    scene->Update(0);
    const uint32_t frame = gfx->GetFrame();
    EXPECT_EQ(scene->Render(nullptr), qzOK);
    EXPECT_EQ(CountingTwin::synchronized, 3);
    EXPECT_EQ(CountingTwin::renderedWithScene, 1);
    EXPECT_EQ(gfx->GetFrame(), frame + 1);
    EXPECT_EQ(light->GetStates().word(), 0u);
    EXPECT_EQ(plain->GetStates().word(), 2u);  // no twin took it
    EXPECT_EQ(scene->PreRender(nullptr), qzOK);
    EXPECT_EQ(CountingTwin::rendered, 2);
    EXPECT_EQ(CountingTwin::renderedWithScene, 1);
    EXPECT_EQ(gfx->GetFrame(), frame + 1);

    qztPtr<qzcPostProcess> post(New<qzcPostProcess>());
    scene->AddPostProcess(post);
    EXPECT_EQ(gfx->Open(scene, 1, nullptr), qzOK);
    EXPECT_EQ(CountingTwin::inits, 3);
    gfx->Close(scene, 1, nullptr);
    EXPECT_EQ(CountingTwin::releases, 3);
    post->Process();
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcPostProcess::Process -> Access to abstract function\n")));
}

TEST_F(RendererSceneTest, ScreenViewportScalesTheDisplayViewport)
{
    gfx->SetDisplay(qzsRect(0, 0, 640, 480));
    qztPtr<qzcCamera> camera(New<qzcCamera>());
    camera->SetViewport(qzsRect(0.5f, 0, 1, 0.5f));
    const qzsRect r = camera->GetScreenViewport();
    EXPECT_EQ(r.x0, 320.0f);
    EXPECT_EQ(r.y0, 0.0f);
    EXPECT_EQ(r.x1, 640.0f);
    EXPECT_EQ(r.y1, 240.0f);
}

TEST_F(SceneClassTest, CameraAndLightDefaults)
{
    qztPtr<qzcCamera> camera(New<qzcCamera>());
    EXPECT_EQ(camera->GetFov(), 0.7853982f);
    EXPECT_EQ(camera->GetAspectRatio(), 1.3333334f);
    EXPECT_EQ(camera->GetClipNear(), 10.0f);
    EXPECT_EQ(camera->GetClipFar(), 100000.0f);
    EXPECT_EQ(camera->GetViewport().x1, 1.0f);
    EXPECT_EQ(camera->GetViewport().y1, 1.0f);
    qztPtr<qzcCameraOrtho> ortho(New<qzcCameraOrtho>());
    EXPECT_EQ(ortho->GetWidth(), 100.0f);
    ortho->SetWidth(7.0f);
    EXPECT_EQ(ortho->GetFov(), 7.0f);

    qztPtr<qzcLightOmni> omni(New<qzcLightOmni>());
    EXPECT_EQ(omni->GetColor().r, 1.0f);
    EXPECT_EQ(omni->GetColor().a, 1.0f);
    EXPECT_EQ(omni->GetShadowColor().r, 0.0f);
    EXPECT_EQ(omni->GetShadowColor().a, 1.0f);
    EXPECT_EQ(omni->IsVisible(), 1);
    EXPECT_EQ(omni->IsCastingShadow(), 0);
    EXPECT_EQ(omni->IsUsingAttenuation(), 0);
    EXPECT_EQ(omni->GetClipNear(), 10.0f);
    omni->EnableCastShadows(1);
    omni->EnableAttenuation(1);
    EXPECT_EQ(omni->GetFlags().word(), 7u);
}

TEST_F(SceneClassTest, FrustumOfACameraGoesByTheExactClass)
{
    qztPtr<qzcCamera> camera(New<qzcCamera>());
    camera->SetXformTM(Transform(0.3f, 1.0f, 1.0f, 2.0f, 3.0f));
    camera->Update(0);
    qzsFrustum fromCamera, expected;
    fromCamera.create(camera.get());
    expected.create(camera->GetFov(), camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(),
                    camera->GetObjectTM());
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(fromCamera.planes[p].normal.x, expected.planes[p].normal.x);
        EXPECT_EQ(fromCamera.planes[p].d, expected.planes[p].d);
    }
    // The perspective near plane faces +k at distance near before the eye.
    EXPECT_NEAR(fromCamera.planes[0].distance(camera->GetObjectTM().o()), 10.0, 1e-4);

    qztPtr<qzcCameraOrtho> ortho(New<qzcCameraOrtho>());
    ortho->Update(0);
    fromCamera.create(ortho.get());
    expected.createOrtho(100.0f, ortho->GetAspectRatio(), 10.0f, 100000.0f, ortho->GetObjectTM());
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(fromCamera.planes[p].normal.x, expected.planes[p].normal.x);
        EXPECT_EQ(fromCamera.planes[p].d, expected.planes[p].d);
    }
    EXPECT_EQ(fromCamera.planes[2].d, -50.0f);  // half the width from the axis

    for (qzcCamera* other : {static_cast<qzcCamera*>(nullptr)}) {
        fromCamera.create(other);
        for (const qzsPlane& plane : fromCamera.planes) {
            EXPECT_EQ(plane.normal.x, 0.0f);
            EXPECT_EQ(plane.normal.y, 0.0f);
            EXPECT_EQ(plane.normal.z, 0.0f);
            EXPECT_EQ(plane.d, 0.0f);
        }
    }
}

TEST_F(SceneClassTest, SpotSphereFollowsTheConeAndOnlyAChange)
{
    qztPtr<qzcLightSpot> spot(New<qzcLightSpot>());
    spot->SetAttenuation(qzsRange(1.0f, 10.0f));
    spot->SetSpot(qzsRange(0.0f, 0.0f));
    spot->SetXformTM(Transform(0.0f, 1.0f, 1.0f, 2.0f, 3.0f));
    spot->Update(0);
    // Outer angle 0: every rim point is O - 10 k = (1, 2, -7); the centre is
    // the mean of O and four rim points, the radius the distance to the rim.
    EXPECT_NEAR(spot->GetSphere().center.z, 3.0 - 8.0, 1e-5);
    EXPECT_NEAR(spot->GetSphere().radius, 8.0, 1e-5);

    const float a = 0.5f;  // outer 1 radian: half angle 0.5
    spot->SetSpot(qzsRange(0.2f, 2.0f * a));
    spot->SetStates(0);
    spot->Update(0);
    EXPECT_NEAR(spot->GetSphere().radius, 8.0, 1e-5);  // unchanged node: sphere kept
    spot->SetSpot(qzsRange(0.2f, 2.0f * a));
    spot->Update(0);
    // Rim points lie at O + 10 (sin a, 0, -cos a) and the like: their mean
    // with O is O - 8 cos a k.
    EXPECT_NEAR(spot->GetSphere().center.z, 3.0 - 8.0 * std::cos(0.5), 1e-4);
}

TEST_F(SceneClassTest, SectorLinksDropASectorThatGoes)
{
    qztPtr<qzcSector> a(New<qzcSector>());
    {
        qztPtr<qzcSector> b(New<qzcSector>());
        a->AddLink(b);
        a->AddSector(b);
        a->AddLink(a);
        b->AddLink(a);
        EXPECT_EQ(a->GetLinkCount(), 2);
    }
    ASSERT_EQ(a->GetLinkCount(), 1);
    EXPECT_EQ(a->GetLink(0), a.get());
    EXPECT_EQ(a->GetSectorCount(), 0);
    a->SetFlag(qzNODE_SECTOR_INSIDE, 1);
    EXPECT_EQ(a->IsInside(), 1);
}

} // namespace

QZ_DEFINE_CLASS(CountingTwin, CountingTwin, CountingTwin::kId, {1})
QZ_DEFINE_CLASS(ViewportGfx, ViewportGfx, ViewportGfx::kId, {19})
