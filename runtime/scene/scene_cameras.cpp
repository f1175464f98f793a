// SCENE: its cameras (the engine cameras it renders through and the
// controllers that drive them), the ray through a screen point and the
// objects a segment passes near.
//
// What always holds: the scene's camera list and the engine scene's camera
// list hold their cameras by counted references; camera 0 stays until the
// scene goes; a controller drives at most the cameras the scene bound to it.
#include <cmath>

#include "runtime/physics/collision_primitives.h"
#include "runtime/level/camera_i.h"
#include "runtime/scene/scene.h"

namespace {

// Every controller of the scene: the level's free camera, then each
// character's follow camera.
template <class F>
void ForEachController(SCENE& scene, F&& visit)
{
    // A missing level, free camera or follow camera is skipped, so the visitor gets a reference
    // and needs no null check of its own.
    if (SCENE_LEVEL* level = scene.GetLevel())
        if (CAMERA_I* free = level->GetFreeCamera())
            visit(*free);
    for (size_t i = 0; i < scene.characters.size(); ++i)
        if (CAMERA_I* follow = scene.characters[i]->GetFollowCamera())
            visit(*follow);
}

} // namespace

qzcCamera* SCENE::GetCamera(int32_t index) const
{
    // An index outside the list, negative ones included, gives null, and callers take that as "no
    // such camera". The pointer is borrowed; the list keeps its reference.
    return index >= 0 && index < cameras.size() ? cameras[index] : nullptr;
}

// Whoever drives the camera lets go first, so that two controllers of this scene never drive one
// camera. Releasing has to come before binding: a controller that already had this camera is
// cleared by the walk and then gets it back. A null controller just leaves the camera undriven,
// and that still counts as success.
bool SCENE::AssignCamera(int32_t index, CAMERA_I* controller)
{
    qzcCamera* camera = GetCamera(index);
    if (!camera)
        return false;
    ForEachController(*this, [camera](CAMERA_I& other) {
        if (other.GetCamera() == camera)
            other.SetCamera(nullptr);
    });
    if (controller)
        controller->SetCamera(camera);
    return true;
}

bool SCENE::HasCameraController()
{
    bool any = false;
    ForEachController(*this, [&any](CAMERA_I& controller) { any = any || controller.GetCamera() != nullptr; });
    return any;
}

void SCENE::AddCamera(qzcCamera* camera)
{
    if (!camera)
        return;
    cameras.add(camera);
    // The camera goes into both lists; one put into the engine scene alone would count as foreign
    // in DropForeignCameras.
    if (engineScene)
        engineScene->AddCamera(camera);
}

void SCENE::RemoveCamera(qzcCamera* camera)
{
    if (!camera)
        return;
    // The camera may live only through the lists it is leaving.
    qztPtr<qzcCamera> held(camera);
    cameras.remove(camera);
    if (engineScene)
        engineScene->RemoveCamera(camera);
}

void SCENE::RemoveExtraCameras()
{
    while (cameras.size() > 1) {
        // Slot 1 is emptied until only camera 0 is left, so three cameras take two passes. The
        // local reference keeps the camera alive while the engine scene, its parent and the list
        // each let go of it.
        qztPtr<qzcCamera> camera(cameras[1]);
        if (engineScene)
            engineScene->RemoveCamera(camera.get());
        if (camera->GetParent())
            camera->Unlink();
        cameras.removeAt(1);
    }
}

void SCENE::DropForeignCameras()
{
    if (!engineScene)
        return;
    bool foreign = false;
    // One camera unknown to the scene's own list is enough to rebuild the engine list. An own
    // camera missing from the engine list is not noticed here.
    for (int32_t i = 0; i < engineScene->GetCameraCount() && !foreign; ++i)
        foreign = cameras.find(engineScene->GetCamera(i)) < 0;
    if (foreign)
        RestoreOwnCameras();
}

