// The sphere tree: its list form and its sweeps against another tree, a
// triangle and a face. Every walk keeps a candidate record of its own per
// node; an inner node whose sphere makes no contact that could still win
// hides its children.
#include "runtime/physics/sphere_tree.h"

#include <cmath>

#include "runtime/physics/debug_draw_shapes.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/script/values/list.h"

namespace {

// Whether an inner node's contact leaves its children nothing to win: its
// leaves meet no earlier and overlap no deeper than the node, so they can
// replace the record only where the node's contact could. A node touching
// at time 0 without depth still lets a leaf touching there replace a record
// that holds no contact at time 0.
bool Pruned(const PHYSIC_HIT& candidate, const PHYSIC_HIT& record) { return !ReplacesContact(candidate, record); }

// The leaf candidate replaces the record under the rule of grids, trees
// and faces.
bool Take(const PHYSIC_HIT& candidate, PHYSIC_HIT& record)
{
    if (!ReplacesContact(candidate, record))
        return false;
    record = candidate;
    return true;
}

// This tree's leaves against one moving sphere.
bool TreeAgainstSphere(const SPHERE_TREE& node, const qzsPoint3f& displacement, const qzsPoint3f& offset,
                       const qzsSphere& other, const qzsPoint3f& otherDisplacement, PHYSIC_HIT& record)
{
    const qzsSphere world(offset + node.centre, node.radius);
    PHYSIC_HIT candidate;
    if (!SweepSphereSphere(world, displacement, other, otherDisplacement, candidate))
        return false;
    if (node.children.empty())
        return Take(candidate, record);
    if (Pruned(candidate, record))
        return false;
    bool any = false;
    for (const SPHERE_TREE& child : node.children)
        any |= TreeAgainstSphere(child, displacement, world.center, other, otherDisplacement, record);
    return any;
}

// This whole tree against every node of the other, walked from its root.
bool TreeAgainstTree(const SPHERE_TREE& root, const qzsPoint3f& displacement, const qzsPoint3f& position,
                     const SPHERE_TREE& otherNode, const qzsPoint3f& otherDisplacement, const qzsPoint3f& otherOffset,
                     PHYSIC_HIT& record)
{
    const qzsSphere other(otherOffset + otherNode.centre, otherNode.radius);
    PHYSIC_HIT candidate;
    if (!TreeAgainstSphere(root, displacement, position, other, otherDisplacement, candidate))
        return false;
    if (otherNode.children.empty())
        return Take(candidate, record);
    if (Pruned(candidate, record))
        return false;
    bool any = false;
    for (const SPHERE_TREE& child : otherNode.children)
        any |= TreeAgainstTree(root, displacement, position, child, otherDisplacement, other.center, record);
    return any;
}

// The tree against a triangle or a face: the sweep is SweepSphereTriangle
// or SweepSphereFace. Nodes that took part in a contact are marked.
template <typename OBSTACLE, typename SWEEP>
bool TreeAgainstObstacle(const OBSTACLE& obstacle, SWEEP sweep, SPHERE_TREE& node, const qzsPoint3f& offset,
                         const qzsPoint3f& displacement, PHYSIC_HIT& record)
{
    const qzsSphere world(offset + node.centre, node.radius);
    PHYSIC_HIT candidate;
    if (!sweep(obstacle, world, displacement, candidate))
        return false;
    if (node.children.empty()) {
        if (!Take(candidate, record))
            return false;
        node.contactMark = 1;
        return true;
    }
    if (Pruned(candidate, record))
        return false;
    bool any = false;
    for (SPHERE_TREE& child : node.children)
        if (TreeAgainstObstacle(obstacle, sweep, child, world.center, displacement, record)) {
            node.contactMark = 1;
            any = true;
        }
    return any;
}

// The greatest distance along the unit direction that parts a leaf of the
// first tree from a leaf of the other it overlaps; nodes whose spheres do
// not overlap hide their leaves.
void Separation(const SPHERE_TREE& node, const qzsPoint3f& offset, const SPHERE_TREE& other,
                const qzsPoint3f& otherOffset, const qzsPoint3f& direction, float& most)
{
    const qzsPoint3f centre = offset + node.centre, otherCentre = otherOffset + other.centre;
    const qzsPoint3f w = centre - otherCentre;
    const float reach = node.radius + other.radius;
    const float ww = w * w;
    if (!(ww < reach * reach))
        return;
    if (!node.children.empty()) {
        for (const SPHERE_TREE& child : node.children)
            Separation(child, centre, other, otherOffset, direction, most);
        return;
    }
    if (!other.children.empty()) {
        for (const SPHERE_TREE& child : other.children)
            Separation(node, offset, child, otherCentre, direction, most);
        return;
    }
    // |w + s d| = reach at the larger root s.
    const float along = w * direction;
    const float s = -along + std::sqrt(along * along - ww + reach * reach);
    if (s > most)
        most = s;
}

} // namespace

