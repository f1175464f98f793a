// LEVEL: the pick through the screen of the editor and the free camera: the
// segment of a window position through the scene's camera 0, swept by a
// sphere through the scene's physics world.
//
// What always holds: the sweep never tests zones; a level without a scene,
// a camera 0 or a physics world picks nothing. Main thread only.
#include "runtime/game/level/level.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/scene.h"

bool LEVEL::PickSegment(float x, float y, qzsPoint3f& start, qzsPoint3f& end) const
{
    return scene && scene->CameraPickSegment(x, y, start, end);
}

bool LEVEL::SweepPick(const qzsPoint3f& start, const qzsPoint3f& delta, float radius, float& distance) const
{
    PHYSIC* physic = scene ? scene->GetPhysic() : nullptr;
    if (!physic)
        return false;
    const float sphere[4] = {start.x, start.y, start.z, radius};
    distance = 1000000.0f;
    return physic->SweepSphere(sphere, &delta, &distance, false);
}