void SCENE::RestoreOwnCameras()
{
    if (!engineScene)
        return;
    while (engineScene->GetCameraCount() > 0)
        engineScene->RemoveCamera(engineScene->GetCamera(engineScene->GetCameraCount() - 1));
    // Own cameras survive the emptying above because this list still references them. They go back
    // in list order, which matters to ScreenPointToRay, where a later camera wins.
    for (int32_t i = 0; i < cameras.size(); ++i)
        engineScene->AddCamera(cameras[i]);
}

// u and v are fractions of the view, v growing downwards, and the camera looks along -z. The field
// of view is the horizontal angle in radians. With t = 1 and aspect 2, u = 1 and v = 0 give (1,
// 0.5, -1) before normalizing.
void CameraSegment(const qzcCamera& camera, float u, float v, qzsPoint3f& start, qzsPoint3f& end)
{
    const float t = std::tan(camera.GetFov() / 2.0f);
    qzsPoint3f local((u - 0.5f) * 2.0f * t, -2.0f * (t / camera.GetAspectRatio()) * (v - 0.5f), -1.0f);
    // After this the clip values are distances along the ray, not depths: that corner vector has
    // length 1.5, so a near clip of 3 starts at depth 2.
    local.normalize();
    const qzsMatrix3x4& world = camera.GetObjectTM();
    start = (local * camera.GetClipNear()) * world;
    end = (local * camera.GetClipFar()) * world;
}

bool SCENE::ScreenPointToRay(float x, float y, qzsPoint3f& origin, qzsPoint3f& direction) const
{
    if (!engineScene)
        return false;
    qzcCamera* picked = nullptr;
    // Searched from the last camera to the first, so where viewports overlap the later one is
    // picked. Cameras that draw into a render target are passed over.
    for (int32_t i = engineScene->GetCameraCount() - 1; i >= 0 && !picked; --i) {
        qzcCamera* camera = engineScene->GetCamera(i);
        if (!camera || camera->GetRenderTarget())
            continue;
        const qzsRect& view = camera->GetViewport();
        // The right and bottom edges are excluded, so adjoining viewports share no point and an
        // empty viewport never matches. That also keeps the divisions below from dividing by zero.
        if (view.x0 <= x && x < view.x1 && view.y0 <= y && y < view.y1)
            picked = camera;
    }
    if (!picked)
        return false;
    const qzsRect& view = picked->GetViewport();
    qzsPoint3f end;
    CameraSegment(*picked, (x - view.x0) / (view.x1 - view.x0), (y - view.y0) / (view.y1 - view.y0), origin, end);
    // Not a unit vector: it spans the whole way from near to far clip, so origin + direction is
    // the far end.
    direction = end - origin;
    return true;
}

bool SCENE::CameraPickSegment(float x, float y, qzsPoint3f& start, qzsPoint3f& end) const
{
    qzcCamera* camera = GetCamera(0);
    if (!camera)
        return false;
    // x and y are passed on as fractions of camera 0's view, not as screen coordinates, and its
    // viewport is not consulted.
    CameraSegment(*camera, x, y, start, end);
    return true;
}

void CollectObjectsOnSegment(qzcBaseNode* skipped, qzcBaseNode* node, const qzsPoint3f& origin,
                             const qzsPoint3f& delta, std::vector<qzcObject*>& out)
{
    if (!node)
        return;
    // Only the skipped node itself is left out; its children are still visited below.
    if (node != skipped && qzIsKindOf(node->Class(), qzCLASS_Object)) {
        auto* object = static_cast<qzcObject*>(node);
        qzcBaseMesh* mesh = object->GetMesh();
        if (mesh && qzIsKindOf(mesh->Class(), qzCLASS_MeshStream)) {
            qzsSphere sphere = mesh->GetBoundingSphere();
            sphere.center = sphere.center * object->GetObjectTM();
            float t0, t1;
            // t0 and t1 are fractions of delta where the line enters and leaves the sphere. An
            // entry at -0.5 with an exit at 0.2 counts, since the segment starts inside; an entry
            // at 1.2 lies past the end and does not.
            if (IntersectSegmentSphere(sphere, origin, delta, t0, t1) && t0 < 1.0f && t1 >= 0.0f)
                out.push_back(object);
        }
    }
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        CollectObjectsOnSegment(skipped, node->GetChild(i), origin, delta, out);
}
