// The Character rows of scene cameras: camera nodes of the character's
// skin joining or leaving the scene's cameras, rendering into a texture,
// answering where they stand, and the engine scene drawn through the
// scene's own cameras again.
//
// What always holds: a node reaches the scene's cameras or a render target
// only when it is a camera node of the skin (camera_node_rows.h); the rows
// that change the scene's cameras fail for a character without a scene.
// Main thread only.
#include "runtime/level/camera_node_rows.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

// The skin's camera node named by the argument, or null (after the row's
// message when the name is a text).
qzcCamera* SkinCamera(NATIVE_OBJECT* self, const SCRIPT_VALUE& argument)
{
    std::string name;
    if (!NameArgument(argument, name))
        return nullptr;
    return camera_node_rows::CameraOrRefuse(CharacterOf(self)->FindNode(name.c_str()));
}

bool ChangeSceneCameras(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
                        bool (*change)(LEVEL_SCENE&, qzcCamera&, VM_THREAD*))
{
    qzcCamera* camera = SkinCamera(self, arguments[0]);
    SCENE* scene = CharacterOf(self)->GetScene();
    return camera && scene && change(*scene, *camera, thread);
}

} // namespace

// Camera 0 replaces the engine scene's list, every later camera joins it
// unless already there.
bool RemoveCameraActive(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCENE* scene = CharacterOf(self)->GetScene();
    if (!scene)
        return false;
    scene->RestoreOwnCameras();
    thread->result.Clear();
    return true;
}

bool GetCameraInfo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (!NameArgument(arguments[0], name))
        return false;
    return camera_node_rows::AnswerCameraInfo(CharacterOf(self)->FindNode(name.c_str()), thread);
}

bool AddCameraRendering(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ChangeSceneCameras(arguments, thread, self, camera_node_rows::AddToScene);
}

bool RemoveCameraRendering(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ChangeSceneCameras(arguments, thread, self, camera_node_rows::RemoveFromScene);
}

bool SetCameraRenderTarget(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* texture = core_natives::TextArgument(arguments[1]);
    if (!texture || !core_natives::TextArgument(arguments[0]))
        return false;
    qzcCamera* camera = SkinCamera(self, arguments[0]);
    return camera && camera_node_rows::RenderIntoTexture(*camera, *texture);
}

} // namespace character_natives
