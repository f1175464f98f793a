// The texture coordinates under a screen point: the triangle of a drawable
// object's stream mesh that the screen ray meets first, and the (u, v) of
// its texture-coordinate stream at the point met. Both the "Scene" and the
// "Level" `_GetUV` rows answer through here; they differ only in how they
// find the node and in which members of the scene may hide it.
//
// What always holds: mesh data is read only inside its arrays (a submesh,
// an index or a coordinate pair reaching past them is skipped); nothing is
// cached between calls; the scene is only read, apart from the one-frame
// debug shapes drawn while the developer key is held. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Halvek.h"

class SCENE;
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

// The (u, v) at the point of the triangle with corners p0, p1, p2 and pairs
// w0, w1, w2: with e1 = p1 - p0, e2 = p2 - p0 and Q the point where the line
// through the point parallel to e1 meets the line p0 p2 (found in the
// coordinate plane that drops the normal's strictly largest axis),
// a = |point - Q| / |e1|, b = |Q - p0| / |e2| and w = w0 + a (w1 - w0) +
// b (w2 - w0). False for a triangle flat in that plane.
bool TriangleTextureCoordinates(const qzsPoint3f p[3], const qzsPoint2f w[3], const qzsPoint3f& normal,
                                const qzsPoint3f& point, qzsPoint2f& out);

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

// The node under the ray (origin, direction from the near to the far plane);
// with couldBeHidden, a member of the scene on the way to the mesh's
// bounding sphere, or a triangle of another drawable object on the way to
// the point, hides it.
TEXTURE_PICK PickTexturePoint(SCENE& scene, qzcNode* node, const qzsPoint3f& origin, const qzsPoint3f& direction,
                              bool couldBeHidden, PICK_OCCLUDERS occluders, TEXTURE_PICK_HIT& out);

// The ray of the `_GetUV` rows: false when x or y lies outside [0, 1) or
// no viewport holds the point.
bool TexturePickRay(const SCENE& scene, float x, float y, qzsPoint3f& origin, qzsPoint3f& direction);

// The `_GetUV` rows after their node lookup: the result becomes [false],
// [true] or [true, u, v, Point3]; false only when the arena has no room
// for the point.
bool AnswerTexturePick(VM_THREAD* thread, TEXTURE_PICK answer, const TEXTURE_PICK_HIT& hit);
