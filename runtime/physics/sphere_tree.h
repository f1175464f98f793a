// SPHERE_TREE: the collision shape of the built-in body, a hierarchy of
// spheres of which only the leaves collide; every inner sphere bounds its
// children, so that a branch whose sphere is not touched is skipped whole.
// A node is itself a SPHERE_TREE. The root's centre is relative to the
// body's position, every other node's to its parent's centre; the root's
// sphere is the shape's sphere for every query of the body.
//
// Scripts give a tree as a nested list: [ centre radius child child ... ],
// the centre a list of three numbers, the radius a number, each child a
// list of the same form.
//
// What always holds: a node owns its children by value, so a tree is
// copied and destroyed whole; walks visit a node before its children,
// children in index order; a list nested deeper than kMaxDepth is refused.
#pragma once

#include <vector>

#include "runtime/physics/shape.h"

class SPHERE_TREE : public SHAPE {
public:
    // Levels of nesting a list may have (the root is level 1): deep enough
    // for any body, shallow enough that a hostile list cannot exhaust the
    // stack of the walks.
    static constexpr int kMaxDepth = 64;

    int32_t GetType() override { return 0; }
    void Reset() override;
    // Children are appended to those the node already has.
    bool SetFromList(LIST& list) override;
    qzsPoint3f* GetCentre(qzsPoint3f* out) override;
    void GetBox(AABB* out) override;
    void GetBoundingSphere(qzsSphere* out) override;
    void GetCollisionSphere(qzsSphere* out) override;
    // No contact unless the other shape is a sphere tree; the normal points
    // from the other body towards this one.
    bool SweepShape(const qzsPoint3f& position, const qzsPoint3f& displacement, SHAPE* other,
                    const qzsPoint3f& otherPosition, const qzsPoint3f& otherDisplacement, PHYSIC_HIT* hit) override;
    bool SweepTriangle(const COLLISION_TRIANGLE* triangle, const qzsPoint3f& position, const qzsPoint3f& displacement,
                       PHYSIC_HIT* hit) override;
    bool SweepFace(const FACE* face, const qzsPoint3f& position, const qzsPoint3f& displacement,
                   PHYSIC_HIT* hit) override;
    // Every node's sphere in white, moved by the body transform.
    void DebugDraw(const qzsMatrix3x4* bodyTransform) override;
    // How far this tree must move along the unit direction, the other
    // staying, until none of its leaves overlaps one of the other's: the
    // greatest such distance over the overlapping pairs of leaves, 0 when
    // none overlaps. A pushed-out pair of bodies is parted by it whole.
    float SeparationAlong(const qzsPoint3f& position, const SPHERE_TREE& other, const qzsPoint3f& otherPosition,
                          const qzsPoint3f& direction) const;

    qzsPoint3f centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    std::vector<SPHERE_TREE> children;
    // Set when the node or a descendant took part in a triangle or face
    // contact of the current step.
    uint32_t contactMark = 0;

private:
    bool SetFromListAt(LIST& list, int depth);
};
