// The fixed-function light twin: the light node's matrix and flags copied
// each frame, and the hardware light filled from an engine light (see
// dxns_light.h).
#include "renderers/fixed/dxns_light.h"

#include <cstring>

#include "renderers/fixed/dxns_ids.h"

// Turns an engine light into a Direct3D 9 fixed-function light in two steps. Synchronize copies
// the node's flags and matrix into the twin, and qzDxnsFillLight later builds the record from that
// copy plus the colour, attenuation and cone read from the engine light itself. Position and
// direction are therefore those of the last Synchronize.
QZ_DEFINE_CLASS(qzcDxnsLight, DxnsLight, 0x2000013, {0x1})

namespace {

// Range of a light that is not attenuated.
constexpr float kEndlessRange = 1e10f;

} // namespace

qzcDxnsLight::qzcDxnsLight() { m_world.m[3][3] = 1.0f; }

void qzcDxnsLight::Synchronize(void* owner)
{
    const auto* light = static_cast<const qzcNode*>(owner);
    if (!light)
        return;
    m_flags = light->GetFlags().word();
    std::memcpy(&m_world, &light->GetNodeTM(), sizeof(m_world));
    // Only the axes and the position are taken from the node; the fourth column is forced to 0, 0,
    // 0, 1 whatever the node's matrix holds there.
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
}

const qzcDxnsLight* qzDxnsFillLight(const qzcLight* light, D3DLIGHT9* record)
{
    qzcRenderable* render = light ? light->GetRender() : nullptr;
    // GetRender gives a plain qzcRenderable, so its kind is checked before the cast below.
    if (!render || !qzIsKindOf(render->Class(), qzDXNS_LIGHT_ID))
        return nullptr;
    const auto* twin = static_cast<const qzcDxnsLight*>(render);
    const uint32_t id = light->Class()->id;
    if (id != qzCLASS_LightDirectional && id != qzCLASS_LightOmni && id != qzCLASS_LightSpot)
        return nullptr;
    // Cleared only after the last rejection; the zeros remain as the ambient colour and the linear
    // and quadratic attenuation.
    std::memset(record, 0, sizeof(*record));
    const qzsPoint3f z = twin->GetZAxis();
    if (id == qzCLASS_LightDirectional) {
        record->Type = D3DLIGHT_DIRECTIONAL;
        record->Direction = D3DVECTOR{-z.x, -z.y, -z.z};
    } else {
        const qzsPoint3f position = twin->GetPosition();
        record->Type = id == qzCLASS_LightOmni ? D3DLIGHT_POINT : D3DLIGHT_SPOT;
        record->Position = D3DVECTOR{position.x, position.y, position.z};
        record->Attenuation0 = 1.0f;
        record->Range = (twin->GetFlags() & qzcDxnsLight::kAttenuated)
                            ? static_cast<const qzcLightOmni*>(light)->GetAttenuation().end
                            : kEndlessRange;
        if (id == qzCLASS_LightSpot) {
            const qzsRange& cone = static_cast<const qzcLightSpot*>(light)->GetSpot();
            record->Direction = D3DVECTOR{-z.x, -z.y, -z.z};
            // Direct3D reads both as full cone angles in radians, brightest inside Theta and dark
            // outside Phi, so start must not exceed end.
            record->Theta = cone.start;
            record->Phi = cone.end;
            record->Falloff = 1.0f;
        }
    }
    const qzsColor32& color = light->GetColor();
    record->Diffuse = D3DCOLORVALUE{color.r, color.g, color.b, color.a};
    record->Specular = record->Diffuse;
    return twin;
}
