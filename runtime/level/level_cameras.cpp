// The "Level" natives of cameras: the camera a scene renders through, the
// scene's camera list, camera nodes queried, cycled through and rendered
// into textures, texture coordinates projected from a camera, and the
// level's free camera.
//
// What always holds: see level_cameras.h. A node handed to the engine
// scene's camera list is always a camera node; a scratch list filled by a
// native is empty again when it returns.
#include "runtime/level/level_cameras.h"

#include <cstdio>

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/camera_node_rows.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace {

using namespace level_natives;

// Field-of-view and angle conversions of the camera rows.
constexpr float kHalfRadiansPerFullDegree = 3.14159f / 360.0f;
// Applies to the roll, which takes the whole angle: 180 degrees become 3.14159. The field of view
// uses the halved factor above, so the two constants cannot be exchanged.
constexpr float kRadiansPerDegree = 3.14159f / 180.0f;
// Longest node name of _CameraMap.
constexpr uint32_t kCameraMapNameBytes = 254;

using camera_node_rows::IsCamera;

// The registered camera node of the name, or null after the row's message.
qzcCamera* CameraNode(LEVEL* level, const STRING& name)
{
    return camera_node_rows::CameraOrRefuse(level->FindMesh(name));
}

// Callback for Walk. The user pointer must be a node list of exactly the type Walk passes, since
// the cast back from it is unchecked.
qzFlags CollectCamera(qzsNodeInfo* info)
{
    if (IsCamera(info->node))
        static_cast<qztPtrArray<qzcNode>*>(info->user)->add(static_cast<qzcNode*>(info->node));
    // Continuing after a match lets the walk gather every camera it reaches instead of stopping at
    // the first.
    return qzBROWSE_CONTINUE;
}

// Keeps nodes of the object class or a class derived from it. CameraMap relies on this filter when
// it casts the collected nodes to qzcObject.
qzFlags CollectObject(qzsNodeInfo* info)
{
    if (qzIsKindOf(info->node->Class(), qzCLASS_Object))
        static_cast<qztPtrArray<qzcNode>*>(info->user)->add(static_cast<qzcNode*>(info->node));
    return qzBROWSE_CONTINUE;
}

// Appends to `out` without emptying it, so NextCamera can gather the cameras of all meshes into
// one list. The caller clears the list beforehand.
void Walk(qzcBaseNode* node, qzFlags (*callback)(qzsNodeInfo*), qztPtrArray<qzcNode>& out)
{
    // The callbacks read the node and the user pointer from this record; the node starts null and
    // is filled in by the walk.
    qzsNodeInfo info{nullptr, callback, &out};
    node->Browse(&info);
}

// The yaw, pitch and roll of the rotation of a node's world transform.
void WorldAngles(qzcNode* node, float& yaw, float& pitch, float& roll)
{
    // Only the 3x3 part is kept, so the node's position plays no role in the angles.
    const qzsMatrix3x3 rotation = node->GetObjectTM();
    rotation.getYPR(yaw, pitch, roll);
}

// The scene's camera 0, or null.
qzcCamera* FirstSceneCamera(LEVEL* level)
{
    LEVEL_SCENE* scene = SceneOf(level);
    return scene ? scene->GetCamera(0) : nullptr;
}

// Adds the named camera node to the scene's camera list, or removes it.
bool ChangeSceneCameras(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
                        bool (*change)(LEVEL_SCENE&, qzcCamera&, VM_THREAD*))
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcCamera* camera = CameraNode(LevelOf(self), *name);
    // The scene is looked up only once the camera is found, so `change` never runs without both. A
    // refused name and an absent scene both give false.
    LEVEL_SCENE* scene = camera ? SceneOf(LevelOf(self)) : nullptr;
    return scene && change(*scene, *camera, thread);
}

} // namespace

