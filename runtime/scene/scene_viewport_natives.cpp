// The "Scene" natives of viewports (see scene_natives.h): the scene's
// cameras replaced by a list of viewports, and the world position of a
// camera.
//
// What always holds: camera i of the scene's list is camera i of the engine
// scene's list after `_CreateCameras`, so viewport i of the projection rows
// is the list's camera i; a list that describes no camera leaves the
// cameras as they were. Main thread.
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

namespace {

// Numbers per camera in the list: x0, y0, x1, y1 (fractions of the window:
// left, top, right, bottom) and the aspect ratio.
constexpr uint32_t kNumbersPerCamera = 5;
// Most cameras one list may ask for: each is an engine camera drawn every
// frame, and a count read from a script must not make millions of them.
constexpr int32_t kMaxViewports = 256;

// Item `index` of the list as a float; missing or not a number: 0.
float ItemOr0(const LIST& list, uint32_t index)
{
    return index < list.Count() && list.At(index).IsNumber() ? list.At(index).AsFloat() : 0.0f;
}

// Camera 0 of the scene gives way to the new camera, which becomes the
// engine scene's only camera.
void ReplaceFirstCamera(SCENE& scene, qzcCamera* camera)
{
    if (scene.GetCameraCount() > 0) {
        qztPtr<qzcCamera> old(scene.cameras[0]);
        UnlinkNode(old.get());
        if (qzcScene* engineScene = scene.GetEngineScene())
            engineScene->RemoveCamera(old.get());
        scene.cameras.removeAt(0);
    }
    if (qzcScene* engineScene = scene.GetEngineScene())
        engineScene->SetCamera(camera);
    scene.cameras.add(camera);
}

} // namespace

bool CreateCameras(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST)
        return false;
    const LIST& list = *arguments[0].GetList();
    int32_t count = 0;
    if (list.Count() == 0 || !GetNumberArgument(list.At(0), count) || count <= 0 || count > kMaxViewports)
        return false;
    SCENE& scene = *SceneOf(self);
    scene.RemoveExtraCameras();
    for (int32_t i = 0; i < count; ++i) {
        qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
        if (!camera)
            return false;
        if (i == 0)
            ReplaceFirstCamera(scene, camera.get());
        else
            scene.AddCamera(camera.get());
        const uint32_t at = 1 + kNumbersPerCamera * uint32_t(i);
        camera->SetViewport(qzsRect(ItemOr0(list, at), ItemOr0(list, at + 1), ItemOr0(list, at + 2),
                                    ItemOr0(list, at + 3)));
        camera->SetAspectRatio(ItemOr0(list, at + 4));
        camera->SetClipFar(ABSTRACT_SCENE::kCameraFarClip);
        camera->Update(0);
    }
    return true;
}

bool GetCameraPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    qzcCamera* camera = SceneOf(self)->GetCamera(index);
    if (!camera) {
        DebugPrint(kNoCameraNoBreak);
        return false;
    }
    POINT_3* point = POINT_3::New(camera->GetNodeTM().getPosition());
    if (!point)
        return false;
    thread->result.Clear();
    thread->result.SetObject(point);
    return true;
}

} // namespace scene_natives
