// What the camera rows of the "Level" and "Character" tables do once they
// have found the node a script names (each table finds it its own way: the
// level among its meshes, the character in its skin): refuse a node that
// is missing or no camera, put the camera into the scene's list, make it
// render into a texture, and answer where it stands.
//
// What always holds: a node is a camera when its class is the engine
// camera's or derives from it, and only such a node reaches the scene's
// camera list or a render target; every refusal prints its message
// through the debug output and answers false. Main thread only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

class LEVEL_SCENE;
class STRING;
class VM_THREAD;

namespace camera_node_rows {

// Whether the node is an engine camera or derives from one.
bool IsCamera(const qzcBaseNode* node);

// The node as a camera; null after "Node doesn't exist" (no node) or
// "Node isn't a camera".
qzcCamera* CameraOrRefuse(qzcNode* node);

// The camera joins the scene's cameras (LEVEL_SCENE::AddCamera) or leaves them
// (LEVEL_SCENE::RemoveCamera); the result becomes nil.
bool AddToScene(LEVEL_SCENE& scene, qzcCamera& camera, VM_THREAD* thread);
bool RemoveFromScene(LEVEL_SCENE& scene, qzcCamera& camera, VM_THREAD* thread);

// The renderer's texture of that name (as 8-bit text of at most 255
// bytes) becomes the camera's render target (counted) and bits 2, 3 and 4
// of the camera's flags are raised. A texture the renderer does not manage
// prints "Error : Texture doesn't exist...\n", one that is no render
// texture "Error : Texture isn't a render texture...\n"; the camera is then
// left as it was.
bool RenderIntoTexture(qzcCamera& camera, const STRING& textureName);

// The result becomes [x y z yaw pitch roll fov] of the camera node: its
// world position, its world rotation's angles (radians) and its field of
// view as a full opening in degrees. No node prints "node doesn't
// exist!!\n", another node "node isn't a Camera!!\n".
bool AnswerCameraInfo(qzcNode* node, VM_THREAD* thread);

} // namespace camera_node_rows