// The scene is tested before the name, so without a scene the call fails with no message. On any
// failure the engine scene keeps the camera it had.
bool LEVEL::SetCameraActive(const STRING& name)
{
    LEVEL_SCENE* owner = SceneOf(this);
    if (!owner)
        return false;
    qzcNode* node = FindMesh(name);
    if (!node) {
        PrintNamed("LEVEL LINK : Node doesn't exist!!! ", name);
        return false;
    }
    // Only a camera can be drawn through: any other node would be read as
    // one by the renderer.
    if (!IsCamera(node)) {
        PrintNamed("LEVEL LINK : Node isn't a camera!!! ", name);
        return false;
    }
    owner->GetEngineScene()->SetCamera(static_cast<qzcCamera*>(node));
    return true;
}

namespace level_natives {

bool SetCameraActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // Cleared before the attempt, so a name that finds no camera also leaves an empty result. An
    // argument that is not text returns earlier and leaves the result alone.
    thread->result.Clear();
    return LevelOf(self)->SetCameraActive(*name);
}

bool RemoveCameraActive(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL_SCENE* scene = SceneOf(LevelOf(self));
    if (!scene)
        return false;
    scene->RestoreOwnCameras();
    thread->result.Clear();
    return true;
}

// The position goes to the editor link, not to the script's result. Without a scene or a camera 0
// nothing is sent and the row still succeeds.
bool GetCameraPosition(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzcCamera* camera = FirstSceneCamera(LevelOf(self));
    if (!camera)
        return true;
    const qzsPoint3f& o = camera->GetXformTM().o();
    char text[128];
    // A position of 1, 2.5, -3 is sent as "1.000000 2.500000 -3.000000".
    std::snprintf(text, sizeof text, "%f %f %f", o.x, o.y, o.z);
    EDITOR_LINK::Get()->SendResult(text);
    return true;
}

bool GetCameraInfo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    return camera_node_rows::AnswerCameraInfo(LevelOf(self)->FindMesh(*name), thread);
}

// The two numbers move the eye across the ground (x, y) and turn it (yaw,
// pitch); height and roll keep their values.
bool SetCameraPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x = 0, y = 0;
    if (!GetFloat(arguments[0], x) || !GetFloat(arguments[1], y))
        return false;
    CAMERA_I& camera = LevelOf(self)->freeCamera;
    qzsPoint3f eye;
    // The free camera's target is its eye position. It is read first because SetTarget replaces
    // all three coordinates and the height must survive.
    camera.GetTarget(eye);
    camera.SetTarget(qzsPoint3f(x, y, eye.z));
    return true;
}

bool SetCameraOrientation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float yaw = 0, pitch = 0;
    if (!GetFloat(arguments[0], yaw) || !GetFloat(arguments[1], pitch))
        return false;
    FREE_LEVEL_CAMERA& camera = LevelOf(self)->freeCamera;
    camera.SetAngles(yaw, pitch, camera.GetRoll());
    return true;
}

// Each call gathers the cameras afresh, so meshes added or removed between calls are taken into
// account; the cursor in the level is what carries over.
bool NextCamera(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    qztPtrArray<qzcNode>& found = level->scratchNodes;
    found.clear();
    for (int32_t i = 0; i < level->meshes.size(); ++i)
        Walk(level->meshes[i], CollectCamera, found);
    // Leaving here also keeps the remainder below from dividing by zero.
    if (found.size() == 0)
        return true;
    // Wraps at the end: with 3 cameras, cursor 2 goes to 3 % 3 = 0. It also pulls in a cursor left
    // from a longer list: 4 with 2 cameras left gives 5 % 2 = 1.
    level->cameraCursor = (level->cameraCursor + 1) % found.size();
    // A remainder of a negative cursor is negative or zero, and adding the count brings a negative
    // one back into range.
    if (level->cameraCursor < 0)
        level->cameraCursor += found.size();
    // The counted pointer holds the node, so the shared scratch list can be emptied before the
    // node is used.
    qztPtr<qzcNode> camera(found[level->cameraCursor]);
    found.clear();
    float yaw = 0, pitch = 0, roll = 0;
    WorldAngles(camera.get(), yaw, pitch, roll);
    level->freeCamera.SetTarget(qzsPoint3f(0.0f, 0.0f, 0.0f));
    level->freeCamera.SetAngles(yaw, pitch, roll);
    level->freeCamera.SetFov(static_cast<qzcCamera*>(camera.get())->GetFov());
    DebugPrint("CAMERA : ");
    DebugPrint(camera->GetName());
    DebugPrint("\n");
    return true;
}

