// The character's physics switch and the forward directions its query
// natives measure against: the body's and the skin root's.
//
// What always holds: `isPhysicActive` says whether the body is in the
// scene's world; the switch changes both together. Forward is the local
// (0, -1, 0) turned by a rotation only (no translation). Main thread.
#include "runtime/physics/physic.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"

namespace {

const qzsPoint3f kLocalForward(0.0f, -1.0f, 0.0f);

qzsPoint3f Turned(const qzsPoint3f& p, const qzsMatrix3x4& m) { return p * static_cast<const qzsMatrix3x3&>(m); }

} // namespace

bool PLAYER::SetPhysicActive(bool on)
{
    PHYSIC* world = scene ? scene->GetPhysic() : nullptr;
    if (!body || !world)
        return false;
    isPhysicActive = on ? 1 : 0;
    if (on)
        world->AddObject(body);
    else
        world->RemoveObject(body);
    return true;
}

qzsPoint3f PLAYER::GetBodyForward() const { return Turned(kLocalForward, GetBodyMatrix()); }

bool PLAYER::GetRootForward(qzsPoint3f& out) const
{
    if (!skinScene || !rootNode)
        return false;
    out = Turned(kLocalForward, rootNode->GetObjectTM());
    return true;
}
