// SHAPE: the collision shape a body owns, as the physics world and its
// back-end libraries see it. Positions, boxes and spheres it answers are
// relative to the body's position; its sweeps take that position.
//
// What always holds: the operations keep this order, the destructor last
// (a back-end library implements them in it); a sweep writes a contact into
// the record only when it is earlier than the record's (or, at time 0,
// deeper) and answers whether it did.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

class AABB;
class COLLISION_TRIANGLE;
class FACE;
class LIST;
struct PHYSIC_HIT;

class SHAPE {
public:
    // 0 for the sphere tree.
    virtual int32_t GetType() = 0;
    // Clears the contact marks of a step.
    virtual void Reset() = 0;
    // Builds the shape from a script list; false when the list is refused.
    virtual bool SetFromList(LIST& list) = 0;
    virtual qzsPoint3f* GetCentre(qzsPoint3f* out) = 0;
    virtual void GetBox(AABB* out) = 0;
    virtual void GetBoundingSphere(qzsSphere* out) = 0;
    virtual void GetCollisionSphere(qzsSphere* out) = 0;
    // Both shapes moving by their displacements.
    virtual bool SweepShape(const qzsPoint3f& position, const qzsPoint3f& displacement, SHAPE* other,
                            const qzsPoint3f& otherPosition, const qzsPoint3f& otherDisplacement, PHYSIC_HIT* hit) = 0;
    virtual bool SweepTriangle(const COLLISION_TRIANGLE* triangle, const qzsPoint3f& position,
                               const qzsPoint3f& displacement, PHYSIC_HIT* hit) = 0;
    virtual bool SweepFace(const FACE* face, const qzsPoint3f& position, const qzsPoint3f& displacement,
                           PHYSIC_HIT* hit) = 0;
    // Draws nothing unless the shape says otherwise.
    virtual void DebugDraw(const qzsMatrix3x4* bodyTransform) {}
    // Given no meaning by any caller.
    virtual void Reserved(void* unused) {}
    virtual ~SHAPE() = default;
};
