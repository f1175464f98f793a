// The camera rows the "Level" and "Character" tables share once the node
// is found (see camera_node_rows.h).
//
// What always holds: see camera_node_rows.h.
#include "runtime/level/camera_node_rows.h"

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The engine camera's field of view is half the opening in radians; the
// rows answer the full opening in degrees.
constexpr float kFullDegreesPerHalfRadian = 360.0f / 3.14159f;
// Node flag bits a camera rendering into a texture raises (2, 3 and 4).
constexpr uint32_t kRenderTargetFlags = 0x1C;
// Longest 8-bit texture name read.
constexpr uint32_t kCameraTargetNameBytes = 255;

} // namespace

namespace camera_node_rows {

bool IsCamera(const qzcBaseNode* node) { return node && qzIsKindOf(node->Class(), qzCLASS_Camera); }

namespace {

// The node as a camera, or null after the message for a missing node or
// for a node that is no camera.
qzcCamera* CameraOr(qzcNode* node, const char* missing, const char* notCamera)
{
    if (!node || !IsCamera(node)) {
        DebugPrint(node ? notCamera : missing);
        return nullptr;
    }
    return static_cast<qzcCamera*>(node);
}

} // namespace

qzcCamera* CameraOrRefuse(qzcNode* node) { return CameraOr(node, "Node doesn't exist", "Node isn't a camera"); }

bool AddToScene(LEVEL_SCENE& scene, qzcCamera& camera, VM_THREAD* thread)
{
    scene.AddCamera(&camera);
    thread->result.Clear();
    return true;
}

bool RemoveFromScene(LEVEL_SCENE& scene, qzcCamera& camera, VM_THREAD* thread)
{
    scene.RemoveCamera(&camera);
    thread->result.Clear();
    return true;
}

bool RenderIntoTexture(qzcCamera& camera, const STRING& textureName)
{
    qzcBaseTexture* texture = level_natives::ManagedTexture(textureName, kCameraTargetNameBytes);
    if (!texture) {
        DebugPrint("Error : Texture doesn't exist...\n");
        return false;
    }
    if (!qzIsKindOf(texture->Class(), qzCLASS_TextureRender)) {
        DebugPrint("Error : Texture isn't a render texture...\n");
        return false;
    }
    camera.SetRenderTarget(texture);
    camera.SetFlag(kRenderTargetFlags, 1);
    return true;
}

bool AnswerCameraInfo(qzcNode* node, VM_THREAD* thread)
{
    qzcCamera* camera = CameraOr(node, "node doesn't exist!!\n", "node isn't a Camera!!\n");
    if (!camera)
        return false;
    camera->Update(0);
    float yaw = 0, pitch = 0, roll = 0;
    const qzsMatrix3x3 rotation = camera->GetObjectTM();
    rotation.getYPR(yaw, pitch, roll);
    const qzsPoint3f& o = camera->GetObjectTM().o();
    LIST& list = core_natives::NewResultList(thread);
    for (float value : {o.x, o.y, o.z, yaw, pitch, roll})
        level_natives::AppendFloat(list, value);
    level_natives::AppendFloat(list, camera->GetFov() * kFullDegreesPerHalfRadian);
    return true;
}

} // namespace camera_node_rows