bool CameraMap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* first = TextArgument(arguments[0]);
    // The second argument is read only if the first is text, so the one test below covers both.
    const STRING* second = first ? TextArgument(arguments[1]) : nullptr;
    if (!second)
        return false;
    char name1[kCameraMapNameBytes + 1], name2[kCameraMapNameBytes + 1];
    first->ToAnsi(name1, sizeof name1);
    second->ToAnsi(name2, sizeof name2);
    LEVEL* level = LevelOf(self);
    qzcNode* node1 = nullptr;
    qzcNode* node2 = nullptr;
    // The names may lie in different meshes. For each, the first mesh that has it wins, and the
    // loop stops once both are found.
    for (int32_t i = 0; i < level->meshes.size() && !(node1 && node2); ++i) {
        if (!node1)
            node1 = level->meshes[i]->Find(name1);
        if (!node2)
            node2 = level->meshes[i]->Find(name2);
    }
    if (!node1) {
        DebugPrint("Node 1 doesn't exist !!!\n");
        return false;
    }
    if (!node2) {
        DebugPrint("Node 2 doesn't exist !!!\n");
        return false;
    }
    // Must come before the cast to a camera below.
    if (!IsCamera(node2)) {
        DebugPrint("Node 2 isn't a camera !!!\n");
        return false;
    }
    qztPtrArray<qzcNode>& objects = level->scratchNodes;
    objects.clear();
    Walk(node1, CollectObject, objects);
    for (int32_t i = 0; i < objects.size(); ++i) {
        qzcNode* object = objects[i];
        // The object's graphics data is released before its texture coordinates change and built
        // again afterwards, so that it is made from the new coordinates.
        object->ReleaseGfx(1, nullptr);
        qzBuildCameraMap(static_cast<qzcCamera*>(node2), static_cast<qzcObject*>(object));
        object->InitGfx(1, nullptr);
    }
    objects.clear();
    return true;
}

bool SetFreeCameraPosTarget(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float position[3], target[3];
    // Both lists are read before the camera is touched, so a bad second list leaves it unmoved.
    if (!ListToPoint3(arguments[0], position, 0) || !ListToPoint3(arguments[1], target, 0))
        return false;
    qzsMatrix3x4 look;
    look.lookat(qzsPoint3f(position), qzsPoint3f(target), qzAXIS_Z);
    float yaw = 0, pitch = 0, roll = 0;
    // The cast selects the rotation part of the 3x4 matrix.
    static_cast<const qzsMatrix3x3&>(look).getYPR(yaw, pitch, roll);
    CAMERA_I& camera = LevelOf(self)->freeCamera;
    // The eye goes in as the camera's target; the point looked at enters only through the angles.
    camera.SetTarget(qzsPoint3f(position));
    camera.SetAngles(yaw, pitch, roll);
    return true;
}

bool SetFreeCameraFov(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float degrees = 0;
    if (!GetFloat(arguments[0], degrees))
        return false;
    // Scripts give the full angle and the camera takes half of it in radians: 90 degrees become
    // about 0.785.
    LevelOf(self)->freeCamera.SetFov(degrees * kHalfRadiansPerFullDegree);
    return true;
}

bool SetFreeCameraRoll(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float degrees = 0;
    if (!GetFloat(arguments[0], degrees))
        return false;
    // 90 degrees become about 1.571 radians.
    LevelOf(self)->freeCamera.SetRoll(degrees * kRadiansPerDegree);
    return true;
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
    const STRING* name = TextArgument(arguments[0]);
    const STRING* textureName = name ? TextArgument(arguments[1]) : nullptr;
    if (!textureName)
        return false;
    // Both arguments are known to be text here, so a wrong type fails before any look-up or
    // message.
    qzcCamera* camera = CameraNode(LevelOf(self), *name);
    return camera && camera_node_rows::RenderIntoTexture(*camera, *textureName);
}

} // namespace level_natives
