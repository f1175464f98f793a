// The fixed-function Torvalo camera twin (see dxns_torvalo_camera.h).
#include "renderers/fixed/dxns_torvalo_camera.h"

#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_object.h"

// Keeps a drawing copy of a camera whose position is bent onto a planet sphere. Synchronize lets
// the base twin copy the camera, takes the sphere from the engine camera and then overwrites the
// translation.
QZ_DEFINE_CLASS(qzcDxnsTorvaloCamera, DxnsTorvaloCamera, 0x2000015, {0x200000E})

namespace {
constexpr uint32_t kTorvaloCameraClass = 0x403;
}

qzcDxnsTorvaloCamera* qzDxnsTorvaloCameraOf(qzcCamera* camera)
{
    // Both the engine camera and its twin are tested, since static_cast checks nothing itself.
    if (!camera || !qzIsKindOf(camera->Class(), kTorvaloCameraClass))
        return nullptr;
    qzcRenderable* twin = camera->GetRender();
    return twin && qzIsKindOf(twin->Class(), qzDXNS_TORVALO_CAMERA_ID) ? static_cast<qzcDxnsTorvaloCamera*>(twin)
                                                                        : nullptr;
}

void qzcDxnsTorvaloCamera::Synchronize(void* owner)
{
    auto* camera = static_cast<qzcCamera*>(owner);
    if (!camera)
        return;
    qzcDxnsCamera::Synchronize(owner);
    if (qzIsKindOf(camera->Class(), kTorvaloCameraClass))
        m_planet = static_cast<qzcTorvaloCamera*>(camera)->GetPath();
    // Only row 3, the translation, changes; the rotation rows stay flat.
    const qzsPoint3f curved = qzDxnsCurvePoint(m_planet, GetPosition());
    m_world.m[3][0] = curved.x;
    m_world.m[3][1] = curved.y;
    m_world.m[3][2] = curved.z;
}
