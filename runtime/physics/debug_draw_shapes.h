// Debug drawing of the physics floor's shapes (boxes, sphere trees) into
// the active scene's debug lines, through the line and sphere drawing of
// runtime/services/nodes/debug_draw.h.
//
// What always holds: what debug_draw.h says of every shape: the lines drawn
// into are the active scene's (or a test's source), a shape lives for the
// frame in which it was drawn, and without lines nothing is drawn. A box is
// one entry of the lines, a sphere tree one entry a sphere. Main thread.
#pragma once

#include "engine/foundation/matrix.h"

class AABB;
class SPHERE_TREE;

// The 12 edges of the box, one segment each; green.
void DebugDrawBox(const AABB& box);
// A white wire sphere for the node and each node below it, node before its
// children: the node's centre plus the offset (the sum of its ancestors'
// centres) transformed by the matrix, with the node's radius.
void DebugDrawSphereTree(const SPHERE_TREE& node, const qzsPoint3f& offset, const qzsMatrix3x4& matrix);
