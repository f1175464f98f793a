// The texture coordinates under a screen point: the triangle of a drawable
// object's stream mesh that the screen ray meets first, and the (u, v) of
// its texture-coordinate stream at the point met. Both the "Scene" and the
// "Level" `_GetUV` rows answer through here (the level's through its scene,
// LEVEL_SCENE::PickTexture); they differ only in how they find the node and
// in which members of the scene may hide it. The triangle search, the ray
// and the answer are the level floor's (runtime/level/mesh_pick.h).
//
// What always holds: mesh data is read only inside its arrays (a submesh,
// an index or a coordinate pair reaching past them is skipped); nothing is
// cached between calls; the scene is only read, apart from the one-frame
// debug shapes drawn while the developer key is held. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/level/mesh_pick.h"

class SCENE;

// The (u, v) at the point of the triangle with corners p0, p1, p2 and pairs
// w0, w1, w2: with e1 = p1 - p0, e2 = p2 - p0 and Q the point where the line
// through the point parallel to e1 meets the line p0 p2 (found in the
// coordinate plane that drops the normal's strictly largest axis),
// a = |point - Q| / |e1|, b = |Q - p0| / |e2| and w = w0 + a (w1 - w0) +
// b (w2 - w0). False for a triangle flat in that plane.
bool TriangleTextureCoordinates(const qzsPoint3f p[3], const qzsPoint2f w[3], const qzsPoint3f& normal,
                                const qzsPoint3f& point, qzsPoint2f& out);

// The node under the ray (origin, direction from the near to the far plane);
// with couldBeHidden, a member of the scene on the way to the mesh's
// bounding sphere, or a triangle of another drawable object on the way to
// the point, hides it.
TEXTURE_PICK PickTexturePoint(SCENE& scene, qzcNode* node, const qzsPoint3f& origin, const qzsPoint3f& direction,
                              bool couldBeHidden, PICK_OCCLUDERS occluders, TEXTURE_PICK_HIT& out);
