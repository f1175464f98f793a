// The physics of a scene as the rest of the program reaches it: PHYSIC, one
// physics world per scene, PHYSIC_OBJECT, one body per character, the shape
// a body owns (SHAPE) and the contact record of every query (PHYSIC_HIT).
// A world is made by LoadPhysic from a back-end name and released by
// UnloadPhysic; scenes always ask for the built-in back end "Zant".
//
// Units and axes are the system's: centimetres, z up, seconds. A body's
// displacement is what it is to travel in the current step; times of impact
// are fractions of that displacement, from 0.0 to 1.0.
//
// What always holds: the operations below keep this order (a back-end
// library implements them in it); worlds and bodies are used on the main
// thread only and lock nothing; zones, terrains and engine meshes handed to
// a world stay their owners', who take them out before they go; static
// meshes are copied into the world.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Halvek.h"

class AABB;
class COLLISION_TRIANGLE;
class FACE;
class LIST;
class SHAPE;
class TERRAIN;
class PHYSIC_ZONE;
struct SCRIPT_VALUE;

class PHYSIC_OBJECT;

// Whoever asks a question prepares the record (the constructor does): id
// -1, time of impact 1.0, depth 0.0, not started in contact. A sweep that
// finds an earlier contact (or, at time 0, a deeper one) overwrites it, so
// one record handed to several sweeps ends with the earliest contact.
struct PHYSIC_HIT {
    qzsPoint3f point{0.0f, 0.0f, 0.0f};
    // From the obstacle towards the body that hit it.
    qzsPoint3f normal{0.0f, 0.0f, 0.0f};
    int32_t id = -1;
    float timeOfImpact = 1.0f;
    float depth = 0.0f;
    uint8_t startedInContact = 0;
    PHYSIC_OBJECT* first = nullptr;
    PHYSIC_OBJECT* second = nullptr;  // null for a static obstacle
};

// The services a world is handed: debug lines, a debug box and the reading
// of three numbers of a script list.
using PHYSIC_DRAW_LINES = void (*)(const qzsPoint3f* points, uint32_t lineCount, const float color[4]);
using PHYSIC_DRAW_BOX = void (*)(const AABB& box);
using PHYSIC_LIST_TO_POINT = bool (*)(const SCRIPT_VALUE& value, float out[3], uint32_t firstIndex);

class PHYSIC {
public:
    virtual ~PHYSIC() = default;
    virtual void RemoveZone(PHYSIC_ZONE* zone) = 0;
    virtual void RemoveTerrain(TERRAIN* terrain) = 0;
    // The body itself lives on.
    virtual void RemoveObject(PHYSIC_OBJECT* body) = 0;
    // Greatest (smallest) maximum z of the static meshes' grid boxes, 0.0
    // with none.
    virtual float GetStaticTop() = 0;
    virtual float GetStaticTopMin() = 0;
    // A new body of the world's own kind, not yet simulated.
    virtual PHYSIC_OBJECT* CreateObject() = 0;
    // RemoveObject, then delete the body.
    virtual void DestroyObject(PHYSIC_OBJECT* body) = 0;
    // No duplicates.
    virtual void AddZone(PHYSIC_ZONE* zone) = 0;
    virtual void AddTerrain(TERRAIN* terrain) = 0;
    virtual void AddObject(PHYSIC_OBJECT* body) = 0;
    // Deletes every static mesh, then AddStaticMesh with the same
    // arguments; a null mesh only clears.
    virtual void SetStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip) = 0;
    // The mesh's triangles moved by the matrix (winding reversed when
    // flip) become a new static collision mesh.
    virtual void AddStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip) = 0;
    virtual bool QuerySphere(const float sphere[4], const qzsPoint3f* displacement, LIST* distances) = 0;
    virtual bool SweepSphere(const float sphere[4], const qzsPoint3f* displacement, float* distance,
                             bool withZones) = 0;
    virtual void Step(float seconds) = 0;
    virtual bool GetGroundHeight(PHYSIC_OBJECT* body, const float* radius, float* distance) = 0;
    virtual bool RayCast(const qzsPoint3f* origin, const qzsPoint3f* segment, PHYSIC_HIT* hit, uint32_t unused) = 0;
    virtual bool IsInsideStatic(const qzsPoint3f& point) = 0;
    // Called by a character at the end of its update.
    virtual void Refresh() = 0;
    // Given no meaning by any caller.
    virtual void Reserved(void* unused) = 0;
    virtual void AdvanceBodies(float fraction) = 0;
    virtual void SetCallbacks(PHYSIC_DRAW_LINES lines, PHYSIC_DRAW_BOX box, PHYSIC_LIST_TO_POINT listToPoint) = 0;

    // What the last ray cast that found something, or the last sphere
    // sweep, hit first: a static triangle's id or a colliding zone's id
    // (bit 30 set), -1 when a sweep met a terrain first or nothing; and the
    // index of the static mesh of a triangle hit (-1 for a zone, a terrain
    // or nothing).
    int32_t lastHitId = -1;
    int32_t lastHitStaticMesh = -1;
};

