// The fixed-function light twin: the light node's matrix and flags copied
// each frame (see dxns_light.h).
#include "renderers/fixed/dxns_light.h"

#include <cstring>

QZ_DEFINE_CLASS(qzcDxnsLight, DxnsLight, 0x2000013, {0x1})

qzcDxnsLight::qzcDxnsLight() { m_world.m[3][3] = 1.0f; }

void qzcDxnsLight::Synchronize(void* owner)
{
    const auto* light = static_cast<const qzcNode*>(owner);
    if (!light)
        return;
    m_flags = light->GetFlags().word();
    std::memcpy(&m_world, &light->GetNodeTM(), sizeof(m_world));
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
}
