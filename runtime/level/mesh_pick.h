// Picking on a mesh, the level floor's part of the `_GetUV` rows (the rest,
// the scene's members that may hide a node, is the scene's:
// runtime/scene/texture_pick.h): the first triangle of a stream mesh that a
// segment enters, the ray under a screen point, what a pick found and the
// row's answer. The level's node modifiers cast rays through the triangle
// search too.
//
// What always holds: mesh data is read only inside its arrays (a submesh or
// an index reaching past them is skipped); nothing is cached between calls.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

class LEVEL_SCENE;
class VM_THREAD;

// The first triangle of the mesh that the segment origin + t x direction
// (t in 0..1, in the mesh's own space) enters from its front.
struct MESH_TRIANGLE_HIT {
    float t = 1.0f;
    int32_t submesh = -1;
    // The corners' indices into the position array and their indices as
    // the index array holds them (relative to the submesh's first vertex).
    int64_t corners[3] = {0, 0, 0};
    uint16_t local[3] = {0, 0, 0};
    qzsPoint3f point{0.0f, 0.0f, 0.0f};
    qzsPoint3f normal{0.0f, 0.0f, 0.0f};
};
// Lowers hit.t to each nearer triangle; true when one was found below the
// t the record came with.
bool FindMeshTriangle(qzcMeshStream& mesh, const qzsPoint3f& origin, const qzsPoint3f& direction,
                      MESH_TRIANGLE_HIT& hit);

// Which members of the scene may hide the node when the caller asks.
enum class PICK_OCCLUDERS {
    kCharacters,            // characters whose physics is on
    kCharactersAndObjects,  // those, then the visible attached objects
};

// What the pick found: nothing ([false]), a node whose mesh is not a stream
// mesh ([true] alone), or the coordinates and the world point.
enum class TEXTURE_PICK { kNothing, kNotStreamMesh, kFound };

struct TEXTURE_PICK_HIT {
    qzsPoint2f uv{0.0f, 0.0f};
    qzsPoint3f point{0.0f, 0.0f, 0.0f};
};

// The ray of the `_GetUV` rows: false when x or y lies outside [0, 1) or
// no viewport holds the point.
bool TexturePickRay(const LEVEL_SCENE& scene, float x, float y, qzsPoint3f& origin, qzsPoint3f& direction);

// The `_GetUV` rows after their node lookup: the result becomes [false],
// [true] or [true, u, v, Point3]; false only when the arena has no room
// for the point.
bool AnswerTexturePick(VM_THREAD* thread, TEXTURE_PICK answer, const TEXTURE_PICK_HIT& hit);
