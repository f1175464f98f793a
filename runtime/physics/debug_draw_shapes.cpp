// Debug drawing of boxes and sphere trees (see debug_draw_shapes.h).
#include "runtime/physics/debug_draw_shapes.h"

#include "runtime/physics/aabb.h"
#include "runtime/physics/sphere_tree.h"
#include "runtime/services/nodes/debug_draw.h"

void DebugDrawBox(const AABB& box)
{
    // Corner c has its x, y and z at the maximum for bits 0, 1 and 2 of c;
    // the edges join the corners that differ in one bit.
    qzsPoint3f corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = box.centre + qzsPoint3f(c & 1 ? box.half.x : -box.half.x, c & 2 ? box.half.y : -box.half.y,
                                             c & 4 ? box.half.z : -box.half.z);
    qzsPoint3f points[24];
    int n = 0;
    for (int c = 0; c < 8; ++c)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(c & bit)) {
                points[n++] = corners[c];
                points[n++] = corners[c | bit];
            }
    DebugDrawLines(points, 12, qzsColor32(0.0f, 1.0f, 0.0f, 0.0f));
}

void DebugDrawSphereTree(const SPHERE_TREE& node, const qzsPoint3f& offset, const qzsMatrix3x4& matrix)
{
    const qzsPoint3f centre = node.centre + offset;
    DebugDrawSphere(qzsSphere(centre * matrix, node.radius), qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    for (const SPHERE_TREE& child : node.children)
        DebugDrawSphereTree(child, centre, matrix);
}
