// The level's free camera: its placement of the bound engine camera and
// its attachment to the level.
//
// What always holds: see free_level_camera.h.
#include "runtime/game/level/free_level_camera.h"

#include "runtime/game/level/level.h"

FREE_LEVEL_CAMERA::FREE_LEVEL_CAMERA() { Update(); }

void FREE_LEVEL_CAMERA::SetLevel(LEVEL* owner)
{
    if (!owner)
        return;
    level = owner;
    qzsAABB box{};
    owner->GetBoundingBox(box);
    eye = qzsPoint3f((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f, (box.z0 + box.z1) * 0.5f);
}

bool FREE_LEVEL_CAMERA::Save(IO&, FIRST_REFERENCE_LIST*) { return false; }

bool FREE_LEVEL_CAMERA::Load(IO&, VM_THREAD*) { return false; }

void FREE_LEVEL_CAMERA::SetAngles(float newYaw, float newPitch, float newRoll)
{
    yaw = newYaw;
    pitch = newPitch;
    roll = newRoll;
}

void FREE_LEVEL_CAMERA::Update()
{
    if (!camera)
        return;
    qzsMatrix3x4 local;
    local.setRotationYPR(yaw, pitch, roll);
    local.o() = eye;
    camera->SetXformTM(local);
    camera->SetFov(fov);
    camera->Update(0);
}
