// CAMERA_I: a camera controller, what places one engine camera every
// frame: the follow camera every character embeds and the free camera every
// level embeds. A controller drives no camera until the scene binds one of
// its engine cameras to it (SetCamera); the scene's update then calls
// Update on the level's free camera first and on every character's follow
// camera after it, after the physics step and the zone tests.
//
// What always holds: the operations keep this order; a controller holds
// its engine camera by a counted reference (SetCamera adds a reference to
// the new one, then releases the old one) and releases it when destroyed;
// main thread only.
#pragma once

#include "engine/Halvek.h"

class IO;
class FIRST_REFERENCE_LIST;
class VM_THREAD;

class CAMERA_I {
public:
    virtual ~CAMERA_I() = default;
    virtual bool Save(IO& io, FIRST_REFERENCE_LIST* saved) = 0;
    virtual bool Load(IO& io, VM_THREAD* thread) = 0;
    // Places the bound camera for this frame.
    virtual void Update() = 0;
    // Places the bound camera where the controller's own fields say, as
    // its last Update left it, changing nothing else: a loaded controller
    // puts its camera back before any frame runs.
    virtual void Place() {}
    virtual void SetTarget(const qzsPoint3f& point) = 0;
    // Yaw, pitch and roll in radians.
    virtual void SetAngles(float yaw, float pitch, float roll) = 0;
    // Given no meaning by any caller.
    virtual void Reserved0(uint32_t value) = 0;
    virtual bool Reserved1(uint32_t value) = 0;
    virtual qzcCamera* GetCamera() = 0;
    virtual void SetCamera(qzcCamera* camera) = 0;
    virtual qzsPoint3f& GetTarget(qzsPoint3f& out) = 0;
    virtual bool IsFree() = 0;
    virtual qzsPoint3f& GetPosition(qzsPoint3f& out) = 0;
    // Half the opening angle, radians.
    virtual void SetFov(float fov) = 0;
};
