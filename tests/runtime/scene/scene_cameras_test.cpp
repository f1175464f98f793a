// A playable scene's cameras: the binding of an engine camera to one
// controller, the ray through a screen point (compared with a reference
// computed here in double precision from the camera's fields), and the
// drawable objects near a segment.
#include <cmath>

#include "tests/runtime/scene/reference_ray.h"
#include "tests/runtime/scene/scene_fixture.h"

namespace {

using RAY = REFERENCE_RAY;

// The turn about z and the position make the ray depend on the camera's matrix, so a ray left in
// camera space would not match. The field of view is in radians, as the reference takes its
// tangent directly.
qzcCamera* NewCamera(const qzsRect& view, float fov, float aspect, const qzsPoint3f& position)
{
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetViewport(view);
    camera->SetFov(fov);
    camera->SetAspectRatio(aspect);
    qzsMatrix3x4 m(1.0f);
    m.setRotationZ(0.3f);
    m.setPosition(position);
    camera->SetXformTM(m);
    // Brings the world matrix up to date with the transform just set; ReferenceRay reads that
    // matrix.
    camera->Update(0);
    return camera;
}

// A drawable object whose stream mesh's bounding sphere is the given one,
// placed at `position`.
qzcObject* NewObject(const char* name, const qzsSphere& sphere, const qzsPoint3f& position, bool stream = true)
{
    auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    object->SetName(name);
    // Both mesh classes are handled through the base class, so the two kinds of object differ in
    // nothing but the class of their mesh.
    auto* mesh = static_cast<qzcBaseMesh*>(qzCreate(stream ? qzCLASS_MeshStream : qzCLASS_Mesh));
    mesh->SetBoundingSphere(sphere);
    object->SetMesh(mesh);
    qzsMatrix3x4 m(1.0f);
    m.setPosition(position);
    object->SetXformTM(m);
    object->Update(0);
    return object;
}

} // namespace

class SceneCameraTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        scene = new SCENE();
    }
    void TearDown() override
    {
        // DeleteLater puts the deletion off, so the flush must follow, and before the base
        // TearDown takes away what the scene was built on.
        scene->DeleteLater();
        FlushDeletedObjects();
        SceneTest::TearDown();
    }

    // The scene is not told which camera is meant: it picks one from the point, and the ray is
    // compared with that of the camera expected. A wrong pick therefore shows as a wrong origin or
    // direction.
    void ExpectRay(const qzcCamera& camera, float x, float y)
    {
        qzsPoint3f origin, direction;
        ASSERT_TRUE(scene->ScreenPointToRay(x, y, origin, direction)) << x << " " << y;
        const RAY expected = ReferenceRay(camera, x, y);
        const float got[2][3] = {{origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[0][k], expected.origin[k], 1e-3) << "origin " << k;
            // The direction runs from the near to the far point and is not normalised, so its
            // error grows with its length. The bound is 1e-5 of a length of 100000, which is 1
            // unit.
            EXPECT_NEAR(got[1][k], expected.direction[k], 1e-5 * 100000.0) << "direction " << k;
        }
    }

    SCENE* scene = nullptr;
};

TEST_F(SceneCameraTest, TheRayComesFromTheTopmostViewportThatHoldsThePoint)
{
    // Camera 0 covers the whole window; a second covers the right half.
    scene->GetCamera(0)->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    qzcCamera* right = NewCamera(qzsRect(0.5f, 0.0f, 1.0f, 1.0f), 1.2f, 1.5f, qzsPoint3f(100.0f, -20.0f, 30.0f));
    scene->AddCamera(right);
    // Both viewports hold this point and the camera added last wins. In its own view the point is
    // u = (0.75 - 0.5) / 0.5 = 0.5, v = 0.25.
    ExpectRay(*right, 0.75f, 0.25f);
    ExpectRay(*right, 0.5f, 0.0f);  // the left and top edges are inside
    ExpectRay(*scene->GetCamera(0), 0.25f, 0.6f);
    // Just left of the second viewport, so camera 0 answers.
    ExpectRay(*scene->GetCamera(0), 0.49f, 0.0f);
    qzsPoint3f origin, direction;
    EXPECT_FALSE(scene->ScreenPointToRay(1.0f, 0.5f, origin, direction));  // right edge: outside every viewport
    // The bottom edge is outside as well: a viewport holds its left and top edges but not its
    // right and bottom ones.
    EXPECT_FALSE(scene->ScreenPointToRay(0.5f, 1.0f, origin, direction));
}

