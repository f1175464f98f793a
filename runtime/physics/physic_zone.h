// PHYSIC_ZONE: a zone as the physics world collides with it and reports
// hits on it. The level's zone (ZONE, runtime/navigation/level_items.h)
// implements it; a world lists the zones that joined it as PHYSIC_ZONE.
//
// What always holds: a listed zone is alive while the world lists it (the
// zone takes itself out when it goes or leaves, and lists itself anew
// after every move of the collector); a world that ends while it still
// lists zones tells each of them (ForgetWorld) before it goes. Main thread
// only.
#pragma once

#include <cstdint>

#include "runtime/physics/collision_primitives.h"

class PHYSIC;

class PHYSIC_ZONE {
public:
    // The segment origin + s delta, s in [0, 1]: t = 0 when the origin is
    // inside, else the time it enters the volume.
    virtual bool IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& delta, float& t) const = 0;
    // The zone's polygon, its points and normal, as one face.
    virtual FACE PolygonFace() const = 0;
    // The polygon, the far end and a side per edge.
    virtual void BuildFaces(FACE_LIST& out) = 0;
    // Whether bodies collide with every face (BuildFaces) rather than with
    // the polygon alone.
    virtual bool CollidesAllFaces() const = 0;
    // The value a hit on the zone reports as the last hit's id.
    virtual uint32_t GetUserId() const = 0;
    // The world ends while it lists the zone: a zone that names it as its
    // world forgets it.
    virtual void ForgetWorld(PHYSIC* world) = 0;

protected:
    ~PHYSIC_ZONE() = default;
};