class PHYSIC_OBJECT {
public:
    virtual ~PHYSIC_OBJECT() = default;
    // Type 0 is the sphere tree; the built-in body makes no other.
    virtual void SetShape(int32_t type) = 0;
    virtual SHAPE* GetShape() = 0;
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void AddForce(float x, float y, float z) = 0;
    virtual void AddForceRelative(float x, float y, float z) = 0;
    virtual void SetPosition(const qzsPoint3f* position) = 0;
    virtual qzsPoint3f* GetPosition(qzsPoint3f* out) = 0;
    // Degrees.
    virtual void SetRotation(float a, float b, float c) = 0;
    virtual bool Command(SCRIPT_VALUE* arguments, SCRIPT_VALUE* result) = 0;
    virtual bool ShapeCommand(SCRIPT_VALUE* arguments, SCRIPT_VALUE* result) = 0;
    virtual float GetRotationZ() = 0;
    virtual float* GetSpeed() = 0;
    virtual float* GetDisplacement() = 0;
    virtual void SetSpeed(float x, float y, float z) = 0;
    // Radians, about z.
    virtual void Turn(float angle) = 0;
    virtual qzsMatrix3x4* GetTransform() = 0;
    virtual qzsMatrix3x4* GetTransformToo() = 0;
    virtual bool SweepTriangle(const COLLISION_TRIANGLE* triangle, const float displacement[3], PHYSIC_HIT* hit) = 0;
    virtual bool SweepFace(const FACE* face, const float displacement[3], PHYSIC_HIT* hit) = 0;
    virtual bool SweepObject(PHYSIC_OBJECT* other, PHYSIC_HIT* hit) = 0;
    virtual void GetWorldSphere(float out[4]) = 0;
    virtual void BeginStep() = 0;
    virtual void Translate(const float v[3]) = 0;
    virtual qzsPoint3f* GetWorldCentre(qzsPoint3f* out) = 0;
    virtual void GetWorldBox(AABB* out) = 0;
    virtual void GetWorldCollisionSphere(float out[4]) = 0;
    virtual float GetHeight() = 0;
    virtual void SetHeight(float height) = 0;
    virtual float* GetScale() = 0;
    virtual void SetScale(float x, float y, float z) = 0;
    virtual void SetMass(float mass) = 0;
    virtual qzsPoint3f* LocalToWorld(qzsPoint3f* out, const qzsPoint3f* local) = 0;
    virtual void SetGravityActive(bool on) = 0;
    virtual bool IsGravityActive() = 0;
    virtual bool IsActive() = 0;
    virtual void SetActive(bool on) = 0;

    // Kept by the owning character; the physics never touches the first
    // and third.
    float distanceToFloor = 0.0f;
    void* user = nullptr;  // the script owner
    uint8_t onFloor = 0;
    // The velocity the last step achieved.
    float newSpeed[3] = {0.0f, 0.0f, 0.0f};
};

// The world of a back end: "Zant" (exactly) is the built-in one; null when
// it cannot be made. UnloadPhysic releases a world LoadPhysic made (null:
// nothing).
PHYSIC* LoadPhysic(const char* name);
void UnloadPhysic(PHYSIC* world);
// A world that ends while it lists zones: those that name it as theirs
// forget it (PHYSIC_ZONE::ForgetWorld).
void ForgetZones(PHYSIC* world, const std::vector<PHYSIC_ZONE*>& zones);