TEST_F(SceneCameraTest, ACameraThatRendersIntoATextureIsNeverPicked)
{
    scene->GetCamera(0)->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    // Added last and covering the whole window, this camera would win the pick if its render
    // target did not rule it out.
    qzcCamera* target = NewCamera(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 1.0f, qzsPoint3f(5.0f, 5.0f, 5.0f));
    target->SetRenderTarget(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_TextureRender)));
    scene->AddCamera(target);
    ExpectRay(*scene->GetCamera(0), 0.3f, 0.3f);
    scene->RemoveExtraCameras();
    scene->RemoveCamera(scene->GetCamera(0));
    qzsPoint3f origin, direction;
    EXPECT_FALSE(scene->ScreenPointToRay(0.3f, 0.3f, origin, direction));  // no camera at all
}

TEST_F(SceneCameraTest, AssigningACameraTakesItFromItsPreviousController)
{
    auto* a = new TRACE_CHARACTER("A");
    scene->AddPlayer(a);
    auto* level = new TRACE_LEVEL("L");
    scene->SetLevel(level);
    EXPECT_FALSE(scene->HasCameraController());
    ASSERT_TRUE(scene->AssignCamera(0, &a->follow));
    EXPECT_EQ(a->follow.GetCamera(), scene->GetCamera(0));
    EXPECT_TRUE(scene->HasCameraController());
    ASSERT_TRUE(scene->AssignCamera(0, &level->free));
    EXPECT_EQ(level->free.GetCamera(), scene->GetCamera(0));
    EXPECT_EQ(a->follow.GetCamera(), nullptr);
    // The scene has camera 0 alone here, so 1 and -1 are both out of range: the call is refused
    // and the controller stays without a camera.
    EXPECT_FALSE(scene->AssignCamera(1, &a->follow));
    EXPECT_FALSE(scene->AssignCamera(-1, &a->follow));
    EXPECT_EQ(a->follow.GetCamera(), nullptr);
    // Letting go from the controller's side must also free the scene's camera, not just clear the
    // controller's pointer.
    level->free.SetCamera(nullptr);
    EXPECT_FALSE(scene->HasCameraController());
}

TEST_F(SceneCameraTest, ObjectsNearASegmentAreCollectedParentsFirst)
{
    qzsSphere unit(qzsPoint3f(0.0f, 0.0f, 0.0f), 1.0f);
    qzcObject* near = NewObject("near", unit, qzsPoint3f(5.0f, 0.0f, 0.0f));
    qzcObject* child = NewObject("child", unit, qzsPoint3f(0.0f, 0.0f, 0.0f));  // at the parent's place
    child->Link(near);
    // The link changes where the child is, so it is updated again: its world place becomes x = 5,
    // inside the segment.
    child->Update(0);
    // Its sphere spans x from 10 to 12 and touches the segment at its very end, which does not
    // count as a meeting.
    qzcObject* atEnd = NewObject("at end", unit, qzsPoint3f(11.0f, 0.0f, 0.0f));   // first met at t = 1
    qzcObject* beyond = NewObject("beyond", unit, qzsPoint3f(20.0f, 0.0f, 0.0f));
    qzcObject* behind = NewObject("behind", unit, qzsPoint3f(-5.0f, 0.0f, 0.0f));
    // On the segment, but its mesh is not a stream mesh, so it must be left out.
    qzcObject* plain = NewObject("plain", unit, qzsPoint3f(3.0f, 0.0f, 0.0f), false);
    qzcObject* skipped = NewObject("skipped", unit, qzsPoint3f(7.0f, 0.0f, 0.0f));
    // The child is not attached here, as it comes in under its parent.
    for (qzcObject* object : {near, atEnd, beyond, behind, plain, skipped})
        scene->AttachNode(object);
    std::vector<qzcObject*> found;
    // The first argument is the object to leave out, although its sphere at x = 7 lies on the
    // segment.
    CollectObjectsOnSegment(skipped, scene->GetEngineScene(), qzsPoint3f(0.0f, 0.0f, 0.0f),
                            qzsPoint3f(10.0f, 0.0f, 0.0f), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], near);
    EXPECT_EQ(found[1], child);
}