float SPHERE_TREE::SeparationAlong(const qzsPoint3f& position, const SPHERE_TREE& other,
                                   const qzsPoint3f& otherPosition, const qzsPoint3f& direction) const
{
    float most = 0.0f;
    Separation(*this, position, other, otherPosition, direction, most);
    return most;
}

void SPHERE_TREE::Reset()
{
    contactMark = 0;
    for (SPHERE_TREE& child : children)
        child.Reset();
}

bool SPHERE_TREE::SetFromList(LIST& list) { return SetFromListAt(list, 1); }

bool SPHERE_TREE::SetFromListAt(LIST& list, int depth)
{
    if (depth > kMaxDepth)
        return false;
    bool outOfRange = false;
    const SCRIPT_VALUE* item = list.GetItem(0, outOfRange);
    float point[3];
    if (outOfRange || !item || !ListToPoint3(*item, point, 0))
        return false;
    item = list.GetItem(1, outOfRange);
    if (outOfRange || !item || !item->IsNumber())
        return false;
    centre.set(point);
    radius = item->AsFloat();
    for (uint32_t i = 2; i < list.Count(); ++i) {
        item = list.GetItem(i, outOfRange);
        if (outOfRange || !item || item->type != TYPE_LIST || !item->GetList())
            return false;
        children.emplace_back();
        if (!children.back().SetFromListAt(*item->GetList(), depth + 1))
            return false;
    }
    return true;
}

qzsPoint3f* SPHERE_TREE::GetCentre(qzsPoint3f* out)
{
    *out = centre;
    return out;
}

void SPHERE_TREE::GetBox(AABB* out) { *out = AABB(centre, qzsPoint3f(radius)); }

void SPHERE_TREE::GetBoundingSphere(qzsSphere* out) { *out = qzsSphere(centre, radius); }

void SPHERE_TREE::GetCollisionSphere(qzsSphere* out) { *out = qzsSphere(centre, radius); }

bool SPHERE_TREE::SweepShape(const qzsPoint3f& position, const qzsPoint3f& displacement, SHAPE* other,
                             const qzsPoint3f& otherPosition, const qzsPoint3f& otherDisplacement, PHYSIC_HIT* hit)
{
    if (!other || other->GetType() != 0)
        return false;
    return TreeAgainstTree(*this, displacement, position, *static_cast<SPHERE_TREE*>(other), otherDisplacement,
                           otherPosition, *hit);
}

bool SPHERE_TREE::SweepTriangle(const COLLISION_TRIANGLE* triangle, const qzsPoint3f& position,
                                const qzsPoint3f& displacement, PHYSIC_HIT* hit)
{
    const auto sweep = [](const COLLISION_TRIANGLE& t, const qzsSphere& s, const qzsPoint3f& v, PHYSIC_HIT& r) {
        return SweepSphereTriangle(t, s, v, r);
    };
    return TreeAgainstObstacle(*triangle, sweep, *this, position, displacement, *hit);
}

bool SPHERE_TREE::SweepFace(const FACE* face, const qzsPoint3f& position, const qzsPoint3f& displacement,
                            PHYSIC_HIT* hit)
{
    const auto sweep = [](const FACE& f, const qzsSphere& s, const qzsPoint3f& v, PHYSIC_HIT& r) {
        return SweepSphereFace(f, s, v, r);
    };
    return TreeAgainstObstacle(*face, sweep, *this, position, displacement, *hit);
}

void SPHERE_TREE::DebugDraw(const qzsMatrix3x4* bodyTransform)
{
    DebugDrawSphereTree(*this, qzsPoint3f(0.0f, 0.0f, 0.0f), *bodyTransform);
}
